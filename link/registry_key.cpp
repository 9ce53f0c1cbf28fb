// Text values written into keys that already exist. Callers name the key from the machine
// root; only the SOFTWARE\KESTRO tree, which the store holds, can be reached.
#include "link/registry_key.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "link/config.h"
#include "platform/store.h"

namespace kestro {

bool GravaValorChaveExistente(const char* subkey, const char* name, const char* text) {
  static constexpr std::string_view kRaiz = "SOFTWARE\\KESTRO\\";
  if (subkey == nullptr || name == nullptr) return false;
  std::string_view caminho = subkey;
  auto igual = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  if (caminho.size() <= kRaiz.size() ||
      !std::equal(kRaiz.begin(), kRaiz.end(), caminho.begin(), igual))
    return false;
  caminho.remove_prefix(kRaiz.size());
  // "SOFTWARE\KESTRO\QM4406\" names the key QM4406, as the registry takes it.
  if (caminho.ends_with('\\')) caminho.remove_suffix(1);
  const std::string chave(caminho);
  if (!platform::ValidStoreName(chave, true) || !platform::ValidStoreName(name, false) ||
      !platform::Registry::KeyExists(chave))
    return false;
  const bool ok = platform::Registry::Write(chave, name, text != nullptr ? text : "");
  DefineRetornoRegistro(ok ? 0 : 5);
  return ok;
}

}  // namespace kestro

KESTRO_EXPORT int Kestro_PT8800_Cria_Registry_Chave(const char* subkey, const char* name,
                                                   const char* text) {
  return kestro::GravaValorChaveExistente(subkey, name, text) ? 1 : 0;
}

KESTRO_EXPORT int Kestro_QM4406_Cria_Registry_Chave(const char* subkey, const char* name,
                                                   const char* text) {
  return Kestro_PT8800_Cria_Registry_Chave(subkey, name, text);
}

// Settings of the QM4406 side, written into keys that the installation made.
#include "images/qm4406_configuracao.h"

#include <cstring>
#include <string>

#include "link/char_maps.h"
#include "link/registry_key.h"
#include "mfd/rastreio.h"

namespace {

constexpr size_t kMaxTexto = 199;
constexpr int kParametroInvalido = -2;
constexpr int kNaoGravado = -4;

// A setter's trace name, its default, the key it must find and the value name.
struct Configuracao {
  const char* rastreio;
  const char* padrao;
  const char* chave;
  const char* valor;
};
constexpr Configuracao kPath{"Kestro_Registry_QM4406_Path", ".\\", "SOFTWARE\\KESTRO\\QM4406\\", "Path"};
constexpr Configuracao kNomeArquivo{"Kestro_Registry_QM4406_NomeArquivo", "Lumbrad.mdb",
                                    "SOFTWARE\\KESTRO\\PT8800\\Geral", "Banco"};

int Grava(const Configuracao& c, char* texto) {
  kestro::mfd::Rastreio(c.rastreio, 0);
  // strnlen reads at most 200 characters, so 199 are taken and 200 are refused before the caller's
  // text is touched.
  const size_t n = texto != nullptr ? strnlen(texto, kMaxTexto + 1) : 0;
  if (n > kMaxTexto) {
    kestro::mfd::Rastreio("", 1);
    return kParametroInvalido;
  }
  std::string valor = kestro::MaiusculasCp1252(std::string_view(texto != nullptr ? texto : "", n));
  if (n > 0) std::memcpy(texto, valor.data(), n);  // the caller sees its text in upper case
  // Because the text is upper-cased first, "default" in any case also selects c.padrao.
  if (valor.empty() || valor == "DEFAULT") valor = c.padrao;
  // The key must already exist; nothing is created.
  if (!kestro::GravaValorChaveExistente(c.chave, c.valor, valor.c_str())) {
    kestro::mfd::Rastreio("", 1);
    return kNaoGravado;
  }
  kestro::mfd::Rastreio("OK", 4);
  return 1;
}

}  // namespace

KESTRO_EXPORT int Kestro_Registry_QM4406_Path(char* path) { return Grava(kPath, path); }

KESTRO_EXPORT int Kestro_Registry_QM4406_NomeArquivo(char* nome) { return Grava(kNomeArquivo, nome); }

// libFuzzer target of the settings store: the input's file stands as the store (and as an INI
// file), then a value is written. Every value listed under a key must read back as listed;
// the value written must read back cut at its NUL, and every other value as it was before;
// the INI file must read back what it took; no temporary file may be left beside them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store.h"
#include "testing/files.h"
#include "testing/fuzz_inputs.h"
#include "testing/fuzz_work.h"

namespace {

namespace fs = std::filesystem;
using Valores = std::vector<std::pair<std::string, std::string>>;

const char* const kChaves[] = {"ECF", "KORA", "PT8800\\GERAL", "Fz"};

// A read of each listed name finds a value listed at or before it: the first of the names
// that compare equal (without regard to case, as the store folds letters).
void ConfereLeituras(const char* chave, const Valores& valores) {
  for (size_t i = 0; i < valores.size(); ++i) {
    const std::optional<std::string> lido = platform::Registry::Read(chave, valores[i].first);
    if (!lido) __builtin_trap();
    bool achado = false;
    for (size_t j = 0; j <= i && !achado; ++j) achado = valores[j].second == *lido;
    if (!achado) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testkit::fuzz::PrepareProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::Registry;
  const testkit::fuzz::StoreInput in = testkit::fuzz::DecodeStore(data, size);
  const fs::path pasta = fs::path(Registry::StorePath()).parent_path();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(pasta, ec)) fs::remove_all(e.path(), ec);
  testkit::fuzz::Write(Registry::StorePath(), in.file);

  std::vector<Valores> antes;
  for (const char* chave : kChaves) {
    antes.push_back(Registry::Values(chave));
    ConfereLeituras(chave, antes.back());
  }
  const std::string valor(in.value);
  if (!Registry::Write("Fz", "Valor", valor)) __builtin_trap();
  if (Registry::Read("Fz", "Valor") != valor.substr(0, valor.find('\0'))) __builtin_trap();
  for (size_t i = 0; i < std::size(kChaves); ++i) {
    Valores depois = Registry::Values(kChaves[i]);
    ConfereLeituras(kChaves[i], depois);
    if (std::string(kChaves[i]) == "Fz") continue;
    if (depois != antes[i]) __builtin_trap();
  }

  // The same bytes as an INI file: a value it takes reads back as written.
  platform::IniFile ini((pasta / "teste.ini").string());
  testkit::fuzz::Write(ini.path(), in.file);
  const bool simples = valor.find_first_of(std::string("\r\n\0\"' \t", 7)) == std::string::npos;
  const bool escrito = ini.Write("Sistema", "Porta", valor);
  if (simples && (!escrito || ini.Read("Sistema", "Porta") != valor)) __builtin_trap();

  int arquivos = 0;
  for (const auto& e : fs::directory_iterator(pasta, ec)) {
    (void)e;
    ++arquivos;
  }
  if (arquivos != 2) __builtin_trap();
  return 0;
}

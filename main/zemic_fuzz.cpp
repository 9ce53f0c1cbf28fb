// libFuzzer target of the Zemic containers: the input (testing/fuzz_inputs.h) is imported as
// a ".MF", ".MFD" or ".RZ" container, the frames of a ".RZ" one decompressed by the test kit's
// stand-in into the streams the input carries. The import must end with one of its statuses
// and write nothing but the stored set's files (named as a stored set is) and work files;
// what it stored must be the container's chunks, and exported again it must give them back.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "main/zemic.h"
#include "platform/msgbox.h"
#include "testing/files.h"
#include "testing/fuzz_inputs.h"
#include "testing/fuzz_work.h"
#include "testing/ordalix_falsos.h"

namespace {

namespace fs = std::filesystem;
using kestro::ordalix::LeBloco;

const std::set<std::string> kStatus = {"Importado",        "Inválido",         "Arquivo já existe", "Já existe",
                                       "Erro ao copiar",   "Erro ao copiar (1)", "Erro ao copiar (2)", "Falha",
                                       "Erro ao ler (01)", "Erro ao ler (02)",  "Erro ao ler (1)",   "Erro ao ler (2)",
                                       "Erro ao ler (3)",  "Erro ao ler (4)",   "Erro ao ler (5)",   "Erro ao ler (6)",
                                       "Erro ao ler (7)"};

int Sim(const std::string&) { return platform::kIdYes; }

std::string Le(const std::string& caminho) { return testkit::ReadFile(caminho); }

// Chunk n of the container, whole.
std::string Bloco(const std::string& container, int n) {
  const auto b = LeBloco(container, n, SIZE_MAX);
  if (!b) __builtin_trap();
  return *b;
}

void Confere(const std::string& tipo, const std::string& container, const std::string& armazenado) {
  // A name safe as a file name: a model and a serial of letters, digits and "_".
  const size_t sep = armazenado.rfind('_');
  if (sep == std::string::npos || sep == 0 || sep + 1 == armazenado.size() ||
      armazenado.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
          std::string::npos)
    __builtin_trap();
  const std::string base = "mfd/" + armazenado;
  if (tipo == "MF" && Le(base + ".4") != Bloco(container, 3)) __builtin_trap();
  if (tipo == "MFD" && (Le(base + ".1") != Bloco(container, 1) || Le(base + ".2") != Bloco(container, 2)))
    __builtin_trap();
  if (tipo == "RZ" && Le(base + ".5") != Le(container)) __builtin_trap();

  // Exported again: the same chunks (an ".MF" also has its identification from the image).
  fs::create_directory("exp");
  const auto r = kestro::ordalix::ExportaConjunto("exp/", armazenado, tipo, "25/12/10 09:30:07", Sim);
  if (r.status != "Exportado") __builtin_trap();
  const std::string cauda = armazenado.substr(armazenado.size() > 6 ? armazenado.size() - 6 : 0);
  const std::string exportado = "exp/" + cauda + "_20101225_093007." + tipo;
  if (tipo == "MF") {
    const std::string imagem = Le(base + ".4");
    const std::string id = Bloco(exportado, 1);
    if (Bloco(exportado, 3) != imagem || id.size() != 60 || id.compare(0, 20, imagem, 20, 20) != 0 ||
        id.compare(30, 20, imagem, 144, 20) != 0)
      __builtin_trap();
  } else if (tipo == "MFD") {
    if (Bloco(exportado, 1) != Le(base + ".1") || Bloco(exportado, 2) != Le(base + ".2")) __builtin_trap();
  } else if (Le(exportado) != Le(container)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testkit::fuzz::PrepareProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  testkit::fuzz::FreshFolder();
  if (::chdir("w") != 0) __builtin_trap();
  const std::string tipo = testkit::fuzz::kZemicKinds[data[0] % 3];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string container = "c." + tipo;
  testkit::fuzz::Write(container, bytes);
  testkit::DriverFalso driver;
  const testkit::fuzz::CaptureInput fluxos = testkit::fuzz::DecodeCapture(data + 1, size - 1);
  driver.fluxo1 = fluxos.stream1;
  driver.fluxo2 = fluxos.stream2;

  const auto r = kestro::ordalix::ImportaContainer(driver, container, tipo, "c", Sim);
  if (kStatus.count(r.status) == 0 || r.importado != (r.status == "Importado")) __builtin_trap();
  // Nothing but the container, the stored set and the work files.
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    if (!e.is_regular_file()) continue;
    const std::string nome = e.path().string();
    if (nome == "./" + container || nome.rfind("./temp/", 0) == 0) continue;
    if (!r.importado || nome.rfind("./mfd/" + r.armazenado + ".", 0) != 0) __builtin_trap();
  }
  if (r.importado) Confere(tipo, container, r.armazenado);
  if (::chdir("..") != 0) __builtin_trap();
  return 0;
}

// Reception speed from the unpaced fake printer on a pseudo-terminal, in MB of the printer's
// answer per second: a 4 MB detail-tape download (frames of 65534 bytes acknowledged one by
// one, header completion and split included) and a 200 KB answer to the Z command (cut and
// decompression included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "link/config.h"
#include "link/port_discovery.h"
#include "link/registry_exports.h"
#include "link/serial_link.h"
#include "mfd/download_mfd.h"
#include "mfd/reducao_z.h"
#include "testing/capture_writer.h"
#include "testing/fake_memory.h"
#include "testing/pfd_encoder.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own as working and system folder, the driver on a fake QM510 as COM1.
struct Bancada {
  std::unique_ptr<testkit::FakePrinter> impressora;
  std::unique_ptr<testkit::FakeMemory> memoria;

  explicit Bancada(const char* nome) {
    const fs::path pasta = fs::temp_directory_path() / ("kestro-bench-" + std::to_string(getpid()) + "-" + nome);
    fs::create_directories(pasta / "config");
    fs::create_directories(pasta / "work" / "Arquivos de Trabalho");
    setenv("KESTRO_CONFIG_DIR", (pasta / "config").c_str(), 1);
    if (chdir((pasta / "work").c_str()) != 0) std::abort();
    impressora = std::make_unique<testkit::FakePrinter>(testkit::FakeModel::QM510);
    impressora->AttachAs(1);
    memoria = std::make_unique<testkit::FakeMemory>(*impressora, testkit::FakeModel::QM510);
    Kestro_Util_IniciaBiblioteca();
    // Answers end at a short silence; the transfers themselves are not paced.
    kestro::Temporizacao().silencio = std::chrono::milliseconds{5};
    Kestro_Registry_AlteraRegistry("Produto", "QM510");
    Kestro_Registry_AlteraRegistry("Porta", "COM1");
    Kestro_Registry_AlteraRegistry("ControlePorta", "0");
    kestro::PortaSelecionada() = 1;
    Kestro_Comunic_AbrirSerial(1);
  }
  ~Bancada() {
    Kestro_Comunic_FecharSerial();
    memoria.reset();
    impressora.reset();
  }
};

void BM_Download4MB(benchmark::State& state) {
  Bancada b("download");
  testkit::CabecalhoCaptura c;
  c.marca = "KESTRO              ";
  testkit::CaptureWriter w;
  w.Cabecalho(c);
  for (int i = 0; w.TamanhoFluxo1() + w.TamanhoFluxo2() < (4u << 20); ++i) {
    w.Operador("OPERADOR DO CAIXA " + std::to_string(i));
    w.Mensagem("OBRIGADO PELA PREFERENCIA - VOLTE SEMPRE");
    w.Carimbo(318248430 + static_cast<uint32_t>(i));
  }
  const std::string fluxo = testkit::DownloadStreamOf(w, c, 0x7FFF);
  b.memoria->SetDownload({fluxo, 65534});
  // The registers of the header completion.
  b.memoria->SetRegister(78, c.numeroSerie);
  b.memoria->SetRegister(94, c.numeroUsuario);
  b.memoria->SetRegister(80, "KESTRO");
  b.memoria->SetRegister(93, c.dataUsr + c.horaUsr + "0000" + c.croUsr);
  b.memoria->SetRegister(85, c.dataSb + c.horaSb);
  for (auto _ : state) {
    if (Kestro_MFD_DownloadMemoriaFiscal("1", "999999", 1) != 1) {
      state.SkipWithError("the download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fluxo.size()));
}
BENCHMARK(BM_Download4MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ReducaoZ200KB(benchmark::State& state) {
  Bancada b("z");
  std::string dados;
  for (int i = 0; dados.size() < 96 * 1024; ++i) dados += "OPERADOR " + std::to_string(i) + '\xFF';
  // Blocks stored without coding: the answer's size is what the printer sends.
  const std::string limpo = testkit::pfd::EncodeStream(1, 0x00, dados, 4096) +
                            testkit::pfd::EncodeStream(2, 0x00, dados, 4096);
  const std::string resposta = testkit::FakeMemory::ZAnswer(testkit::pfd::Frames(limpo));
  b.impressora->SetAnswer("\x1B\xD0", resposta);
  const uint8_t comando[] = {0x1B, 0xD0, '0', '1', '0', '1', '1', '0', '1', '2', '0', '0', '0', '0'};
  for (auto _ : state) {
    if (kestro::mfd::Kestro_MFD_EnviarCmdPDF(comando, sizeof comando) != 1) {
      state.SkipWithError("the Z reception failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * resposta.size()));
}
BENCHMARK(BM_ReducaoZ200KB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

// Test fixture of the driver's link: a fresh configuration and transport state, short link
// timings (the defaults come back at the end), and helpers to put a fake printer on a COM
// port. Header-only: used by tests that link the driver.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include "link/config.h"
#include "link/config_view.h"
#include "link/driver_log.h"
#include "link/port_discovery.h"
#include "link/registry_exports.h"
#include "link/serial_link.h"
#include "link/transport.h"
#include "testing/fake_printer.h"
#include "testing/files.h"

namespace testkit {

class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTransport();
    Kestro_Util_IniciaBiblioteca();
    auto& t = kestro::Temporizacao();
    t.poll = std::chrono::milliseconds{20};
    t.silencio = std::chrono::milliseconds{30};  // a loaded machine must not split an answer
    // A fake printer on a loaded machine may take a while to be scheduled: the waits for an
    // answer that comes are long (they end when it comes); only a silence waits them whole.
    t.pollsStatus = 10;
    t.pollsIdentificacao = 10;
    t.pollsComandoPendente = 10;
    t.pollsComandoPendenteQM4400 = 10;
    t.limitePollsFimImpressao = 5;
    t.pausaRelatorio = std::chrono::milliseconds{1};
    t.pollsCapturaInicio = 30;
    t.pollsCapturaSeguinte = 30;
  }
  // Also called in the middle of a table test, between its cases.
  void TearDown() override {
    Kestro_Comunic_FecharSerial();
    printers_.clear();
    ResetTransport();
    // A log the test switched on is closed with its folder's file, and the rest of the
    // process (a test without this fixture) runs on the configuration of a fresh load.
    kestro::ReiniciaLog();
    kestro::Config() = {};
    Kestro_Config_Padroes();
  }
  ~LinkFixture() override { kestro::Temporizacao() = {}; }

  // The transport's process-wide words, status and buffers, as after a fresh load: an answer
  // or a command left by one test must not be the next one's.
  static void ResetTransport() {
    kestro::DescartaArquivoRetorno();
    kestro::Status() = {};
    kestro::Resposta() = {};
    std::memset(kestro::BufferComando(), 0, kestro::kTamanhoComando);
    kestro::EstadoComandoLongo() = 0;
    kestro::ComandoPendente() = false;
    kestro::SemResposta() = false;
    kestro::ResultadoUltimoComando() = 0;
    kestro::InicioRelatorio() = false;
  }

  // A fake printer as COMn.
  FakePrinter& Printer(FakeModel model, int com = 1, bool cts = true) {
    printers_.push_back(std::make_unique<FakePrinter>(model));
    printers_.back()->AttachAs(com, cts);
    return *printers_.back();
  }

  // The model known and the port open, as after discovery with ControlePorta "0".
  FakePrinter& Connected(FakeModel model, const char* produto) {
    FakePrinter& p = Printer(model, 1);
    Kestro_Registry_AlteraRegistry("Produto", produto);
    Kestro_Registry_AlteraRegistry("Porta", "COM1");
    Kestro_Registry_AlteraRegistry("ControlePorta", "0");
    kestro::PortaSelecionada() = 1;
    EXPECT_EQ(Kestro_Comunic_AbrirSerial(1), 1);
    return p;
  }

  static std::string File(const char* name) { return ReadFile(name); }

 private:
  std::vector<std::unique_ptr<FakePrinter>> printers_;
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace testkit

// Fixture of the FI tests: a fresh driver with short link timings, the coupon flags, the
// caches and the configuration template back to their start, and a fake printer of a model
// with its fiscal model on COM1.
#pragma once
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "commands/fi/fi_exports.h"
#include "commands/tabela_export.h"
#include "link/formatters.h"
#include "link/register_caches.h"
#include "testing/esc.h"
#include "testing/fake_fiscal.h"
#include "testing/link_fixture.h"

namespace testkit {

class FiFixture : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // The fiscal fake writes each answer whole at once: a short silence cannot split one,
    // and every command of these tests ends on it.
    kestro::Temporizacao().silencio = std::chrono::milliseconds{10};
    Reinicia();
  }
  void TearDown() override {
    fiscal_.reset();
    LinkFixture::TearDown();
    Reinicia();
    kestro::TemporizacaoFI() = {};
  }

  // The model known and the port open (ControlePorta "0"), its fiscal model answering.
  FakePrinter& Ecf(FakeModel model, const char* produto) {
    FakePrinter& p = Connected(model, produto);
    fiscal_ = std::make_unique<FakeFiscal>(p, model);
    return p;
  }
  FakeFiscal& fiscal() { return *fiscal_; }

  // Waits (bounded) until the printer has taken `n` commands other than status requests:
  // a command whose answer is not read may still be on its way when the export returns.
  static std::vector<std::string> Recebidos(const FakePrinter& p, size_t n) {
    for (int i = 0; i < 100 && p.NonStatusCommands().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds{10});
    return p.NonStatusCommands();
  }
  static std::string Estado(const char* nome) { return kestro::LeEstado(nome); }
  static std::string Extendido() {
    char erro[4] = {};
    Kestro_FI_RetornaErroExtendido(erro);
    return erro;
  }

 private:
  static void Reinicia() {
    kestro::Cupom() = {};
    kestro::ReiniciaCaches();
    Kestro_Cmd_Config_LimpaFIR();
    kestro::TemporizacaoFI() = {.pausaGavetaMs = 1, .pausaAcionaGavetaMs = 1};
    kestro::Status() = {};
    kestro::EstadoComandoLongo() = 0;
  }

  std::unique_ptr<FakeFiscal> fiscal_;
};

}  // namespace testkit

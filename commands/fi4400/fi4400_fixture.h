// Fixture of the FI4400 tests: a fresh driver with short link timings, the family's flags,
// the coupon flags and the caches back to their start, and a QM4400 fake on COM1 with the
// port open (ControlePorta "0").
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/fi/fi_exports.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/fi4400/fi4400_quadro.h"
#include "commands/tabela_export.h"
#include "link/register_caches.h"
#include "testing/esc.h"
#include "testing/fake_qm4400.h"
#include "testing/link_fixture.h"

namespace testkit {

class Fi4400Fixture : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // The QM4400 fake writes each answer whole at once (only a memory reading comes in
    // pieces, which its own waits take): a short silence cannot split one, and every command
    // of these tests ends on it.
    kestro::Temporizacao().silencio = std::chrono::milliseconds{10};
    Reinicia();
  }
  void TearDown() override {
    qm4400_.reset();
    LinkFixture::TearDown();
    Reinicia();
  }

  FakePrinter& Ecf() {
    FakePrinter& p = Connected(FakeModel::QM4400, "QM4400");
    qm4400_ = std::make_unique<FakeQm4400>(p);
    return p;
  }
  FakeQm4400& qm4400() { return *qm4400_; }

  static std::string Estado(const char* nome) { return kestro::LeEstado(nome); }
  static std::string Extendido() {
    char erro[4] = {};
    Kestro_FI_RetornaErroExtendido(erro);
    return erro;
  }

 private:
  static void Reinicia() {
    kestro::fi4400::Flags() = {};
    kestro::Cupom() = {};
    kestro::ReiniciaCaches();
    kestro::Status() = {};
    kestro::EstadoComandoLongo() = 0;
  }

  std::unique_ptr<FakeQm4400> qm4400_;
};

// A call, its result, and the last command it sent ("" nothing at all).
struct CasoComando {
  std::function<int()> chama;
  int resultado;
  std::string comando;
};

// Runs each case on a cleared log; `unico`: the command must be the only one sent.
inline void Confere(FakePrinter& p, const std::vector<CasoComando>& casos, bool unico = false) {
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comando);
    p.ClearLog();
    EXPECT_EQ(c.chama(), c.resultado);
    const auto cmds = p.NonStatusCommands();
    if (c.comando.empty()) {
      EXPECT_TRUE(cmds.empty());
    } else if (unico) {
      EXPECT_EQ(cmds, std::vector<std::string>{c.comando});
    } else {
      ASSERT_FALSE(cmds.empty());
      EXPECT_EQ(cmds.back(), c.comando);
    }
  }
}

}  // namespace testkit

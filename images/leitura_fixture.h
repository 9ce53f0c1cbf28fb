// Test fixture of the image read-outs: the link fixture with the block readers' waits made
// short, restored afterwards. Header-only: used by tests that link the driver.
#pragma once
#include <chrono>

#include "images/enlace_ecf.h"
#include "testing/link_fixture.h"

namespace kestro {

class LeituraFixture : public testkit::LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    salvo_ = TemporizacaoLeituraEcf();
    TemporizacaoEcf& t = TemporizacaoLeituraEcf();
    // A block answer that does not begin within its bound ends the read-out: long enough
    // that a fake printer scheduled late on a loaded machine is not taken for a silent one.
    t.pausaBloco = std::chrono::milliseconds{1};
    t.limitePausasBloco = 1000;
    t.limitePausasPrimeiroByte = 1000;
    // A begun answer that stops: short, but longer than a loaded machine's pause in a fake's
    // sending.
    t.silencioResposta = std::chrono::milliseconds{50};
    t.pausaCurta = std::chrono::milliseconds{1};
    t.limitePausasCurtas = 300;
    t.pausaLeitura = std::chrono::milliseconds{0};
  }
  void TearDown() override {
    TemporizacaoLeituraEcf() = salvo_;
    LinkFixture::TearDown();
  }

 private:
  TemporizacaoEcf salvo_;
};

}  // namespace kestro

// Fixture of the FIR tests: the FI fixture's fresh driver and the restaurant printer (a
// QM270 in its restaurant variant) on COM1 with the port open; the closing amount the FIR
// family keeps is cleared before and after each test.
#pragma once
#include <string>
#include <vector>

#include "commands/fi/fi_fixture.h"
#include "commands/fir/fir_exports.h"
#include "commands/fir/fir_linhas.h"

namespace testkit {

class FirFixture : public FiFixture {
 protected:
  void SetUp() override {
    FiFixture::SetUp();
    kestro::fir::ValorFechamento().reset();
  }
  void TearDown() override {
    FiFixture::TearDown();
    kestro::fir::ValorFechamento().reset();
  }

  // The restaurant printer, its log empty.
  FakePrinter& Restaurante() {
    FakePrinter& p = Ecf(FakeModel::QM270, "QM270R");
    fiscal().SetRestaurant(true);
    p.ClearLog();
    return p;
  }

  // Changes the printer's registers with `muda`.
  template <class F>
  void Registros(F muda) {
    FiscalRegisters r = fiscal().registers();
    muda(r);
    fiscal().SetRegisters(r);
  }
};

}  // namespace testkit

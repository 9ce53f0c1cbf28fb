// Test fixture of the QM4406 side: a fake QM4406 printer on COM1 answering from a memory,
// the QM4406 key with its record folder, and the process-wide values of an earlier test
// put back to their state at load.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "images/qm4406_registros.h"
#include "images/qm4406_transferencia.h"
#include "platform/store.h"
#include "testing/files.h"
#include "testing/link_fixture.h"
#include "testing/qm4406_memory.h"

namespace kestro::qm4406 {

// The sample memory's block 0x0021 answered 20 bytes short, still closed by its CR.
inline void BlocoCurto(testkit::FakePrinter& impressora) {
  const std::string comando = "\x1B\xC5" "0021";
  std::string curta = testkit::SampleQm4406Memory().Answer(comando);
  curta.erase(curta.size() - 21, 20);
  impressora.SetAnswer(comando, curta);
}

// A record file of the sample memory as a transfer writes it.
inline std::string Golden(const std::string& nome) {
  return testkit::ReadFile(std::string(KESTRO_TESTDATA_DIR) + "/qm4406/" + nome);
}

class Qm4406Fixture : public testkit::LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    Valores() = ValoresE01{};
    ContagemUsuarios() = 0;
    PortaSelecionada() = 0;
    Kestro_QM4406_setEstadoTrasferencia("");
    ASSERT_TRUE(platform::Registry::CreateKey("QM4406"));
  }
  void TearDown() override {
    AguardaTransferencia();
    DefineObservadorEstado({});
    UltimoBloco() = 0x0FFF;
    LinkFixture::TearDown();
  }

  // The printer, with the port known and open.
  testkit::FakePrinter& Impressora(const testkit::Qm4406Memory& memoria) {
    testkit::FakePrinter& p = Connected(testkit::FakeModel::QM4406, "QM190");
    p.SetResponder([memoria](const std::string& comando) { return memoria.Answer(comando); });
    return p;
  }

  // The record folder, created, and stored as the QM4406 "Path" (Linux spelling here).
  static void Pasta(const std::string& pasta) {
    std::filesystem::create_directories(pasta);
    ASSERT_TRUE(platform::Registry::Write("QM4406", "Path", pasta + "\\"));
  }

  static bool Existe(const std::string& caminho) { return std::filesystem::exists(caminho); }

  static std::string Estado() {
    char estado[100];
    Kestro_QM4406_getEstadoTrasferencia(estado);
    return estado;
  }
};

}  // namespace kestro::qm4406

// The older-model converters asking the real driver: the fake printer on a pseudo-terminal
// completes E01, E02 and E11 only when its serial number is the image's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "images/antigos_fixture.h"
#include "images/conversores_antigos.h"
#include "testing/fake_fiscal.h"
#include "testing/imagem_antiga.h"

namespace kestro {
namespace {

int ConverteQM190() {
  testkit::Qm190Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser("CNPJ 12.345.678/0001-90 IE 123.456.789.110", "LOJA EXEMPLO");
  img.Save("MF.bin");
  return MontaRegistros_QM190("MF.bin", "MF.txt", "rec", 0, 0);
}

int ConverteQM830() {
  testkit::Qm830Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser("CNPJ 12345678000190 IE 123456789110", "LOJA OITO");
  img.Save("MF.bin");
  return MontaRegistros_QM830("MF.bin", "MF.txt", "rec", 0, 0);
}

struct Modelo {
  const char* nome;
  testkit::FakeModel fake;
  int (*converte)();
  std::string digitosCliche;  // between ':' and the header: the ECF number 042 in its place
  std::string e11;            // positions 45-122 from the printer's answers
  std::vector<std::string> consultas;  // the query commands after the serial's
};

std::string Esc(int codigo) { return std::string("\x1B") + static_cast<char>(codigo); }

struct Caso {
  const char* nome;
  std::string serie;
  bool silenciosa, completa;
};

class ConsultasAntigasTest : public AntigosTest {
 protected:
  void SetUp() override {
    AntigosTest::SetUp();
    DefineConsultasAntigas(nullptr);  // the driver's own queries
    std::filesystem::create_directories("rec");
  }

  void Confere(const Modelo& m, const Caso& c) {
    // Found by the driver's own discovery; each query opens and closes the port.
    testkit::FakePrinter& impressora = Printer(m.fake, 1);
    testkit::FakeFiscal fiscal(impressora, m.fake);
    testkit::FiscalRegisters r = fiscal.registers();
    r.serial = c.serie;
    r.ownerDigits = m.digitosCliche;
    r.ownerHeader = "CNPJ 12345678000190\nLOJA EXEMPLO LTDA\nRUA DAS FLORES, 100\nCENTRO\n";
    r.counters.replace(0, 6, "000654");
    r.counters.replace(22, 8, "00030002");
    r.cooGt = "000321" "000000000001234567";
    fiscal.SetRegisters(r);
    fiscal.SetCoo(321);
    impressora.SetSilent(c.silenciosa);

    ASSERT_EQ(m.converte(), 0);
    const std::string e01 = Linhas("rec/E1.txt").at(0);
    const std::string e02 = Linhas("rec/E2.txt").at(0);
    const std::string e11 = Linhas("rec/E11.txt").at(0);
    EXPECT_EQ(e01.substr(95, 3), c.completa ? "042" : "000");
    EXPECT_EQ(e02.substr(72, 40), c.completa ? "LOJA EXEMPLO LTDA" + std::string(23, ' ')
                                             : std::string(40, ' '));
    EXPECT_EQ(e02.substr(112, 27), c.completa ? "RUA DAS FLORES, 100 CENTRO " : std::string(27, ' '));
    EXPECT_EQ(e11.substr(44, 78), c.completa ? m.e11 : std::string(78, '0'));
    EXPECT_EQ(e11.substr(122), "20080210090000");  // the image's creation time, not the printer's

    // After the discovery the serial is asked first; nothing else of a printer that did not
    // write the image.
    std::vector<std::string> consultas;
    for (const std::string& cmd : impressora.NonStatusCommands()) consultas.push_back(cmd.substr(0, 2));
    if (c.silenciosa) return;
    const auto serie = std::find(consultas.begin(), consultas.end(), Esc(0xEC));
    ASSERT_NE(serie, consultas.end());
    EXPECT_EQ(std::vector<std::string>(serie + 1, consultas.end()),
              c.completa ? m.consultas : std::vector<std::string>{});
  }
};

TEST_F(ConsultasAntigasTest, OnlyThePrinterThatWroteTheImageCompletesTheRecords) {
  // CRZ 0002, CRO 0003, COO 000321, GNF 000654, then zeros, then the grand total.
  const std::string contadores = "000002000003000321000654" + std::string(36, '0');
  const Modelo modelos[] = {
      {"QM190", testkit::FakeModel::QM190, ConverteQM190, "0042",
       contadores + "000000000001234567", {Esc(0xE8), Esc(0xEF), Esc(0xF4)}},
      // No grand-total query: the counters answer carries 16 of its digits.
      {"QM830", testkit::FakeModel::QM830, ConverteQM830, "000042",
       contadores + "0000000001234567" "00", {Esc(0xE8), Esc(0xF0)}},
  };
  const Caso casos[] = {
      {"the image's printer", "12345678", false, true},
      {"another printer", "87654321", false, false},
      {"a silent printer", "12345678", true, false},
  };
  for (const Modelo& m : modelos) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(m.nome) + ", " + c.nome);
      Confere(m, c);
      TearDown();
      SetUp();
    }
  }
}

}  // namespace
}  // namespace kestro

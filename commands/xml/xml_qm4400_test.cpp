// An XML coupon on the QM4400: the FI operations reach the printer through its own family,
// and the answer file is the one the other models give.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/fi4400/fi4400_fixture.h"
#include "commands/xml/xml_exports.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

class XmlCupomQm4400 : public Fi4400Fixture {};

std::string Item(const std::string& campos, const std::string& descricao) {
  return Esc(0xCA, campos + "un" + descricao + "\xFF");
}

TEST_F(XmlCupomQm4400, WholeCouponAndItsAnswerFile) {
  FakePrinter& p = Ecf();
  fs::copy_file(KESTRO_TESTDATA_DIR "/cupom.xml", "cupom.xml");
  ASSERT_EQ(Kestro_XML_Send("cupom.xml"), 1);
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{
                // The rates are read before the coupon: its items' rates are checked first.
                Esc(0xE7), Esc(0xC8), Esc(0xEB),
                // Thirteen-digit codes take the long sale form; inner blanks stay.
                Item("TC7891000100103     " "1000000100" "0000021900" "00002000",
                     "ARROZ TIPO 1  5KG"),
                Item("FF7896005800010     " "1000000000" "0000008490" "00001000",
                     "FEIJAO CARIOCA 1KG"),
                Esc(0xCE, "0" "000000000500"), Esc(0xEA), Esc(0xEB),
                Esc(0xCF, "51000000005000\xFF"),
                // The CPF given at the opening identifies the consumer at the closing.
                Esc(0xD0, "123.456.789-09" + std::string(153 - 14, ' ')),
                Esc(0xD1, std::string(48, '-') + "\nOBRIGADO PELA PREFERENCIA\xFF")}));
  EXPECT_EQ(File("Retcupom.xml"), ReadFile(KESTRO_TESTDATA_DIR "/Retcupom.xml"));
}

}  // namespace
}  // namespace testkit

// XML coupon files through the fake printer: the printer's bytes and the answer file of a
// whole coupon, entries of refused operations, the tags' defaults, malformed and oversized
// coupons; and the well-formedness check, which reads nothing but its file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "commands/fi/fi_fixture.h"
#include "commands/xml/xml_exports.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

class XmlCupom : public FiFixture {
 protected:
  // A coupon file: "<ECF>" and the CUPOMFISCAL around the body, one tag a line.
  static void Cupom(const std::string& nome, const std::string& corpo) {
    WriteFile(nome, "<?xml version=\"1.0\"?>\r\n<ECF>\r\n<CUPOMFISCAL>\r\n" + corpo +
                        "</CUPOMFISCAL>\r\n</ECF>\r\n");
  }
  static std::string Entrada(const std::string& tag, int ret, int ack = 6, int st1 = 0,
                             int st2 = 0) {
    return "<" + tag + ">\r\n<RET>" + std::to_string(ret) + "</RET>\r\n<ACK>" +
           std::to_string(ack) + "</ACK>\r\n<ST1>" + std::to_string(st1) + "</ST1>\r\n<ST2>" +
           std::to_string(st2) + "</ST2>\r\n</" + tag + ">\r\n";
  }
  static std::string Resposta(const std::string& entradas) {
    return "<CUPOMFISCAL>\r\n" + entradas + "</CUPOMFISCAL>\r\n";
  }
};

std::string Item(const std::string& campos, const std::string& descricao) {
  return Esc(0xF7, campos + "3un" + descricao + "\xFF");
}

// The coupon of the Part's example, laid out with indentation and CR LF: each operation's
// bytes in order, and the answer file beside it with six entries.
TEST_F(XmlCupom, WholeCouponAndItsAnswerFile) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  fs::create_directories("Cupons");
  fs::copy_file(KESTRO_TESTDATA_DIR "/cupom.xml", "Cupons/cupom.xml");
  ASSERT_EQ(Kestro_XML_Send(".\\cupons\\cupom.xml"), 1);
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{
                // The rates are read before the coupon: its items' rates are checked first.
                Esc(0xE7), Esc(0xC8),
                // The blanks inside the description stay; those at its ends go.
                Item("TC7891000100103" "2000000100" "0000021900" "00002000", "ARROZ TIPO 1  5KG"),
                Item("FF7896005800010" "2000000000" "0000008490" "00001000", "FEIJAO CARIOCA 1KG"),
                Esc(0xF1, "0" "0500" "00000000"), Esc(0xEE), Esc(0xF2, "A000000005000\xFF"),
                Esc(0xC9, std::string(168, ' ') + "123.456.789-09" + std::string(70, ' ')),
                Esc(0xF3, std::string(48, '-') + "\nOBRIGADO PELA PREFERENCIA\n\xFF")}));
  EXPECT_EQ(File("Cupons/Retcupom.xml"), ReadFile(KESTRO_TESTDATA_DIR "/Retcupom.xml"));
}

// The tags' defaults: no QUANTIDADE is one unit of type I, a payment that names a
// description takes its variant, one CONSUMIDORID gives the name and "-" for address and
// document, no MSGPROMO an empty message.
TEST_F(XmlCupom, DefaultsOfTheTags) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  // (Descriptions of 15 characters or more keep items off the one-line forms.)
  Cupom("c.xml",
        "<ABRECUPOM/>\r\n"
        "<VENDEITEM><CODIGO>2</CODIGO><DESCRICAO>ITEM VENDIDO NO CUPOM</DESCRICAO>"
        "<ALIQUOTA>II</ALIQUOTA><VALORUNITARIO casasdecimais='2'>3,00</VALORUNITARIO>"
        "</VENDEITEM>\r\n"
        "<FECHACUPOM><INICIAFECHAMENTO><FECHAVALORAD tipoad=\"V\" ad=\"A\">0,50"
        "</FECHAVALORAD></INICIAFECHAMENTO>\r\n"
        "<EFETUAFORMA><FORMA descricao=\"VISA CREDITO\">Cartao</FORMA>"
        "<VALORFORMA>3,50</VALORFORMA></EFETUAFORMA></FECHACUPOM>\r\n"
        "<CONSUMIDOR><CONSUMIDORID>Ana Souza</CONSUMIDORID></CONSUMIDOR>\r\n");
  // Paper low: every command leaves ST1 0x40; an entry of an operation done reads 6, 0, 0
  // all the same.
  Kestro_Registry_AlteraRegistry("IgnorarPoucoPapel", "0");
  p.SetState({.paperLow = true});
  ASSERT_EQ(Kestro_XML_Send("c.xml"), 1);
  EXPECT_EQ(Sent(p, 0xF7),
            std::vector<std::string>{Item("II2            2000000000000000300000001000",
                                          "ITEM VENDIDO NO CUPOM")});
  // tipoad before ad: a surcharge by value.
  EXPECT_EQ(Sent(p, 0xF1), std::vector<std::string>{Esc(0xF1, "3000000000050")});
  EXPECT_EQ(Sent(p, 0xF2), std::vector<std::string>{Esc(0xF2, "B000000000350VISA CREDITO\xFF")});
  EXPECT_EQ(Sent(p, 0xC9), std::vector<std::string>{Esc(0xC9, "Ana Souza" + std::string(75, ' ') +
                                                                  "-" + std::string(83, ' ') +
                                                                  "-" + std::string(83, ' '))});
  EXPECT_EQ(Sent(p, 0xF3), std::vector<std::string>{Esc(0xF3, std::string(48, '-') + "\n\xFF")});
  EXPECT_EQ(File("Retc.xml"),
            Resposta(Entrada("ABRECUPOM", 1) + Entrada("VENDEITEM", 1) +
                     Entrada("INICIAFECHAMENTO", 1) + Entrada("EFETUAFORMA", 1) +
                     Entrada("CONSUMIDOR", 1) + Entrada("MSGPROMO", 1)));
}

// A step the printer refuses ends the coupon there, as the one-call closing does: nothing
// after it is sent, its entry is the answer's last and carries the printer's status, and
// the coupon's result is -27 whatever StatusFuncao makes the step's export return.
TEST_F(XmlCupom, TheFirstRefusedStepEndsTheCoupon) {
  const auto item = [](const char* codigo) {
    return std::string("<VENDEITEM><CODIGO>") + codigo +
           "</CODIGO><DESCRICAO>ITEM VENDIDO NO CUPOM</DESCRICAO><ALIQUOTA>II</ALIQUOTA>"
           "<VALORUNITARIO casasdecimais=\"2\">3,00</VALORUNITARIO></VENDEITEM>\r\n";
  };
  for (const char* statusFuncao : {"0", "1"}) {
    SCOPED_TRACE(statusFuncao);
    FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
    Kestro_Registry_AlteraRegistry("StatusFuncao", statusFuncao);
    Cupom("c.xml", item("1") + item("2") + item("3") + "<MSGPROMO>FIM</MSGPROMO>\r\n");
    fiscal().RefuseNext(Esc(0xF7, "II2"), "19");
    EXPECT_EQ(Kestro_XML_Send("c.xml"), -27);
    EXPECT_EQ(Sent(p, 0xF7).size(), 2u);
    EXPECT_TRUE(Sent(p, 0xF3).empty());
    const std::string resposta = File("Retc.xml");
    EXPECT_EQ(resposta.find("<VENDEITEM>\r\n<RET>1</RET>\r\n<ACK>6</ACK>"),
              std::string("<CUPOMFISCAL>\r\n").size())
        << resposta;
    const size_t recusado = resposta.find("</VENDEITEM>\r\n<VENDEITEM>\r\n<RET>-27</RET>");
    EXPECT_NE(recusado, std::string::npos) << resposta;
    // The printer's status, not a success's 6, 0, 0.
    EXPECT_EQ(resposta.find("<ST1>0</ST1>\r\n<ST2>0</ST2>", recusado), std::string::npos)
        << resposta;
    EXPECT_TRUE(resposta.ends_with("</VENDEITEM>\r\n</CUPOMFISCAL>\r\n")) << resposta;
    TearDown();
    SetUp();
  }
}

// Every step's arguments go through the readers of the export it calls before the first
// command: a coupon whose third item or closing would be refused is not begun, and the
// earlier coupon's answer is gone.
TEST_F(XmlCupom, ArgumentsAreCheckedBeforeTheFirstCommand) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  const auto item = [](const std::string& quantidade, const std::string& casas,
                       const std::string& preco) {
    return "<VENDEITEM><CODIGO>2</CODIGO><DESCRICAO>ITEM VENDIDO NO CUPOM</DESCRICAO>"
           "<ALIQUOTA>FF</ALIQUOTA>" + quantidade + "<VALORUNITARIO casasdecimais=\"" + casas +
           "\">" + preco + "</VALORUNITARIO></VENDEITEM>\r\n";
  };
  const std::string bom = item("", "2", "3,00");
  const auto fecha = [](const std::string& ad, const std::string& valor) {
    return "<FECHACUPOM><INICIAFECHAMENTO><FECHAVALORAD " + ad + "</FECHAVALORAD>"
           "</INICIAFECHAMENTO><EFETUAFORMA><FORMA descricao=\"\">Dinheiro</FORMA><VALORFORMA>" +
           valor + "</VALORFORMA></EFETUAFORMA></FECHACUPOM>\r\n<MSGPROMO>FIM</MSGPROMO>\r\n";
  };
  const std::string ok = fecha("tipoad=\"V\" ad=\"D\">0", "9,00");
  const struct {
    const char* caso;
    std::string corpo;
  } casos[] = {
      {"a third item of quantity 1e3",
       bom + bom + item("<QUANTIDADE tipoquantidade=\"F\">1e3</QUANTIDADE>", "2", "3,00") + ok},
      {"a third item of quantity 5.001",
       bom + bom + item("<QUANTIDADE tipoquantidade=\"F\">5.001</QUANTIDADE>", "2", "3,00") + ok},
      {"a quantity of type X", bom + item("<QUANTIDADE tipoquantidade=\"X\">1</QUANTIDADE>", "2", "1") + ok},
      {"a whole-unit quantity with a decimal comma",
       bom + item("<QUANTIDADE tipoquantidade=\"I\">1,5</QUANTIDADE>", "2", "1,00") + ok},
      {"an item of four decimals", bom + item("", "4", "1,0000") + ok},
      {"a price of 0x10", bom + item("", "2", "0x10") + ok},
      {"a discount of another kind", bom + bom + fecha("tipoad=\"R$\" ad=\"D\">1,00", "6,00")},
      {"a closing surcharge of another letter", bom + fecha("tipoad=\"V\" ad=\"X\">1,00", "3,00")},
      {"a payment with a sign", bom + fecha("tipoad=\"V\" ad=\"D\">0", "-3,00")},
      {"a payment cut to zero", bom + fecha("tipoad=\"V\" ad=\"D\">0", "0,001")},
      {"a closing amount of 1,555", bom + fecha("tipoad=\"V\" ad=\"D\">1,555", "3,00")},
      // The item's own rules, which its sale tests before the table's.
      {"a third item without its code",
       bom + bom + "<VENDEITEM><CODIGO></CODIGO><DESCRICAO>ITEM VENDIDO NO CUPOM</DESCRICAO>"
                   "<ALIQUOTA>FF</ALIQUOTA><VALORUNITARIO casasdecimais=\"2\">3,00"
                   "</VALORUNITARIO></VENDEITEM>\r\n" + ok},
      {"a third item with a code of 14 characters",
       bom + bom + "<VENDEITEM><CODIGO>12345678901234</CODIGO><DESCRICAO>ITEM VENDIDO NO CUPOM"
                   "</DESCRICAO><ALIQUOTA>FF</ALIQUOTA><VALORUNITARIO casasdecimais=\"2\">3,00"
                   "</VALORUNITARIO></VENDEITEM>\r\n" + ok},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Cupom("c.xml", c.corpo);
    WriteFile("Retc.xml", Resposta(Entrada("VENDEITEM", 1) + Entrada("MSGPROMO", 1)));
    p.ClearLog();
    EXPECT_EQ(Kestro_XML_Send("c.xml"), -2);
    EXPECT_TRUE(p.NonStatusCommands().empty());
    EXPECT_FALSE(fs::exists("Retc.xml"));
  }
  // A rate the printer has not programmed, in the third item: -3 before the coupon (the
  // rates are read, nothing printed).
  Cupom("c.xml", bom + bom +
                     "<VENDEITEM><CODIGO>2</CODIGO><DESCRICAO>ITEM VENDIDO NO CUPOM</DESCRICAO>"
                     "<ALIQUOTA>1850</ALIQUOTA><VALORUNITARIO casasdecimais=\"2\">3,00"
                     "</VALORUNITARIO></VENDEITEM>\r\n" + ok);
  p.ClearLog();
  EXPECT_EQ(Kestro_XML_Send("c.xml"), -3);
  EXPECT_TRUE(Sent(p, 0xC8).empty());
  EXPECT_TRUE(Sent(p, 0xF7).empty());
  EXPECT_FALSE(fs::exists("Retc.xml"));
}

TEST_F(XmlCupom, ItemTagsAreReadInsideTheirOwnItem) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  // The second item has no code: it is not sold with the third's, and a coupon that is not
  // whole is not begun (-40, no answer).
  Cupom("c.xml",
        "<ABRECUPOM></ABRECUPOM>\r\n"
        "<VENDEITEM><CODIGO>111</CODIGO><DESCRICAO>PRIMEIRO ITEM DO CUPOM</DESCRICAO>"
        "<ALIQUOTA>FF</ALIQUOTA><VALORUNITARIO casasdecimais=\"2\">1,00</VALORUNITARIO>"
        "</VENDEITEM>\r\n"
        "<VENDEITEM><DESCRICAO>SEGUNDO ITEM DO CUPOM</DESCRICAO><ALIQUOTA>FF</ALIQUOTA>"
        "<VALORUNITARIO casasdecimais=\"2\">2,00</VALORUNITARIO></VENDEITEM>\r\n"
        "<VENDEITEM><CODIGO>333</CODIGO><DESCRICAO>TERCEIRO ITEM DO CUPOM</DESCRICAO>"
        "<ALIQUOTA>FF</ALIQUOTA><VALORUNITARIO casasdecimais=\"2\">3,00</VALORUNITARIO>"
        "</VENDEITEM>\r\n<MSGPROMO>FIM</MSGPROMO>\r\n");
  EXPECT_EQ(Kestro_XML_Send("c.xml"), -40);
  EXPECT_TRUE(p.NonStatusCommands().empty());
  EXPECT_FALSE(fs::exists("Retc.xml"));
}

// The body from "<ECF>" on is what counts: fourteen items past 3000 bytes after a long
// comment are sold, and an entity reaches the printer as the character it stands for.
TEST_F(XmlCupom, LongCouponsAndEntities) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  std::string corpo = "<ABRECUPOM/>\r\n";
  for (int i = 1; i <= 14; ++i) {
    const std::string descricao = i == 1 ? "SABAO P&amp;G &lt;EM PO&gt;" : "ITEM " + std::to_string(100 + i) +
                                                                         " DO CUPOM FISCAL";
    corpo += "<VENDEITEM>\r\n  <CODIGO>111</CODIGO>\r\n  <DESCRICAO>" + descricao +
             "</DESCRICAO>\r\n  <ALIQUOTA>FF</ALIQUOTA>\r\n  <QUANTIDADE tipoquantidade=\"I\">1"
             "</QUANTIDADE>\r\n  <VALORUNITARIO casasdecimais=\"2\">1,00</VALORUNITARIO>\r\n"
             "</VENDEITEM>\r\n";
  }
  corpo += "<MSGPROMO>OBRIGADO</MSGPROMO>\r\n";
  ASSERT_GT(corpo.size(), 3000u);
  WriteFile("c.xml", "<?xml version=\"1.0\"?>\r\n<!-- " + std::string(3100, 'c') + " -->\r\n<ECF>\r\n"
                     "<CUPOMFISCAL>\r\n" + corpo + "</CUPOMFISCAL>\r\n</ECF>\r\n");
  ASSERT_EQ(Kestro_XML_Send("c.xml"), 1);
  const std::vector<std::string> comandos = p.NonStatusCommands();
  ASSERT_EQ(comandos.size(), 1u + 14u + 1u);
  EXPECT_EQ(comandos[1], Item("FF111          2000000000000000100000001000", "SABAO P&G <EM PO>"));
  EXPECT_EQ(comandos[14], Item("FF111          2000000000000000100000001000", "ITEM 114 DO CUPOM FISCAL"));
  std::string entradas = Entrada("ABRECUPOM", 1);
  for (int i = 0; i < 14; ++i) entradas += Entrada("VENDEITEM", 1);
  EXPECT_EQ(File("Retc.xml"), Resposta(entradas + Entrada("MSGPROMO", 1)));
}

// Character references and CDATA sections reach the printer as the characters they stand
// for; a reference that is none, a character the printer cannot print, or ESC or 0xFF in a
// value, is a malformed coupon with nothing sent.
TEST_F(XmlCupom, CharacterReferencesAndCdata) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  const auto cupom = [](const std::string& descricao) {
    return "<ABRECUPOM/><VENDEITEM><CODIGO>111</CODIGO><DESCRICAO>" + descricao +
           "</DESCRICAO><ALIQUOTA>FF</ALIQUOTA><VALORUNITARIO casasdecimais=\"2\">1,00"
           "</VALORUNITARIO></VENDEITEM>\r\n<MSGPROMO>FIM</MSGPROMO>\r\n";
  };
  const struct {
    const char* descricao;
    int resultado;
    const char* impresso;
  } casos[] = {
      {"CAF&#201; &#x41;&#X42;RROZ", 1, "CAF\xC9 ABRROZ"},
      {"PRECO &#8364;1 &#x2013; BOM", 1, "PRECO \x80" "1 \x96 BOM"},
      {"<![CDATA[P&G <1> & &#65;]]>FIM", 1, "P&G <1> & &#65;FIM"},
      {"LINHA&#10;NOVA DESCRICAO", -40, nullptr},   // a control
      {"SEM PONTO &#65 E VIRGULA", -40, nullptr},
      {"VAZIA &#; REFERENCIA XX", -40, nullptr},
      {"FORA &#x1F600; DA PAGINA", -40, nullptr},  // not in the printer's code page
      {"NUMERO &#99999999999; XX", -40, nullptr},
      // A command's end byte or the start of another inside the field.
      {"CAF&#255;E LONGO DEMAIS", -40, nullptr},
      {"CAF\xFF" "E LONGO DEMAIS", -40, nullptr},
      {"CAFE \x1B" "E LONGO DEMAIS", -40, nullptr},
  };
  Kestro_Registry_AlteraRegistry("Vende1Linha", "0");  // the description whole, in one form
  for (const auto& c : casos) {
    SCOPED_TRACE(c.descricao);
    Cupom("c.xml", cupom(c.descricao));
    p.ClearLog();
    EXPECT_EQ(Kestro_XML_Send("c.xml"), c.resultado);
    if (c.impresso == nullptr) {
      EXPECT_TRUE(p.NonStatusCommands().empty());
      continue;
    }
    ASSERT_EQ(Sent(p, 0xF7).size(), 1u);
    EXPECT_EQ(Sent(p, 0xF7)[0], Item("FF111          2000000000000000100000001000", c.impresso));
  }
}

TEST_F(XmlCupom, CouponsRefusedWhole) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  const std::string item = "<VENDEITEM><CODIGO>1</CODIGO><DESCRICAO>" + std::string(99, 'D') +
                           "</DESCRICAO><ALIQUOTA>FF</ALIQUOTA>"
                           "<VALORUNITARIO casasdecimais=\"2\">1,00</VALORUNITARIO></VENDEITEM>";
  std::string grande;
  while (grande.size() <= 16384) grande += item;
  const struct {
    const char* caso;
    std::string conteudo;  // "" no file
    int result;
    bool resposta;
  } cases[] = {
      // A coupon a program read before it was written whole is not one either.
      {"no coupon", "<ECF><ABRECUPOM></ABRECUPOM><MSGPROMO>X</MSGPROMO></ECF>", -40, false},
      {"another root", "<ECF><CUPOM_FISCAL><ABRECUPOM/>" + item + "</CUPOM_FISCAL></ECF>", -40,
       false},
      {"no file", "", -40, false},
      {"past 16384 bytes", "<ECF><CUPOMFISCAL>" + grande + "</CUPOMFISCAL></ECF>", -40, false},
      {"no <ECF> and past 16384 bytes", "<CUPOMFISCAL>" + grande + "</CUPOMFISCAL>", -40, false},
      {"a value of 100", "<ECF><CUPOMFISCAL><ABRECUPOM></ABRECUPOM>" + item +
                             "<MSGPROMO>" + std::string(100, 'M') + "</MSGPROMO></CUPOMFISCAL>",
       -40, false},
      {"an attribute of 100", "<ECF><CUPOMFISCAL><ABRECUPOM/><FECHACUPOM><EFETUAFORMA>"
                              "<FORMA descricao=\"" + std::string(100, 'F') + "\">Dinheiro"
                              "</FORMA><VALORFORMA>1</VALORFORMA></EFETUAFORMA></FECHACUPOM>"
                              "</CUPOMFISCAL>", -40, false},
      {"a tag left open", "<ECF><CUPOMFISCAL><ABRECUPOM><ABRECUPOMID>1</ABRECUPOM>", -40, false},
      // A coupon cut before its end is not a coupon, wherever it was cut.
      {"cut inside the closing",
       "<ECF><CUPOMFISCAL><ABRECUPOM/>" + item + "<FECHACUPOM><INICIAFECHAMENTO>"
       "<FECHAVALORAD tipoad=\"V\" ad=\"D\">0</FECHAVALORAD></INICIAFECHAMENTO><EFETUAF", -40,
       false},
      {"cut after the message",
       "<ECF><CUPOMFISCAL><ABRECUPOM/>" + item + "<MSGPROMO>FIM</MSGPROMO>", -40, false},
      {"an item left open",
       "<ECF><CUPOMFISCAL><ABRECUPOM/><VENDEITEM><CODIGO>1</CODIGO>" + item +
           "</CUPOMFISCAL></ECF>", -40, false},
      {"CDATA left open", "<ECF><CUPOMFISCAL><MSGPROMO><![CDATA[FIM</MSGPROMO></CUPOMFISCAL>",
       -40, false},
  };
  // An earlier coupon's answer before each: a refused coupon leaves none.
  const std::string anterior = Resposta(Entrada("ABRECUPOM", 1) + Entrada("MSGPROMO", 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    fs::remove("c.xml");
    WriteFile("Retc.xml", anterior);
    if (!c.conteudo.empty()) WriteFile("c.xml", c.conteudo);
    p.ClearLog();
    EXPECT_EQ(Kestro_XML_Send("c.xml"), c.result);
    EXPECT_TRUE(p.NonStatusCommands().empty());
    EXPECT_EQ(fs::exists("Retc.xml"), c.resposta);
  }
  EXPECT_EQ(Kestro_XML_Send(nullptr), -40);
}

// A file read while it is being written: a whole coupon cut at every length up to the end
// of its "<CUPOMFISCAL>" tag (and a little past it) is no coupon, with nothing sent and no
// answer left from before.
TEST_F(XmlCupom, ACouponCutAnywhereBeforeItsBodyIsRefused) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  const std::string inteiro = ReadFile(KESTRO_TESTDATA_DIR "/cupom.xml");
  const size_t fimTag = inteiro.find("<CUPOMFISCAL>") + std::string("<CUPOMFISCAL>").size();
  ASSERT_NE(fimTag, std::string::npos);
  for (size_t n = 0; n <= fimTag + 2; ++n) {
    SCOPED_TRACE(n);
    WriteFile("c.xml", inteiro.substr(0, n));
    WriteFile("Retc.xml", "anterior");
    EXPECT_EQ(Kestro_XML_Send("c.xml"), -40);
    EXPECT_FALSE(fs::exists("Retc.xml"));
  }
  EXPECT_TRUE(p.NonStatusCommands().empty());
}

// An answer that cannot be written whole (a full disk): the coupon is made, the answer is
// missing (-8), and so is the earlier coupon's, which would be read as this one's; nothing
// is left beside the coupon. An earlier answer that cannot be removed stops the coupon
// before its first command.
TEST_F(XmlCupom, AnAnswerCutShortLeavesNone) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  Cupom("c.xml", "<ABRECUPOM/>\r\n<MSGPROMO>FIM</MSGPROMO>\r\n");
  const std::string anterior = Resposta(Entrada("MSGPROMO", 1));
  WriteFile("Retc.xml", anterior);
  ASSERT_LT(anterior.size(), 150u);  // the new answer, two entries, is longer
  EXPECT_EQ(WithFileSizeLimit(150, [] { return Kestro_XML_Send("c.xml"); }), -8);
  EXPECT_FALSE(fs::exists("Retc.xml"));
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(".")) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<std::string>{"c.xml"}));

  fs::create_directories("Retc.xml/cheia");  // an answer name that cannot be removed
  p.ClearLog();
  EXPECT_EQ(Kestro_XML_Send("c.xml"), -8);
  EXPECT_TRUE(p.NonStatusCommands().empty());
}

class XmlValidacao : public ::testing::Test {
 protected:
  static std::string Valida() {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Kestro_XML_Validate(), 0);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(XmlValidacao, WellFormedOrTheLineOfTheFirstError) {
  fs::copy_file(KESTRO_TESTDATA_DIR "/cupom.xml", "cupom.xml");
  EXPECT_EQ(Valida(), ".\\cupom.xml : XML File is well formed \r\n");
  WriteFile("cupom.xml", "<ECF>\r\n<CUPOMFISCAL>\r\n  <CODIGO>1</CODIGA>\r\n</CUPOMFISCAL>\r\n</ECF>\r\n");
  const std::string saida = Valida();
  EXPECT_EQ(saida.rfind(".\\cupom.xml : Error on line 3. ", 0), 0u) << saida;
  EXPECT_NE(saida.find("CODIGO"), std::string::npos) << saida;
  EXPECT_TRUE(saida.ends_with("   <CODIGO>1</CODIGA>\r\n")) << saida;
  // No file: only the standard error hears of it.
  fs::remove("cupom.xml");
  EXPECT_EQ(Valida(), "");
}

// A DTD on a web address (a local port listening) and entities naming FIFOs that nobody
// writes: opening any of them would block or connect. The check returns at once.
TEST_F(XmlValidacao, NothingOutsideTheFileIsFetchedOrOpened) {
  const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(escuta, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(::listen(escuta, 4), 0);
  ASSERT_EQ(::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(ntohs(endereco.sin_port)) + "/cupom.dtd";
  ASSERT_EQ(::mkfifo("entidade", 0600), 0);
  ASSERT_EQ(::mkfifo("parametro", 0600), 0);
  WriteFile("cupom.xml", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE ECF SYSTEM \"" + url +
                             "\" [\r\n<!ENTITY loja SYSTEM \"entidade\">\r\n"
                             "<!ENTITY % externa SYSTEM \"parametro\">\r\n%externa;\r\n]>\r\n"
                             "<ECF><CUPOMFISCAL>&loja;</CUPOMFISCAL></ECF>\r\n");
  auto validacao = std::async(std::launch::async, [] { return Valida(); });
  if (validacao.wait_for(std::chrono::seconds{20}) != std::future_status::ready) {
    // Release a blocked connection or open before failing, so that the test ends.
    ::close(escuta);
    for (int i = 0; i < 600 && validacao.wait_for(std::chrono::milliseconds{100}) !=
                                   std::future_status::ready; ++i)
      for (const char* fifo : {"entidade", "parametro"})
        ::close(::open(fifo, O_WRONLY | O_NONBLOCK));
    validacao.wait();
    FAIL() << "the check reached something outside its file";
  }
  EXPECT_EQ(validacao.get(), ".\\cupom.xml : XML File is well formed \r\n");
  EXPECT_LT(::accept(escuta, nullptr, nullptr), 0);  // nobody connected
  ::close(escuta);
}

}  // namespace
}  // namespace testkit

// Quadrel end to end: a byte of a text of stream 2 turned into a control byte. A record field
// never holds one (a line feed only ends the first line of an item's description), and a CR
// would even end the record line: the document whose text holds it is withdrawn, the others
// are written as the sound capture's. A header name nothing else states is blanked, with a
// warning, and costs no document. The owner's texts hold the printer's print controls: any other
// control byte there, or one where the printer puts none (a CR first or inside a word, a mode
// switched on right after a letter, one switched back that nothing switched on, first or inside
// a word), blanks the field.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::LinhasEmOrdem;

class QuadrelTextoComControle : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    std::tie(um_, dois_) = Amostra("QM510_12345678", 2, 3);
    ASSERT_EQ(RodaMembros(um_, dois_), 0) << saida;
    som_ = LinhasEmOrdem();
    ASSERT_EQ(som_.size(), 3u) << "the joined file and two day files";
  }

  // The n-th (from 0) text of stream 2 that reads t, and where it starts.
  size_t Texto(const std::string& t, int n = 0) const {
    size_t p = 0;
    for (int i = 0; i <= n; ++i) {
      p = dois_.find("\xff" + t + "\xff", p);
      if (p == std::string::npos) return p;
      ++p;
    }
    return p;
  }
  std::string Troca(size_t byte, char c) const {
    std::string d = dois_;
    d[byte] = c;
    return d;
  }
  static size_t Documentos(const std::vector<std::string>& linhas) {
    size_t n = 0;
    for (const std::string& l : linhas) n += l.rfind("E14", 0) == 0 ? 1 : 0;
    return n;
  }
  static bool TemControle(const std::string& l) {
    for (char c : l)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
  }

  std::string um_, dois_;
  std::map<std::string, std::vector<std::string>> som_;
};

TEST_F(QuadrelTextoComControle, AnItemOrConsumerTextWithAControlByteCostsItsCoupon) {
  struct Caso {
    const char* nome;
    size_t byte;
    char novo;
    const char* aviso;
  };
  const size_t descricao = Texto("ARROZ TIPO 1 5KG"), codigo = Texto("7891000200200", 1), unidade = Texto("UN", 3);
  ASSERT_NE(descricao, std::string::npos);
  ASSERT_NE(codigo, std::string::npos);
  ASSERT_NE(unidade, std::string::npos);
  const Caso casos[] = {
      {"a description's letter made 0x12", descricao + 1, '\x12', "descricao do item 'A?ROZ TIPO 1 5KG' com o byte de controle 0x12"},
      {"a description's blank made CR", descricao + 5, '\r', "descricao do item 'ARROZ?TIPO 1 5KG' com o byte de controle 0x0D"},
      {"a code's digit made CR", codigo + 4, '\r', "codigo do item '7891?00200200' com o byte de controle 0x0D"},
      {"a unit's letter made DEL", unidade + 1, '\x7F', "unidade do item 'U?' com o byte de controle 0x7F"},
  };
  std::set<std::string> todas;
  for (const auto& [arquivo, linhas] : som_)
    for (const std::string& l : linhas) todas.insert(arquivo + "|" + l);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(um_, Troca(c.byte, c.novo)), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: registro 026 retirado: " + std::string(c.aviso) + " em QM510_12345678.2, byte " +
                         std::to_string(c.byte)),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("Erro na linha"), std::string::npos) << saida;
    const auto linhas = LinhasEmOrdem();
    ASSERT_EQ(linhas.size(), som_.size()) << "both day files";
    // One coupon fewer; every line written is the sound run's, none with a control byte.
    EXPECT_EQ(Documentos(linhas.at("CTP")), Documentos(som_.at("CTP")) - 1);
    for (const auto& [arquivo, deste] : linhas)
      for (const std::string& l : deste) {
        EXPECT_EQ(todas.count(arquivo + "|" + l), 1u) << arquivo << ": " << l;
        EXPECT_FALSE(TemControle(l)) << arquivo << ": " << l;
      }
  }
}

TEST_F(QuadrelTextoComControle, ALineFeedEndsADescriptionsFirstLine) {
  const size_t descricao = Texto("FEIJAO CARIOCA 1KG");
  ASSERT_NE(descricao, std::string::npos);
  // As the printer writes a description of two lines: the record takes the first.
  EXPECT_EQ(RodaMembros(um_, Troca(descricao + 6, '\n')), 0) << saida;
  const auto linhas = LinhasEmOrdem();
  EXPECT_EQ(Documentos(linhas.at("CTP")), Documentos(som_.at("CTP")));
  bool cortada = false;
  for (const std::string& l : linhas.at("CTP")) {
    EXPECT_FALSE(TemControle(l)) << l;
    cortada = cortada || (l.rfind("E15", 0) == 0 && l.find(" FEIJAO ") != std::string::npos);
  }
  EXPECT_TRUE(cortada);
}

TEST_F(QuadrelTextoComControle, AHeaderTextWithAControlByteIsBlankedAndCostsNoDocument) {
  struct Caso {
    const char* nome;
    size_t byte;
    char novo;
    const char* aviso;
  };
  const size_t relatorio = Texto("FECHAMENTO CAIXA"), forma = Texto("CARTAO");
  ASSERT_NE(relatorio, std::string::npos);
  ASSERT_NE(forma, std::string::npos);
  const Caso casos[] = {
      {"a report's name", relatorio + 10, '\x05', "texto do cabecalho 'FECHAMENTO?CAIXA' com o byte de controle 0x05"},
      {"a payment means", forma, '\x03', "texto do cabecalho '?ARTAO' com o byte de controle 0x03"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(um_, Troca(c.byte, c.novo)), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + std::string(c.aviso) + " em QM510_12345678.2, byte " + std::to_string(c.byte) +
                         ": apagado"),
              std::string::npos)
        << saida;
    const auto linhas = LinhasEmOrdem();
    ASSERT_EQ(linhas.size(), som_.size()) << "both day files";
    EXPECT_EQ(Documentos(linhas.at("CTP")), Documentos(som_.at("CTP")));
    // The joined file, the header records included, holds no control byte.
    const auto ctp = Arquivos("CTP_");
    ASSERT_EQ(ctp.size(), 1u);
    const std::string texto = testkit::ReadFile(ctp[0].string());
    for (size_t i = 0, f; (f = texto.find("\r\n", i)) != std::string::npos; i = f + 2)
      EXPECT_FALSE(TemControle(texto.substr(i, f - i))) << texto.substr(i, f - i);
  }
}

TEST_F(QuadrelTextoComControle, AnOwnerTextWithADamagedByteIsBlankedInTheUserRecord) {
  struct Caso {
    const char* nome;
    bool semMarcas;
    size_t byte;
    char novo;
    const char* aviso;
    bool razaoApagada;  // the name blanked (else the address)
  };
  const size_t razao = Texto("MERCADO DE EXEMPLO LTDA"), endereco = Texto("RUA DAS PALMEIRAS, 120 - CENTRO");
  ASSERT_NE(razao, std::string::npos);
  ASSERT_NE(endereco, std::string::npos);
  const Caso casos[] = {
      // A print control, but nothing condensed to put back, inside a word.
      {"the name's 'R' made DC2", false, razao + 2, '\x12', "'ME?CADO DE EXEMPLO L' com o byte de controle 0x12", true},
      {"the name's blank made NUL", false, razao + 7, '\0', "'MERCADO?DE EXEMPLO L' com o byte de controle 0x00", true},
      {"the address's 'A' made 0x01", false, endereco + 2, '\x01', "'RU? DAS PALMEIRAS, 1' com o byte de controle 0x01", false},
      {"the address's blank made NUL", false, endereco + 7, '\0', "'RUA DAS?PALMEIRAS, 1' com o byte de controle 0x00", false},
      {"the address's 'L' made FF", false, endereco + 10, '\x0C', "'RUA DAS PA?MEIRAS, 1' com o byte de controle 0x0C", false},
      {"the address's digit made DLE, old layout", true, endereco + 21, '\x10', "'RUA DAS PALMEIRAS, 1' com o byte de controle 0x10", false},
      // Print controls where the printer puts none: a CR first or inside a word, a mode switched
      // on right after a letter, one switched back first with nothing on.
      {"the name's first letter made CR", false, razao, '\r', "'?ERCADO DE EXEMPLO L' com o byte de controle 0x0D", true},
      {"the name's 'O' made SI", false, razao + 6, '\x0f', "'MERCAD? DE EXEMPLO L' com o byte de controle 0x0F", true},
      {"the address's first letter made DC2", false, endereco, '\x12', "'?UA DAS PALMEIRAS, 1' com o byte de controle 0x12", false},
      {"the address's 'M' made CR", false, endereco + 11, '\r', "'RUA DAS PAL?EIRAS, 1' com o byte de controle 0x0D", false},
      {"the name's first letter made CR, old layout", true, razao, '\r', "'?ERCADO DE EXEMPLO L' com o byte de controle 0x0D", true},
      {"the name's 'O' made SI, old layout", true, razao + 6, '\x0f', "'MERCAD? DE EXEMPLO L' com o byte de controle 0x0F", true},
      {"the address's first letter made DC2, old layout", true, endereco, '\x12', "'?UA DAS PALMEIRAS, 1' com o byte de controle 0x12", false},
  };
  const std::string antigo = testkit::SemMarcas(um_);
  ASSERT_EQ(RodaMembros(antigo, dois_), 2) << saida;
  const auto somAntigo = LinhasEmOrdem();
  const auto e02 = [&] {
    const auto ctp = Arquivos("CTP_");
    if (ctp.size() != 1) return std::string();
    const std::string texto = testkit::ReadFile(ctp[0].string());
    const size_t i = texto.find("\r\nE02");
    return i == std::string::npos ? std::string() : texto.substr(i + 2, texto.find("\r\n", i + 2) - i - 2);
  };
  ASSERT_EQ(RodaMembros(um_, dois_), 0) << saida;
  const std::string e02Som = e02();
  ASSERT_EQ(e02Som.substr(72, 40), "MERCADO DE EXEMPLO LTDA" + std::string(17, ' '));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.semMarcas ? antigo : um_, Troca(c.byte, c.novo)), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: texto do cabecalho " + std::string(c.aviso) + " em QM510_12345678.2, byte " +
                         std::to_string(c.byte) + ": apagado"),
              std::string::npos)
        << saida;
    // Every document as the sound run; the user record with that field blank, the other sound.
    EXPECT_EQ(LinhasEmOrdem(), c.semMarcas ? somAntigo : som_);
    const std::string linha = e02();
    ASSERT_EQ(linha.size(), e02Som.size()) << linha;
    EXPECT_FALSE(TemControle(linha)) << linha;
    EXPECT_EQ(linha.substr(72, 40), c.razaoApagada ? std::string(40, ' ') : e02Som.substr(72, 40));
    EXPECT_EQ(linha.substr(112, 120), c.razaoApagada ? e02Som.substr(112, 120) : std::string(120, ' '));
    EXPECT_EQ(linha.substr(0, 72), e02Som.substr(0, 72));
  }
  // The printer's own: a line widened from the name's start, condensed from a word and back,
  // the address's lines ended by CR LF.
  std::string proprios = dois_;
  proprios[razao] = '\x0e';
  proprios[razao + 11] = '\x0f';
  proprios[razao + 18] = '\x12';
  proprios.replace(endereco + 22, 2, "\r\n");
  EXPECT_EQ(RodaMembros(um_, proprios), 0) << saida;
  EXPECT_EQ(saida.find("byte de controle"), std::string::npos) << saida;
  EXPECT_EQ(LinhasEmOrdem(), som_);
}

// A header text's end turned into another byte merges two owner texts, and nothing of set form
// shows which two: the warning names the turned byte, the one a bit off a text end.
TEST_F(QuadrelTextoComControle, AHeaderTextEndTurnedIsNamedAtItsByte) {
  const size_t razao = Texto("MERCADO DE EXEMPLO LTDA"), fantasia = Texto("MERCADO EXEMPLO");
  ASSERT_NE(razao, std::string::npos);
  ASSERT_NE(fantasia, std::string::npos);
  for (const size_t byte : {razao - 1, fantasia - 1, Texto("RUA DAS PALMEIRAS, 120 - CENTRO") - 1}) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    ASSERT_EQ(dois_[byte], '\xff');
    EXPECT_EQ(RodaMembros(um_, Troca(byte, '\xdf')), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte " +
                         std::to_string(byte) + ":"),
              std::string::npos)
        << saida;
    EXPECT_EQ(LinhasEmOrdem(), som_);
  }
}

}  // namespace

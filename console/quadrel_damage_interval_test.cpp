// Quadrel end to end: one bad bit in the start of the header's reading interval (a reading by
// COO from the capture's first document). Where the image's reductions prove the start could
// not be the printer's (it leaves out the capture's whole first day, or takes in the image's
// reductions before the capture, or leaves out the first documents the capture holds), the run
// warns naming the byte and every output is the sound run's; a start further off stays the
// reading asked. Without the image the tape's own first reduction gives the same proof.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "testing/files.h"
#include "testing/linhas_banco.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelInicioDaLeitura : public testkit::QuadrelE2EBase {};

struct Forma {
  const char* nome;
  std::string um, dois, quatro;
  int sa;  // the sound run's exit (the old layout warns of its version)
  size_t inicio;  // of the interval's start in stream 1
  bool marcado = true;
};

std::vector<Forma> Formas(const std::pair<std::string, std::string>& amostra) {
  const testkit::ConjuntoCompleto completo = testkit::MontaConjuntoCompleto();
  const std::string quatro = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  // The interval's start and end (8 digits each) are the header's last field, right before the
  // first record's mark; the old layout has no version mark (7 bytes) before the header.
  return {{"sample", amostra.first, amostra.second, quatro, 0, 204},
          {"sample, old layout", testkit::SemMarcas(amostra.first), amostra.second, quatro, 2, 197, false},
          {"full set", completo.um, completo.dois, completo.quatro, 0, 204}};
}

TEST_F(QuadrelInicioDaLeitura, AStartOneBitOffTheFirstDocumentIsTakenFromItWhereTheImageProvesIt) {
  const auto amostra = Amostra("QM510_12345678", 3, 5);
  ASSERT_FALSE(amostra.first.empty());
  for (const Forma& f : Formas(amostra)) {
    SCOPED_TRACE(f.nome);
    ASSERT_EQ(f.um.substr(f.inicio, 16), "0000010100999999");
    testkit::WriteFile("inst/mfd/QM510_12345678.4", f.quatro);
    ASSERT_EQ(RodaMembros(f.um, f.dois), f.sa) << saida;
    const auto sadias = testkit::LinhasEmOrdem();
    ASSERT_GE(sadias.size(), 3u) << "the joined file and a day file a day";

    struct Caso {
      const char* nome;
      size_t digito;  // in the start's 8 digits
      int bit;
      const char* lido;
      bool numerico = true;  // else told as a byte of no digit
    };
    const Caso casos[] = {
        {"the first two days left out", 6, 1, "00000121"},
        {"the whole capture left out", 6, 2, "00000141"},
        {"the image's reductions before the capture taken in", 5, 0, "00000001"},
        {"the image's reduction before the capture taken in", 7, 0, "00000100"},
        {"read as a reading by date", 0, 1, "20000101"},
        {"a byte of no digit among its zeros", 1, 6, "0p000101", false},
    };
    for (const Caso& c : casos) {
      // (Without marks a byte of no digit there leaves the header's place in doubt.)
      if (!c.numerico && !f.marcado) continue;
      SCOPED_TRACE(c.nome);
      const size_t byte = f.inicio + c.digito;
      const std::string um = testkit::BitVirado(f.um, byte, c.bit);
      ASSERT_EQ(um.substr(f.inicio, 8), c.lido);
      EXPECT_EQ(RodaMembros(um, f.dois), 2) << saida;
      const std::string aviso =
          c.numerico ? "ATENCAO: inicio da leitura lido como '" + std::string(c.lido) + "' em QM510_12345678.1, byte " +
                         std::to_string(byte) + ", onde a captura comeca no COO 000101"
                   : "ATENCAO: dado nao numerico em QM510_12345678.1, byte " + std::to_string(byte);
      EXPECT_NE(saida.find(aviso), std::string::npos) << saida;
      EXPECT_EQ(testkit::LinhasEmOrdem(), sadias);
    }
  }
}

// A start one bit above the first document, in the capture's first day: the capture holds the
// documents below it, counted from the header's COO, and the day's reduction (the image's, or
// the tape's own) closes after them, so the printer did not read from that start. Told as in
// doubt naming the byte, and read from the first document: every output is the sound run's.
TEST_F(QuadrelInicioDaLeitura, AStartOneBitAboveTheFirstDocumentInItsDayIsInDoubt) {
  const auto amostra = Amostra("QM510_12345678", 3, 5);
  ASSERT_FALSE(amostra.first.empty());
  for (const Forma& f : Formas(amostra)) {
    for (const bool imagem : {true, false}) {
      if (!imagem && !f.marcado) continue;  // without marks the tape's reduction is not sought
      SCOPED_TRACE(std::string(f.nome) + (imagem ? "" : ", without the image"));
      if (imagem)
        testkit::WriteFile("inst/mfd/QM510_12345678.4", f.quatro);
      else
        std::remove("inst/mfd/QM510_12345678.4");
      ASSERT_EQ(RodaMembros(f.um, f.dois), f.sa) << saida;
      const auto sadias = testkit::LinhasEmOrdem();
      ASSERT_GE(sadias.size(), 3u) << "the joined file and a day file a day";
      struct Caso {
        int bit;  // of the start's last digit
        const char* lido;
      };
      for (const Caso& c : {Caso{1, "00000103"}, Caso{2, "00000105"}, Caso{3, "00000109"}}) {
        SCOPED_TRACE(c.lido);
        const size_t byte = f.inicio + 7;
        const std::string um = testkit::BitVirado(f.um, byte, c.bit);
        ASSERT_EQ(um.substr(f.inicio, 8), c.lido);
        EXPECT_EQ(RodaMembros(um, f.dois), 2) << saida;
        EXPECT_NE(saida.find("ATENCAO: inicio da leitura lido como '" + std::string(c.lido) +
                             "' em QM510_12345678.1, byte " + std::to_string(byte) + ", onde a captura comeca no COO 000101"),
                  std::string::npos)
            << saida;
        EXPECT_NE(saida.find(": em duvida inicio da leitura, lida a partir do COO 000101"), std::string::npos) << saida;
        EXPECT_EQ(testkit::LinhasEmOrdem(), sadias);
      }
    }
  }
}

// Without the image, the tape states what it holds: its first reduction, the one after the
// header's CRZ, closes after the header's COO. A start one bit off the first document past that
// reduction leaves out the whole first day, which a reading the printer made from that start
// would not hold: told naming the byte and that reduction, and read from the first document, so
// the record files, the listing and the database's interval are the sound run's.
TEST_F(QuadrelInicioDaLeitura, AStartPastTheTapesFirstReductionIsTakenFromTheTapeWithoutTheImage) {
  const auto amostra = Amostra("QM510_12345678", 3, 5);
  ASSERT_FALSE(amostra.first.empty());
  std::remove("inst/mfd/QM510_12345678.4");
  const testkit::ConjuntoCompleto completo = testkit::MontaConjuntoCompleto();
  const auto indice = [] {
    const auto achados = Arquivos("MFD_000");
    return achados.size() == 1 ? testkit::ReadFile(achados[0].string()) : std::string();
  };
  const auto intervalo = [] {
    const auto bancos = Arquivos("MFD_1");
    if (bancos.size() != 1) return testkit::TabelaTexto{};
    return testkit::LinhasBanco(bancos[0].string(), "SELECT LeituraIni, LeituraFim FROM DadosECF",
                                {"LeituraIni", "LeituraFim"});
  };
  struct Forma {
    const char* nome;
    std::string um, dois;
    const char* reducao;  // the tape's first reduction, as told
  };
  const Forma formas[] = {{"sample", amostra.first, amostra.second, "CRZ 000005 com COO 000109"},
                          {"full set", completo.um, completo.dois, "CRZ 000005 com COO 000113"}};
  struct Caso {
    const char* nome;
    size_t digito;  // in the start's 8 digits, at byte 204 on
    int bit;
    const char* lido;
    bool amostra, completo;  // which forms it leaves their first day out of
  };
  const Caso casos[] = {
      {"the first day and the next's first document left out", 6, 0, "00000111", true, false},
      {"two days left out", 6, 1, "00000121", true, true},
      {"the whole capture left out", 2, 0, "00100101", true, true},
      {"the whole capture left out, a lower digit", 4, 3, "00008101", true, true},
  };
  for (const Forma& f : formas) {
    SCOPED_TRACE(f.nome);
    ASSERT_EQ(RodaMembros(f.um, f.dois), 0) << saida;
    const auto sadias = testkit::LinhasEmOrdem();
    const std::string sadio = indice();
    ASSERT_NE(sadio.find("000101"), std::string::npos) << sadio;
    ASSERT_EQ(intervalo(), (testkit::TabelaTexto{{"00000101", "00999999"}}));
    for (const Caso& c : casos) {
      if (!(f.nome == std::string("sample") ? c.amostra : c.completo)) continue;
      SCOPED_TRACE(c.nome);
      const size_t byte = 204 + c.digito;
      const std::string um = testkit::BitVirado(f.um, byte, c.bit);
      ASSERT_EQ(um.substr(204, 8), c.lido);
      EXPECT_EQ(RodaMembros(um, f.dois), 2) << saida;
      EXPECT_NE(saida.find("ATENCAO: inicio da leitura lido como '" + std::string(c.lido) +
                           "' em QM510_12345678.1, byte " + std::to_string(byte) +
                           ", onde a captura comeca no COO 000101 e a propria fita traz a reducao Z " + f.reducao +
                           ": lida a partir do COO 000101"),
                std::string::npos)
          << saida;
      EXPECT_EQ(testkit::LinhasEmOrdem(), sadias);
      EXPECT_EQ(indice(), sadio);
      EXPECT_EQ(intervalo(), (testkit::TabelaTexto{{"00000101", "00999999"}}));
    }
  }
}

// Where nothing proves the start damaged, the reading stays the one the header asks: it starts
// two bits off the first document in the capture's first day, or two digits off in a later
// day, with the image beside the tape or without it.
// The header's COO read a bit off ('000100' as '000000'): the start, sound, then looks one bit
// above the first document counted from it. The image's reduction at the header's CRZ closes at
// another COO, so it is the COO that is misread: the start stands, and no reduction of the image
// before the reading is written.
TEST_F(QuadrelInicioDaLeitura, AHeaderCOOMisreadLeavesTheStartAsItIs) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  constexpr size_t kCOO = 25;  // the header COO's hundreds digit
  ASSERT_EQ(um.substr(kCOO - 3, 6), "000100");
  EXPECT_EQ(RodaMembros(testkit::BitVirado(um, kCOO, 0), dois), 2) << saida;
  EXPECT_NE(saida.find("corrigido para 000100"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("inicio da leitura"), std::string::npos) << saida;
  EXPECT_EQ(testkit::LinhasPorArquivo(), som);
}

TEST_F(QuadrelInicioDaLeitura, AReadingStartingInsideTheCaptureStaysAsAsked) {
  const auto amostra = Amostra("QM510_12345678", 3, 5);
  ASSERT_FALSE(amostra.first.empty());
  const auto coos = [] {
    std::set<int> c;
    for (const auto& [nome, linhas] : testkit::LinhasEmOrdem())
      for (const std::string& l : linhas)
        if (const std::string coo = testkit::CooDaLinha(l); !coo.empty()) c.insert(std::stoi(coo));
    return c;
  };
  for (const Forma& f : Formas(amostra)) {
    SCOPED_TRACE(f.nome);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", f.quatro);
    ASSERT_EQ(RodaMembros(f.um, f.dois), f.sa) << saida;
    const std::set<int> sadios = coos();
    ASSERT_EQ(*sadios.begin(), 101);
    struct Caso {
      const char* nome;
      const char* inicio;
      bool imagem;
    };
    const Caso casos[] = {
        {"two bits off, in the first day", "00000107", true},
        {"two digits off, in a later day", "00000119", true},
        {"two bits off, in the first day, without the image", "00000107", false},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      if (!c.imagem) std::remove("inst/mfd/QM510_12345678.4");
      std::string um = f.um;
      um.replace(f.inicio, 8, c.inicio);
      EXPECT_EQ(RodaMembros(um, f.dois), f.sa) << saida;
      EXPECT_EQ(saida.find("inicio da leitura"), std::string::npos) << saida;
      // The reading's documents are the sound run's from its start on.
      std::set<int> esperados;
      for (const int coo : sadios)
        if (coo >= std::atoi(c.inicio)) esperados.insert(coo);
      EXPECT_EQ(coos(), esperados);
      if (!c.imagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", f.quatro);
    }
  }
}

// A reading interval no printer writes (a month 13 or 32, a year outside 2000-2031, an end
// before its start, a byte of no digit) is damage in the header, told naming the byte. Only what
// the request surely holds is written: the sound bound's day, or around a byte of no digit the
// nearest bound its other digits allow (a reading by COO: the tape starts at its start); where
// two bounds of form contradict, nothing shows which is damaged and nothing is written. Never
// the whole capture of a reading by date.
TEST_F(QuadrelInicioDaLeitura, AnIntervalNoPrinterWritesIsToldAndOnlyWhatItSurelyAsksIsWritten) {
  const auto [amostra, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(amostra.substr(204, 16), "0000010100999999");
  const auto pedido = [&, um = amostra](const char* intervalo) {
    std::string r = um;
    r.replace(204, 16, intervalo);
    return r;
  };
  constexpr const char* kPorData = "2010121120101211";  // 11/12/2010, the capture's first day
  constexpr const char* kPorCOO = "0000010800000120";
  // A COO bound the tape gives: the capture's first document, or past its last.
  constexpr const char* kDoPrimeiro = "0000010100000120";
  constexpr const char* kAteOFim = "0000010800000190";
  std::map<std::string, std::map<std::string, std::set<std::string>>> som;
  for (const char* intervalo : {kPorData, kPorCOO, kDoPrimeiro, kAteOFim}) {
    ASSERT_EQ(RodaMembros(pedido(intervalo), dois), 0) << saida;
    som[intervalo] = testkit::LinhasPorArquivo();
    ASSERT_FALSE(som[intervalo].empty());
  }
  struct Caso {
    const char* nome;
    const char* intervalo;
    size_t byte;
    int bit;
    std::string aviso;
    bool nada;  // nothing written; else the sound reading's lines
    const char* comoSe = nullptr;  // the sound reading whose lines are written, if not its own
  };
  const std::string m = " em QM510_12345678.1, byte ";
  const Caso casos[] = {
      {"the start's month 13", kPorData, 209, 0,
       "inicio da leitura '20101311' fora da forma" + m + "208: gravado so o dia 11/12/2010, que o pedido certamente inclui",
       false},
      {"the end's month 32", kPorData, 216, 1,
       "fim da leitura '20103211' fora da forma" + m + "216: gravado so o dia 11/12/2010, que o pedido certamente inclui",
       false},
      {"a byte of no digit in the end's month", kPorData, 216, 7,
       "fim da leitura em duvida: gravado so o dia 11/12/2010, que o pedido certamente inclui", false},
      {"a byte of no digit in a COO end", kPorCOO, 214, 7, "fim da leitura em duvida: lido como o COO 000120", false},
      {"a byte of no digit one bit off a single digit of a COO end", kPorCOO, 218, 4,
       "fim da leitura em duvida: lido como o COO 000120", false},
      {"a byte of no digit one bit off two digits of a COO end: read as the tape runs", kPorCOO, 218, 3,
       "fim da leitura em duvida: gravado do COO 000108 ao COO 000190", false, kAteOFim},
      {"a byte of no digit one bit off two digits of a COO start: read as the tape runs", kPorCOO, 211, 1,
       "inicio da leitura em duvida: gravado do COO 000100 ao COO 000120", false, kDoPrimeiro},
      {"a COO start's leading zero another digit", kPorCOO, 204, 3,
       "inicio da leitura '80000108' fora da forma" + m + "204: lido como o COO 000108", false},
      {"a COO end's leading zero another digit", kPorCOO, 212, 0,
       "fim da leitura '10000120' fora da forma" + m + "212: lido como o COO 000120", false},
      {"a COO end read as a date before the user's registration", kPorCOO, 212, 1,
       "fim da leitura '20000120' fora da forma de um COO" + m + "212: lido como o COO 000120", false},
      {"the end's year 3010", kPorData, 212, 0,
       "fim da leitura '30101211' fora da forma" + m + "212: gravado so o dia 11/12/2010, que o pedido certamente inclui",
       false},
      {"the end before the start", kPorData, 218, 0,
       "intervalo de leitura de '20101211' a '20101201' com o fim antes do inicio em QM510_12345678.1, bytes 204 e 212: "
       "nada mostra qual limite esta danificado, nenhum documento gravado",
       true},
      {"the start's year after the end", kPorData, 207, 1,
       "intervalo de leitura de '20121211' a '20101211' com o fim antes do inicio em QM510_12345678.1, bytes 204 e 212",
       true},
      {"the end read as a COO", kPorData, 212, 1,
       "intervalo de leitura de '20101211' a '00101211' com limites de tipos diferentes em QM510_12345678.1, bytes 204 e "
       "212",
       true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(pedido(c.intervalo), c.byte, c.bit), dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("periodo solicitado"), std::string::npos) << saida;
    const auto linhas = testkit::LinhasPorArquivo();
    if (c.nada) {
      EXPECT_TRUE(testkit::Coos(testkit::LinhasDosDocumentos()).empty()) << saida;
    } else {
      EXPECT_EQ(linhas, som[c.comoSe != nullptr ? c.comoSe : c.intervalo]);
      // The image's reductions outside the reading are not taken for ones the damage withdrew.
      EXPECT_EQ(saida.find("que o dano avisado retirou"), std::string::npos) << saida;
    }
  }
}

}  // namespace

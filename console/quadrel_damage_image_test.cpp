// Quadrel end to end: the fiscal-memory image beside a detail tape as the damaged side. Its
// fabrication number is weighed against the serial the tape states (the header's texts and
// each printer-data record) and the capture's name: one outvoted is the image's damage, and the
// tape's serial is written on every output, the fiscal memory's records and day files too,
// with a warning naming the image's byte. Where nothing decides between them, the image is not
// used and no document is written with a serial in doubt.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSerie[] = "QM051000000012345678";
// The image's fabrication number: 20 characters at 144.
constexpr size_t kFabricacao = 144;

class QuadrelImagemDanificada : public testkit::QuadrelE2EBase {
 protected:
  // Every output but the run's log: a serial in any of them (the record files, the day files,
  // the databases, the fiscal memory's listing) that is not the printer's is a foreign field.
  static std::string SaidaCom(const std::string& texto) {
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
      const std::string nome = e.path().filename().string();
      if (nome.rfind("LOG_", 0) != 0 && testkit::ReadFile(e.path().string()).find(texto) != std::string::npos)
        return nome;
    }
    return {};
  }
  // Each record line of the joined and day files carries the serial after its type.
  static std::string LinhaSemSerie() {
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
      const std::string nome = e.path().filename().string();
      if (nome.rfind("CTP_", 0) != 0 && nome.rfind("QZ", 0) != 0) continue;
      const std::string texto = testkit::ReadFile(e.path().string());
      for (size_t i = 0, fim; (fim = texto.find("\r\n", i)) != std::string::npos; i = fim + 2)
        if (texto.compare(i, 3, "EAD") != 0 && texto.compare(i + 3, 20, kSerie) != 0)
          return nome + ": " + texto.substr(i, fim - i);
    }
    return {};
  }
  int RodaComImagem(const std::string& um, const std::string& dois, const std::string& quatro) {
    testkit::WriteFile("inst/mfd/QM510_12345678.4", quatro);
    return RodaMembros(um, dois);
  }
};

std::string Troca(std::string s, size_t i, char c) {
  s[i] = c;
  return s;
}

TEST_F(QuadrelImagemDanificada, AFabricationNumberTheTapeOutvotesLeavesTheTapesSerialOnEveryOutput) {
  Amostra("QM510_12345678", 2, 3);
  const std::string amostra[3] = {testkit::ReadFile("inst/mfd/QM510_12345678.1"),
                                  testkit::ReadFile("inst/mfd/QM510_12345678.2"),
                                  testkit::ReadFile("inst/mfd/QM510_12345678.4")};
  // The full set states the serial again in each day's printer data.
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  struct Conjunto {
    const std::string &um, &dois, &quatro;
  };
  const Conjunto conjuntos[] = {{amostra[0], amostra[1], amostra[2]}, {sa.um, sa.dois, sa.quatro}};
  std::vector<std::map<std::string, std::vector<std::string>>> sadios;
  for (const Conjunto& c : conjuntos) {
    ASSERT_EQ(c.quatro.compare(kFabricacao, 20, kSerie), 0);
    ASSERT_EQ(RodaComImagem(c.um, c.dois, c.quatro), 0) << saida;
    ASSERT_EQ(LinhaSemSerie(), "");
    sadios.push_back(testkit::LinhasEmOrdem());
  }
  struct Caso {
    const char* nome;
    size_t conjunto;  // 0 the sample, 1 the full set
    size_t posicao;   // in the fabrication number
    char lido;
  };
  const Caso casos[] = {
      {"a digit of the name's part", 0, 15, '5'},
      {"a letter read as a small one", 0, 1, 'm'},
      {"a digit read as a blank", 0, 5, ' '},
      {"its last character read as a zero byte", 0, 19, '\0'},
      // Before the name's part only the tape's other statements tell which one was misread.
      {"a digit before the name's part, the printer data agreeing", 1, 4, '2'},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const Conjunto& cj = conjuntos[c.conjunto];
    const std::string quatro = Troca(cj.quatro, kFabricacao + c.posicao, c.lido);
    std::string lido = Troca(kSerie, c.posicao, c.lido);
    if (c.lido == '\0') lido.resize(c.posicao);
    EXPECT_EQ(RodaComImagem(cj.um, cj.dois, quatro), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: numero de fabricacao '" + lido + "' em QM510_12345678.4, byte " +
                         std::to_string(kFabricacao + c.posicao) + ", onde QM510_12345678.2 e o nome da captura trazem " +
                         kSerie + ": mantido o da MFD, a memoria fiscal pode estar danificada"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("vale a memoria fiscal"), std::string::npos) << saida;
    // The fiscal memory's records and the tape's documents, as the sound run's, under one serial.
    EXPECT_EQ(testkit::LinhasEmOrdem(), sadios[c.conjunto]);
    EXPECT_EQ(LinhaSemSerie(), "");
    if (c.lido != '\0') EXPECT_EQ(SaidaCom(lido), "");
    EXPECT_EQ(testkit::ReadFile("inst/mfd/QM510_12345678.4"), quatro);
  }
}

// The image's and the tape's serials both differ from the name, in another digit each: nothing
// shows the printer's. The image is not used, and no document is written with either.
TEST_F(QuadrelImagemDanificada, WhenNothingDecidesNoOutputCarriesASerialInDoubt) {
  const auto [um, dois] = Amostra("QM510_12345678", 2, 3);
  const std::string quatro = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  const size_t serie = dois.find(kSerie);
  ASSERT_NE(serie, std::string::npos);
  const std::string daImagem = Troca(kSerie, 15, '5'), daFita = Troca(kSerie, 13, '3');
  EXPECT_EQ(RodaComImagem(um, Troca(dois, serie + 13, '3'), Troca(quatro, kFabricacao + 15, '5')), 2) << saida;
  EXPECT_NE(saida.find("ATENCAO: Numero de fabricacao '" + daImagem + "' em QM510_12345678.4, byte " +
                       std::to_string(kFabricacao + 13) + ", diferente do numero de serie '" + daFita +
                       "' em QM510_12345678.2, byte " + std::to_string(serie + 13) +
                       ", e nada mostra qual e o certo: a MF nao sera decodificada"),
            std::string::npos)
      << saida;
  // Nothing of the image is written, and the tape's serial, which the name refuses, heads no
  // document.
  EXPECT_EQ(SaidaCom(daImagem), "");
  EXPECT_TRUE(Arquivos("EMF_").empty());
  for (const auto& [arquivo, linhas] : testkit::LinhasEmOrdem())
    for (const std::string& l : linhas) EXPECT_EQ(testkit::CooDaLinha(l), "") << arquivo << ": " << l;
}

}  // namespace

namespace {

// A printer whose user was registered the day before the tape's: the image names its rates by
// one reduction alone (the one before it marks the new user), and a rate damaged there stands
// one against one with the tape's header. The tape's rate is kept, the disagreement told
// naming the image; the tape's documents are the sound run's (the image's own reduction
// records carry what the image holds).
TEST_F(QuadrelImagemDanificada, ARateOfAnImageWithOneReductionDoesNotOverrideTheTape) {
  const auto [um, dois] = Amostra("QM510_12345678", 1, 3);
  // Reduction records of 512 bytes from 8192: the four before the reading, then the tape's.
  const auto reducao = [](size_t n) { return 8192 + 512 * n; };
  std::string quatro = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  quatro[reducao(3) + 13] = static_cast<char>(0xB0);
  // Slot k's rate: its whole part at 202 + 2k, its hundredths after it (binary).
  ASSERT_EQ(quatro.substr(reducao(4) + 202, 4), std::string("\x12\x00\x07\x00", 4));
  ASSERT_EQ(RodaComImagem(um, dois, quatro), 0) << saida;
  const auto semRegistrosDaImagem = [] {
    auto linhas = testkit::LinhasEmOrdem();
    for (auto& [nome, deste] : linhas)
      std::erase_if(deste, [](const std::string& l) { return l.rfind("E12", 0) == 0 || l.rfind("E13", 0) == 0; });
    return linhas;
  };
  const auto som = semRegistrosDaImagem();
  struct Caso {
    const char* nome;
    size_t byte;  // in the reduction
    const char* aviso;
  };
  const Caso casos[] = {
      {"the first rate's whole part", 202,
       "ATENCAO: aliquota 01 T18,00% em QM510_12345678.1, byte 74, onde a memoria fiscal em QM510_12345678.4 traz "
       "T19,00%: mantida a da fita, a memoria fiscal pode estar danificada"},
      {"the second rate's hundredths", 205,
       "ATENCAO: aliquota 02 T07,00% em QM510_12345678.1, byte 81, onde a memoria fiscal em QM510_12345678.4 traz "
       "T07,01%: mantida a da fita, a memoria fiscal pode estar danificada"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaComImagem(um, dois, Troca(quatro, reducao(4) + c.byte, static_cast<char>(quatro[reducao(4) + c.byte] ^ 1))), 2)
        << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    // Told once: the check after the decode leaves the position kept.
    EXPECT_EQ(saida.find("ATENCAO: aliquota", saida.find("ATENCAO: aliquota") + 1), std::string::npos) << saida;
    EXPECT_EQ(semRegistrosDaImagem(), som);
  }
}

}  // namespace

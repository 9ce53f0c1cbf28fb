// Quadrel end to end: a digit of the header's base counters (GNF, GRG, CCF) read as another.
// Every document the capture holds is numbered on from them, so a damaged one would renumber
// them all. The printer data of two days, agreeing with each other through the count, proves
// the header's field damaged: it is put right and the documents stand. Without printer data,
// the fiscal-memory image whose COO never wrapped bounds the counters: one past that bound is
// damaged, and what it numbers is withdrawn rather than written renumbered.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using Linhas = std::map<std::string, std::vector<std::string>>;

class QuadrelContadoresCabecalho : public testkit::QuadrelE2EBase {
 protected:
  // The header's digit at `byte` made `digito`.
  static std::string Troca(std::string um, size_t byte, char digito) {
    um[byte] = digito;
    return um;
  }
  // The lines of a record type; "RG" the management reports' (E16 of that kind).
  static size_t Conta(const Linhas& linhas, const std::string& registro) {
    size_t n = 0;
    for (const auto& [arquivo, deste] : linhas)
      for (const std::string& l : deste)
        n += registro == "RG" ? l.rfind("E16", 0) == 0 && l.compare(74, 2, "RG") == 0 : l.rfind(registro, 0) == 0;
    return n;
  }
};

TEST_F(QuadrelContadoresCabecalho, ACounterTheTwoDaysPrinterDataProveDamagedIsPutRightAndItsDocumentsStay) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  // After the version mark (7 bytes): model (5), flags (7), ECF number (3), then COO 000100 at
  // 22, GNF 000010 at 28, GRG 000000 at 34, CCF 000050 at 40.
  ASSERT_EQ(sa.um.substr(22, 24), "000100000010000000000050");
  struct Caso {
    size_t byte;
    char digito;
    const char* aviso;
  };
  const Caso casos[] = {
      {40, '1', "CCF 100050 do cabecalho corrigido para 000050"},
      // A low digit too: the printer data restates the whole count.
      {45, '3', "CCF 000053 do cabecalho corrigido para 000050"},
      {43, '2', "CCF 000250 do cabecalho corrigido para 000050"},
      // The first printer data states no management report (zero): the second's one shows it.
      {35, '1', "GRG 010000 do cabecalho corrigido para 000000"},
      {39, '2', "GRG 000002 do cabecalho corrigido para 000000"},
      {29, '2', "GNF 020010 do cabecalho corrigido para 000010"},
  };
  for (const bool imagem : {true, false}) {
    SCOPED_TRACE(imagem ? "with the image" : "without the image");
    if (imagem) testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    else std::filesystem::remove("inst/mfd/QM510_12345678.4");
    ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
    const Linhas som = testkit::LinhasEmOrdem();
    ASSERT_GT(Conta(som, "E14"), 0u);
    for (const Caso& k : casos) {
      SCOPED_TRACE(k.aviso);
      EXPECT_EQ(RodaMembros(Troca(sa.um, k.byte, k.digito), sa.dois), 2) << saida;
      EXPECT_NE(saida.find(std::string("ATENCAO: ") + k.aviso + " pelos dados da impressora em QM510_12345678.1, byte " + std::to_string(k.byte)),
                std::string::npos)
          << saida;
      EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
      EXPECT_EQ(testkit::LinhasEmOrdem(), som);
    }
  }
}

TEST_F(QuadrelContadoresCabecalho, ACounterPastWhatTheImageAllowsWithdrawsTheDocumentsItNumbers) {
  const auto [marcado, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(marcado.substr(22, 24), "000100000010000000000050");
  const std::string antigo = testkit::SemMarcas(marcado);
  ASSERT_EQ(antigo.substr(15, 24), "000100000010000000000050");
  struct Conjunto {
    const char* nome;
    std::string um;
    size_t desvio;  // of the header's fields, against the marked layout's
    int somCodigo;  // the old layout is told as such, sound as it is
  };
  struct Caso {
    size_t byte;  // in the marked layout
    char digito;
    const char* aviso;  // up to the member, for the marked layout
    const char* numerados;  // the records of the documents it numbers (Conta)
    // The value stated where one reading a digit off alone fits the bound (marked, old layout);
    // nullptr: two or more fit, and what it numbers is withdrawn.
    const char* vale;
    const char* valeSemMarcas;
  };
  const Caso casos[] = {
      {40, '1', "CCF 100050 do cabecalho passa do COO ", "E14", "000050", "000050"},
      // Under the COO 000100 and the GNF 000010, only 000050: the reductions prove them on the
      // marked layout; without marks the image's reduction at the header's CRZ states that COO,
      // and a CCF past it alone leaves the GNF read beside it standing.
      {43, '1', "CCF 000150 do cabecalho passa do COO ", "E14", "000050", "000050"},
      {35, '1', "GRG 010000 do cabecalho passa do COO ", "RG", "000000", "000000"},
      // The GNF the reductions state bounds the GRG closer.
      {37, '1', "GRG 000100 do cabecalho passa do GNF 000010", "RG", "000000", nullptr},
      // 000000 and 000010 both fit under it.
      {38, '2', "GRG 000020 do cabecalho passa do GNF 000010", "RG", nullptr, nullptr},
  };
  for (const Conjunto& c : {Conjunto{"marked", marcado, 0, 0}, Conjunto{"old layout", antigo, 7, 2}}) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(RodaMembros(c.um, dois), c.somCodigo) << saida;
    const Linhas som = testkit::LinhasEmOrdem();
    std::set<std::string> todas;
    for (const auto& [arquivo, deste] : som) todas.insert(deste.begin(), deste.end());
    for (const Caso& k : casos) {
      // Without marks the GNF bounds the GRG only once a first pass proved it: weighed in
      // quadrel_damage_old_layout_header_grg_test.cpp.
      if (c.desvio != 0 && std::string(k.aviso).find("GNF") != std::string::npos) continue;
      SCOPED_TRACE(k.aviso);
      const size_t byte = k.byte - c.desvio;
      EXPECT_EQ(RodaMembros(Troca(c.um, byte, k.digito), dois), 2) << saida;
      const char* vale = c.desvio == 0 ? k.vale : k.valeSemMarcas;
      if (vale != nullptr) {
        // Put right, naming the byte: every document as the sound run writes it.
        const std::string aviso(k.aviso);
        EXPECT_NE(saida.find("ATENCAO: " + aviso.substr(0, aviso.find(" passa")) + " em QM510_12345678.1, byte " +
                             std::to_string(byte) + ", " + aviso.substr(aviso.find("passa")) +
                             (aviso.back() == ' ' ? "" : ",")),
                  std::string::npos)
            << saida;
        EXPECT_NE(saida.find(std::string("sem volta: vale ") + vale), std::string::npos) << saida;
        const Linhas linhas = testkit::LinhasEmOrdem();
        if (c.desvio == 0) {
          EXPECT_EQ(linhas, som);
        }
        for (const auto& [arquivo, deste] : linhas)
          for (const std::string& l : deste) EXPECT_EQ(todas.count(l), 1u) << arquivo << ": " << l;
        continue;
      }
      EXPECT_NE(saida.find(std::string("ATENCAO: ") + k.aviso), std::string::npos) << saida;
      EXPECT_NE(saida.find(", onde a memoria fiscal mostra o COO sem volta em QM510_12345678.1, byte " +
                           std::to_string(byte) + ": documentos numerados por ele retirados"),
                std::string::npos)
          << saida;
      // None renumbered: every line written is the sound run's, and what it numbers is withdrawn.
      const Linhas linhas = testkit::LinhasEmOrdem();
      for (const auto& [arquivo, deste] : linhas)
        for (const std::string& l : deste) EXPECT_EQ(todas.count(l), 1u) << arquivo << ": " << l;
      ASSERT_GT(Conta(som, k.numerados), 0u);
      EXPECT_EQ(Conta(linhas, k.numerados), 0u);
      // With marks the reductions and the documents it does not number stay. (Without marks a
      // record withdrawn as it opens costs the rest of the stream, as for any counter in doubt.)
      if (c.desvio != 0) continue;
      EXPECT_EQ(Conta(linhas, "E12"), Conta(som, "E12"));
      const std::string outro = std::string(k.numerados) == "E14" ? "RG" : "E14";
      EXPECT_EQ(Conta(linhas, outro), Conta(som, outro));
    }
  }
}

}  // namespace

// Quadrel end to end: the texts member (".2") cut short beside a whole ".1". Every record of
// ".1" is still read: a document whose texts lie past the cut is withdrawn, the cut told once
// with the member and its size, and the records that take no text (the Z reductions) are kept
// with their days' files. What ".1" shows after the last coupon kept is no payment reversal, so
// that coupon stays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;

class QuadrelTextosCortados : public testkit::QuadrelE2EBase {
 protected:
  // Where the texts of the n-th record (from 0) of a type begin in ".2": its mark's offset.
  static uint32_t InicioDosTextos(const std::string& um, const std::string& tipo, int n) {
    const size_t registro = testkit::InicioDoRegistro(um, tipo, n);
    uint32_t valor = 0;
    if (registro == std::string::npos) {
      ADD_FAILURE() << "no record " << tipo << " #" << n;
      return 0;
    }
    std::memcpy(&valor, um.data() + registro - 4, 4);  // little-endian, as the machine
    return valor;
  }

  // The warning of the cut, told once.
  void CorteDitoUmaVez(uint64_t corte) const {
    const std::string aviso = "ATENCAO: captura cortada em QM510_12345678.2, byte " + std::to_string(corte);
    const size_t i = saida.find(aviso);
    EXPECT_NE(i, std::string::npos) << saida;
    EXPECT_EQ(saida.find(aviso, i + 1), std::string::npos) << saida;
    EXPECT_EQ(saida.find("podem conter um estorno"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("termina sem a reducao Z"), std::string::npos) << saida;
  }
};

// The sample: each day a supply (COO 101), five coupons (102-106), a withdrawal, a management
// report and the Z reduction (109); the reductions take no text.
TEST_F(QuadrelTextosCortados, TheSampleKeepsItsReductionsAndDaysPastACutOfItsTexts) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  ASSERT_EQ(som.size(), 4u) << "the joined file and three day files";
  const struct {
    const char* nome;
    int dia;            // the day of the coupon whose texts are cut (from 0)
    int cupom;          // which of its coupons (from 0)
    uint32_t dentro;    // bytes of its texts before the cut
  } casos[] = {
      {"one byte into the first day's second coupon", 0, 1, 1},
      {"inside the second day's last coupon", 1, 4, 8},
      {"inside the third day's second coupon", 2, 1, 97},
      {"where the first day's third coupon's texts start", 0, 2, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const uint32_t corte = InicioDosTextos(um, "026", 5 * c.dia + c.cupom) + c.dentro;
    ASSERT_LT(corte, dois.size());
    const int perdido = 102 + 9 * c.dia + c.cupom;  // the first COO whose texts are cut
    EXPECT_EQ(RodaMembros(um, dois.substr(0, corte)), 2) << saida;
    CorteDitoUmaVez(corte);
    std::set<int> esperados;
    for (int coo : coosSom)
      if (coo < perdido || coo == 109 || coo == 118 || coo == 127) esperados.insert(coo);
    EXPECT_EQ(testkit::CoosEscritos(todas), esperados);
    // Every day keeps its file, each line one of the sound run's day file, its reduction there.
    const auto linhas = testkit::LinhasPorArquivo();
    for (int dia = 0; dia < 3; ++dia) {
      const std::string nome = testkit::kDiasDaAmostra35[dia];
      ASSERT_EQ(linhas.count(nome), 1u) << nome << "\n" << saida;
      for (const std::string& l : linhas.at(nome)) EXPECT_EQ(som.at(nome).count(l), 1u) << nome << ": " << l;
      const std::string reducao = std::to_string(109 + 9 * dia);
      bool temReducao = false;
      for (const std::string& l : linhas.at(nome))
        temReducao |= l.rfind("E16", 0) == 0 && l.substr(74, 2) == "RZ" && testkit::CooDaLinha(l) == "000" + reducao;
      EXPECT_TRUE(temReducao) << nome;
    }
  }
}

// The full set, cut inside the texts of the first record after the day's first coupon that
// reads any: no reversal stands between, so that coupon stays. Every document whose texts end
// before the cut, or that reads none, is written as in the sound run; both days keep their files.
TEST_F(QuadrelTextosCortados, TheFullSetKeepsTheCouponBeforeACutThatIsNoReversal) {
  const testkit::ConjuntoCompleto c = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
  ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const auto som = testkit::LinhasPorArquivo();
  const std::set<int> coosSom = testkit::Coos(todas);
  const testkit::DocumentoCapturado& cupom = c.Primeiro(26);
  // The first record after it that takes texts; none of those up to it is a reversal.
  const testkit::DocumentoCapturado* seguinte = nullptr;
  for (const auto& d : c.documentos) {
    if (d.inicio1 < cupom.fim1 || seguinte != nullptr) continue;
    ASSERT_NE(d.tipo, 43);
    if (d.fim2 > d.inicio2 + 1) seguinte = &d;
  }
  ASSERT_NE(seguinte, nullptr);
  const uint64_t corte = seguinte->inicio2 + 1;
  EXPECT_EQ(RodaMembros(c.um, c.dois.substr(0, corte)), 2) << saida;
  CorteDitoUmaVez(corte);
  const std::set<int> escritos = testkit::CoosEscritos(todas);
  for (const auto& d : c.documentos) {
    if (d.coo == 0 || coosSom.count(d.coo) == 0) continue;
    if (d.fim2 <= corte || d.tipo == 2) {
      EXPECT_EQ(escritos.count(d.coo), 1u) << "COO " << d.coo << " type " << d.tipo;
    } else if (d.inicio2 >= corte && d.fim2 > d.inicio2) {
      EXPECT_EQ(escritos.count(d.coo), 0u) << "COO " << d.coo << " type " << d.tipo;
    }
  }
  EXPECT_EQ(escritos.count(cupom.coo), 1u);
  const auto linhas = testkit::LinhasPorArquivo();
  for (const auto& [nome, deste] : som) {
    if (nome == "CTP") continue;
    ASSERT_EQ(linhas.count(nome), 1u) << nome << "\n" << saida;
    for (const std::string& l : linhas.at(nome)) EXPECT_EQ(deste.count(l), 1u) << nome << ": " << l;
  }
}

// Cut inside the header's texts, or the first member inside the header's digits: every
// document carries the header's data (the serial among them), and none can be written. The cut
// is told once, at its member and byte, as what cost them.
TEST_F(QuadrelTextosCortados, ACutInsideTheHeadersTextsIsToldOnceAndWritesNothing) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const struct {
    bool semMarcas;
    int membro;  // the member cut
    uint32_t corte;
  } casos[] = {{false, 2, 2}, {false, 2, 23}, {false, 2, 70}, {false, 2, 250}, {true, 2, 5}, {true, 2, 23},
               {false, 1, 3},  {false, 1, 122}, {true, 1, 81}, {true, 1, 212}};
  for (const auto& c : casos) {
    SCOPED_TRACE((c.semMarcas ? "old layout, " : "") + std::string("member ") + std::to_string(c.membro) + " cut at " +
                 std::to_string(c.corte));
    const std::string primeiro = c.semMarcas ? testkit::SemMarcas(um) : um;
    EXPECT_EQ(RodaMembros(c.membro == 1 ? primeiro.substr(0, c.corte) : primeiro,
                          c.membro == 2 ? dois.substr(0, c.corte) : dois),
              2)
        << saida;
    const std::string aviso = "ATENCAO: captura cortada em QM510_12345678." + std::to_string(c.membro) + ", byte " +
                              std::to_string(c.corte) + ": cabecalho incompleto, nenhum documento pode ser gravado.";
    const size_t i = saida.find(aviso);
    EXPECT_NE(i, std::string::npos) << saida;
    EXPECT_EQ(saida.find("captura cortada", i + aviso.size()), std::string::npos) << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("Erro"), std::string::npos) << saida;
    EXPECT_TRUE(Arquivos("QZ").empty()) << saida;
    // With no reading interval, nothing is made from the image.
    if (c.membro == 1) EXPECT_TRUE(Arquivos("EMF_").empty()) << saida;
    EXPECT_TRUE(testkit::Coos(testkit::LinhasDosDocumentos()).empty()) << saida;
  }
}

}  // namespace

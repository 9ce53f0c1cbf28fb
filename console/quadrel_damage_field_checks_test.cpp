// Quadrel end to end: one byte of a text damaged in its place, where the capture shows what the
// text was: a consumer's number whose check digits fail a digit away from a right one the
// capture holds, a letter in it, a digit lost; an item code that fails its check a digit away
// from a code the capture repeats that passes it; a line feed where the capture repeats the
// description with a letter. The coupon is withdrawn alone, with a warning naming the byte of
// the second stream; every other line is the sound run's. The forms a printer writes itself
// stay: numbers that fail their check in every coupon, a line feed between two words.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::CooDaLinha;
using testkit::LinhasDosDocumentos;

class QuadrelTextoDanificadoNoLugar : public testkit::QuadrelE2EBase {};

std::string Coo(int coo) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%06d", coo % 1000000);
  return texto;
}

// Every copy of `de` in the second stream made `para` (of the same length, so the marks hold).
std::string TrocaTodos(std::string dois, const std::string& de, const std::string& para) {
  for (size_t i = dois.find(de); i != std::string::npos; i = dois.find(de, i + para.size()))
    dois.replace(i, de.size(), para);
  return dois;
}

// Where the n-th copy (from 0) of a whole text stands in the second stream.
size_t Texto(const std::string& dois, const std::string& texto, int n = 0) {
  size_t i = dois.find("\xff" + texto + "\xff");
  while (i != std::string::npos && n-- > 0) i = dois.find("\xff" + texto + "\xff", i + 1);
  return i == std::string::npos ? i : i + 1;
}

// The run just made, against the sound run's lines: every line a sound one, none of the
// withdrawn documents', every line of the others there.
void SoElesRetirados(const std::set<std::string>& som, const std::set<std::string>& coos) {
  const std::set<std::string> linhas = LinhasDosDocumentos();
  for (const std::string& l : linhas) {
    EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    EXPECT_EQ(coos.count(CooDaLinha(l)), 0u) << "written: " << l;
  }
  for (const std::string& l : som) {
    if (!CooDaLinha(l).empty() && coos.count(CooDaLinha(l)) == 0) {
      EXPECT_EQ(linhas.count(l), 1u) << "lost: " << l;
    }
  }
}

struct Caso {
  const char* nome;
  std::function<std::string(const std::string& dois)> dano;
  std::set<std::string> retirados;  // COOs
  std::string aviso;                // ends with the byte named
};

TEST_F(QuadrelTextoDanificadoNoLugar, AConsumerNumberDamagedWhereTheCaptureHoldsItRightCostsItsCoupon) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const std::string cpf = "123.456.789-09";
  // A CNPJ of the same length, its check digits right, as a consumer's number.
  const std::string cnpj = "11222333000181";
  const std::string comCnpj = TrocaTodos(sa.dois, cpf, cnpj);
  const testkit::DocumentoCapturado& cupom = sa.Primeiro(26, 1);
  const size_t noCupom = Texto(sa.dois, cpf, 1);
  ASSERT_NE(noCupom, std::string::npos);
  ASSERT_TRUE(noCupom >= cupom.inicio2 && noCupom < cupom.fim2) << "the second day's first coupon's";
  const auto virado = [](size_t byte, int bit) {
    return [=](const std::string& dois) { return testkit::BitVirado(dois, byte, bit); };
  };
  const std::string membro = " em QM510_12345678.2, byte ";
  const std::string coo = Coo(cupom.coo);
  const Caso casos[] = {
      {"a check digit made another", virado(noCupom + 13, 0), {coo},
       "CPF/CNPJ do consumidor '123.456.789-08' com digito verificador errado" + membro +
           std::to_string(noCupom + 13)},
      {"a digit of the number made another", virado(noCupom + 1, 1), {coo},
       "CPF/CNPJ do consumidor '103.456.789-09' com digito verificador errado" + membro +
           std::to_string(noCupom + 1)},
      {"a digit made a letter", virado(noCupom + 13, 6), {coo},
       "CPF/CNPJ do consumidor '123.456.789-0y' com um caractere fora do numero" + membro +
           std::to_string(noCupom + 13)},
      {"a digit lost", [&](const std::string& dois) { return std::string(dois).erase(noCupom + 5, 1); }, {coo},
       "CPF/CNPJ do consumidor '123.46.789-09' com 10 digitos" + membro + std::to_string(noCupom)},
  };
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = LinhasDosDocumentos();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(sa.um, c.dano(sa.dois)), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: registro 026 retirado: " + c.aviso), std::string::npos) << saida;
    SoElesRetirados(som, c.retirados);
  }
  // The same with a company's number.
  ASSERT_EQ(RodaMembros(sa.um, comCnpj), 0) << saida;
  const std::set<std::string> somCnpj = LinhasDosDocumentos();
  EXPECT_EQ(RodaMembros(sa.um, testkit::BitVirado(comCnpj, noCupom + 9, 0)), 2) << saida;
  EXPECT_NE(saida.find("ATENCAO: registro 026 retirado: CPF/CNPJ do consumidor '11222333010181' com digito "
                       "verificador errado" +
                       membro + std::to_string(noCupom + 9)),
            std::string::npos)
      << saida;
  SoElesRetirados(somCnpj, {coo});
}

TEST_F(QuadrelTextoDanificadoNoLugar, ANumberThePrinterWroteSoIsNoDamage) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const std::string cpf = "123.456.789-09";
  const size_t segundo = Texto(sa.dois, cpf, 1);
  ASSERT_NE(segundo, std::string::npos);
  const struct {
    const char* nome;
    std::string dois;
  } casos[] = {
      // The printer took numbers whose check digits fail, in every coupon.
      {"every consumer's number failing its check", TrocaTodos(sa.dois, cpf, "123.456.789-08")},
      {"a CNPJ of the test kit's, failing its check", TrocaTodos(sa.dois, cpf, "12345678000199")},
      // Two consumers, one number failing its check, none right a digit away.
      {"one number failing its check, none near it", std::string(sa.dois).replace(segundo, 14, "987.654.321-01")},
      {"a number with blanks after it", std::string(sa.dois).replace(segundo, 14, "12345678909   ")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(sa.um, c.dois), 0) << saida;
    EXPECT_EQ(saida.find("ATENCAO"), std::string::npos) << saida;
  }
}

// The sample shape (three days, five coupons a day, no printer data), marked and in the old
// unmarked layout.
TEST_F(QuadrelTextoDanificadoNoLugar, AnItemTextDamagedWhereTheCaptureRepeatsItCostsItsCoupon) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string membro = " em QM510_12345678.2, byte ";
  // COO 122's first item, and COO 104's second (the texts' order in the sample).
  const size_t codigo = Texto(dois, "7891000100103", 21), descricao = Texto(dois, "FEIJAO CARIOCA 1KG", 3);
  ASSERT_NE(codigo, std::string::npos);
  ASSERT_NE(descricao, std::string::npos);
  const auto virado = [](size_t byte, int bit) {
    return [=](const std::string& d) { return testkit::BitVirado(d, byte, bit); };
  };
  const Caso casos[] = {
      {"a digit of a valid bar code made another", virado(codigo + 8, 0), {"000122"},
       "codigo do item '7891000110103' com digito verificador que nao confere" + membro + std::to_string(codigo + 8)},
      {"its check digit made another", virado(codigo + 12, 1), {"000122"},
       "codigo do item '7891000100101' com digito verificador que nao confere" + membro + std::to_string(codigo + 12)},
      {"a letter of a description made a line feed", virado(descricao + 3, 6), {"000104"},
       "descricao do item 'FEI?AO CARIOCA 1KG' com o byte de controle 0x0A" + membro + std::to_string(descricao + 3)},
  };
  for (const bool marcado : {true, false}) {
    SCOPED_TRACE(marcado ? "marked" : "old layout");
    const std::string primeiro = marcado ? um : testkit::SemMarcas(um);
    // The old layout's own warning makes every run of it exit 2.
    ASSERT_EQ(RodaMembros(primeiro, dois), marcado ? 0 : 2) << saida;
    const std::set<std::string> som = LinhasDosDocumentos();
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      EXPECT_EQ(RodaMembros(primeiro, c.dano(dois)), 2) << saida;
      EXPECT_NE(saida.find("ATENCAO: registro 026 retirado: " + c.aviso), std::string::npos) << saida;
      SoElesRetirados(som, c.retirados);
    }
  }
}

}  // namespace

// Quadrel end to end: a printer-data record whose texts were read out of place (a text end lost,
// made or changed among them) or hold a control byte renames nothing. Its names are not taken: the documents read
// before it keep theirs, those after it take the ones in force, and the warning names the byte
// of the tape's texts where the damage lies. Every line written is one of the sound run's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelTextosDadosImpressora : public testkit::QuadrelE2EBase {};

// The range of the tape's texts the warning names: "byte N" or "dano entre os bytes A e B".
bool FaixaDoAviso(const std::string& saida, size_t& de, size_t& ate) {
  const std::string aviso = "registro 001 com textos danificados ou fora de lugar em QM510_12345678.2, ";
  const size_t i = saida.find(aviso);
  if (i == std::string::npos) return false;
  const std::string resto = saida.substr(i + aviso.size());
  if (resto.rfind("byte ", 0) == 0) {
    de = ate = std::strtoul(resto.c_str() + 5, nullptr, 10);
    return true;
  }
  const std::string entre = "dano entre os bytes ";
  if (resto.rfind(entre, 0) != 0) return false;
  char* fim = nullptr;
  de = std::strtoul(resto.c_str() + entre.size(), &fim, 10);
  ate = std::strtoul(fim + 3, nullptr, 10);  // past " e "
  return true;
}

TEST_F(QuadrelTextosDadosImpressora, TextsOutOfPlaceLeaveTheNamesInForceAndRenameNoDocument) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(2);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> som = testkit::LinhasDosDocumentos();
  ASSERT_EQ(testkit::Coos(som).count(113), 1u);
  const size_t dia1 = sa.Primeiro(1, 0).inicio2, dia2 = sa.Primeiro(1, 1).inicio2;
  // The day's texts: the shop's number, the currency before the first totalizer's name, and
  // the empty report names after the first one.
  const auto onde = [&sa](size_t registro, const std::string& texto) {
    const size_t i = sa.dois.find(texto, registro);
    EXPECT_NE(i, std::string::npos) << texto;
    return i;
  };
  const size_t loja2 = onde(dia2, "0001\xff") + 4, moeda2 = onde(dia2, "R$\xff") + 2,
               vazio2 = onde(dia2, "FECHAMENTO CAIXA\xff") + 17, cartao2 = onde(dia2, "CARTAO\xff") + 3,
               loja1 = onde(dia1, "0001\xff") + 3;
  enum class Dano { Perdido, Feito, Virado0, Virado6 };
  struct Caso {
    size_t byte;
    Dano dano;
    std::set<int> escritos;  // documents whose sound lines must all be written
  };
  // The first day's documents with lines of their own (a reversal and a cancellation have none).
  const std::set<int> antes = {101, 102, 103, 104, 105, 106, 107, 109, 110, 112, 113};
  std::set<int> doDia2 = antes;
  // Coupon 117 paid by the second mean (CARTAO), voucher 118 booked to the first totalizer
  // (RECARGA): both take the names in force after the damaged record.
  doDia2.insert({117, 118});
  for (const Caso& k : {Caso{loja2, Dano::Perdido, doDia2}, Caso{loja2, Dano::Virado6, doDia2},
                        Caso{loja2, Dano::Virado0, doDia2}, Caso{moeda2, Dano::Perdido, doDia2},
                        Caso{moeda2, Dano::Virado0, doDia2}, Caso{vazio2, Dano::Perdido, doDia2},
                        Caso{vazio2, Dano::Feito, doDia2},
                        // A control byte in a name, its texts in place: all the documents stand.
                        Caso{cartao2, Dano::Virado6, doDia2},
                        // The first day's record: the voucher 105 keeps its totalizer's name.
                        Caso{loja1, Dano::Feito, {101, 104, 105, 117, 118}}}) {
    SCOPED_TRACE("byte " + std::to_string(k.byte) + " damage " + std::to_string(static_cast<int>(k.dano)));
    std::string dois = sa.dois;
    switch (k.dano) {
      case Dano::Perdido: dois.erase(k.byte, 1); break;
      case Dano::Feito: dois.insert(k.byte, 1, '\xff'); break;
      case Dano::Virado0: dois = testkit::BitVirado(dois, k.byte, 0); break;
      case Dano::Virado6: dois = testkit::BitVirado(dois, k.byte, 6); break;
    }
    EXPECT_EQ(RodaMembros(sa.um, dois), 2) << saida;
    const std::set<std::string> escritas = testkit::LinhasDosDocumentos();
    const std::set<int> coos = testkit::CoosEscritos(som);
    for (const int coo : k.escritos) {
      EXPECT_EQ(coos.count(coo), 1u) << coo;
      char seis[8];
      std::snprintf(seis, sizeof seis, "%06d", coo);
      for (const std::string& l : som)
        if (testkit::CooDaLinha(l) == seis) {
          EXPECT_EQ(escritas.count(l), 1u) << l;
        }
    }
    size_t de = 0, ate = 0;
    EXPECT_TRUE(FaixaDoAviso(saida, de, ate)) << saida;
    EXPECT_LE(de, k.byte);
    EXPECT_GE(ate, k.byte);
  }
}

}  // namespace

namespace {

// A name the printer data restates, read otherwise than the statements before it (the header
// and the day before's printer data), where its texts stand in place. One against two is that
// record's damage: the name in force stays, and no document takes the misread one. One against
// one (the first day's record against the header, either of them damaged) ties: the name is left
// blank, never written as either, both copies are named, and the day after, whose record
// restates it, keeps its own.
class QuadrelNomesDosDadosImpressora : public testkit::QuadrelConjuntoCompletoBase {};

TEST_F(QuadrelNomesDosDadosImpressora, AMisreadNameIsOutvotedOrLeftBlankAndTold) {
  struct Caso {
    int dia;            // of the printer-data record damaged
    const char* nome;   // the name damaged, and how it reads
    size_t posicao;
    int bit;
    const char* lido;
    bool empate;
    bool cabecalho = false;  // the header's copy damaged, not the record's
  };
  const Caso casos[] = {
      {1, "CARTAO", 2, 4, "CABTAO", false},
      {1, "RECARGA", 2, 0, "REBARGA", false},
      {1, "RECARGA", 6, 4, "RECARGQ", false},
      {0, "RECARGA", 3, 4, "RECQRGA", true},
      {0, "CARTAO", 2, 4, "CABTAO", true},
      {0, "RECARGA", 5, 1, "RECAREA", true, true},
      {0, "CARTAO", 0, 1, "AARTAO", true, true},
  };
  for (const Caso& k : casos) {
    const size_t registro = c.Primeiro(1, k.dia).inicio2;
    const size_t nome = c.dois.find(std::string(k.nome) + "\xff", registro);
    ASSERT_LT(nome, c.Primeiro(1, k.dia).fim2) << k.nome;
    const size_t doCabecalho = c.dois.find(std::string(k.nome) + "\xff") + k.posicao;
    ASSERT_LT(doCabecalho, c.Primeiro(1, 0).inicio2) << k.nome;
    const size_t doRegistro = nome + k.posicao, byte = k.cabecalho ? doCabecalho : doRegistro;
    SCOPED_TRACE(std::string(k.lido) + " at byte " + std::to_string(byte));
    EXPECT_EQ(RodaMembros(c.um, testkit::BitVirado(c.dois, byte, k.bit)), 2) << saida;
    if (k.empate) {
      // Each copy where it stands.
      const std::string lidos[2] = {k.lido, k.nome};
      const std::string& noRegistro = lidos[k.cabecalho ? 1 : 0];
      const std::string& noCabecalho = lidos[k.cabecalho ? 0 : 1];
      EXPECT_NE(saida.find("'" + noRegistro + "' em QM510_12345678.2, byte " + std::to_string(doRegistro) +
                           ", onde a declaracao anterior diz '" + noCabecalho + "' em QM510_12345678.2, byte " +
                           std::to_string(doCabecalho) +
                           ": nada mostra qual das duas esta danificada, nome deixado em branco"),
                std::string::npos)
          << saida;
    } else {
      EXPECT_NE(saida.find(std::string(k.lido) + "' onde "), std::string::npos) << saida;
      EXPECT_NE(saida.find("' em QM510_12345678.2, byte " + std::to_string(byte) + ": fica o nome de antes"),
                std::string::npos)
          << saida;
    }
    const std::set<std::string> linhas = testkit::LinhasDosDocumentos();
    if (!k.empate) {
      EXPECT_EQ(linhas, som);
      continue;
    }
    EXPECT_EQ(testkit::Coos(linhas), testkit::Coos(som));
    for (const std::string& l : linhas) EXPECT_EQ(l.find(k.lido), std::string::npos) << l;
    for (const std::string& l : som) {
      if (l.rfind("QZ145678.BCA|", 0) == 0) EXPECT_EQ(linhas.count(l), 1u) << l;
    }
  }
}

}  // namespace

// Quadrel end to end on damaged captures: cancellations and payment reversals. A record that
// changes an earlier document reaches only the one the printer lets it reach; damage that
// leaves it misread or lost takes that document along, in the record files and the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;
using testkit::CooDaLinha;
using testkit::LinhasDosDocumentos;

std::string Coo6(int coo) {
  char t[8];
  std::snprintf(t, sizeof t, "%06d", coo % 1000000);
  return t;
}

class QuadrelCancelamentos : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  }

  // The COOs the listing's document headers show.
  static std::set<std::string> CoosDaListagem() {
    std::set<std::string> coos;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
      if (e.path().filename().string().rfind("MFD_001", 0) != 0) continue;
      const std::string texto = testkit::ReadFile(e.path().string());
      for (size_t i = texto.find("COO:"); i != std::string::npos; i = texto.find("COO:", i + 4))
        coos.insert(texto.substr(i + 4, 6));
    }
    return coos;
  }

  // A damaged run against the sound one: exit 2, every line written is a sound line, none of
  // the withdrawn documents is in the record files or the listing, and every sound line of
  // another document that the run could still read (below `ate`; with its day's reduction
  // read, in the day file too) is written.
  void ConfereRetirados(int saiu, const std::set<std::string>& referencia, const std::set<std::string>& retirados,
                        int ate = 1000000) {
    const bool dias = ate == 1000000;
    EXPECT_EQ(saiu, 2) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    for (const std::string& l : linhas) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
      EXPECT_EQ(retirados.count(CooDaLinha(l)), 0u) << "a withdrawn document written: " << l;
    }
    for (const std::string& l : referencia) {
      const std::string coo = CooDaLinha(l);
      if (!coo.empty() && retirados.count(coo) == 0 && std::atoi(coo.c_str()) < ate &&
          (dias || l.find('|') == std::string::npos)) {
        EXPECT_EQ(linhas.count(l), 1u) << "a sound document lost: " << l;
      }
    }
    const std::set<std::string> listados = CoosDaListagem();
    for (const std::string& coo : retirados) EXPECT_EQ(listados.count(coo), 0u) << "listed: COO " << coo;
  }

  // The last document of a type before the given one.
  const testkit::DocumentoCapturado& UltimoAntes(int tipo, const testkit::DocumentoCapturado& d) const {
    const testkit::DocumentoCapturado* achado = nullptr;
    for (const auto& o : sa.documentos)
      if (o.tipo == tipo && o.coo < d.coo) achado = &o;
    EXPECT_NE(achado, nullptr);
    return achado != nullptr ? *achado : d;
  }

  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
};

// A cancellation reaches only the last document of its kind (a coupon's the last coupon, a
// voucher's the last voucher, withdrawal or supply), a payment reversal only the last coupon.
// One whose target COO was misread (to a number never issued, to an earlier coupon, to the
// voucher after the coupon) neither changes that other document nor leaves the one it reached
// written unchanged: both go, with a warning naming the COO read; the rest is written.
TEST_F(QuadrelCancelamentos, ARecordNamingADocumentItCannotReachGoesWithTheOneItReached) {
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const auto& cancelaVoucher = sa.Primeiro(39);
  const auto& cancelaCupom = sa.Primeiro(29);
  const auto& estorno = sa.Primeiro(43);
  const auto& primeiroCupom = sa.Primeiro(26);
  // From the mark: mark and offset (7), type (3), time stamp (10), duration (7), then a
  // cancellation's GNF or CCF (6) before the COO it names, a reversal's COO at once.
  constexpr size_t kCooCancelado = 7 + 3 + 10 + 7 + 6, kCooEstornado = 7 + 3 + 10 + 7;
  struct Caso {
    const char* nome;
    const testkit::DocumentoCapturado& registro;
    size_t campo;
    const testkit::DocumentoCapturado& alcancado;  // the document it changed
    std::string lido;                              // the COO read instead
  };
  const auto& voucher = UltimoAntes(38, cancelaVoucher);
  const auto& cancelado = UltimoAntes(26, cancelaCupom);
  const auto& estornado = UltimoAntes(26, estorno);
  // One digit of the COO turned into 0: a number behind every document read.
  const auto semDigito = [](int coo) { return Coo6(coo).replace(3, 1, "0"); };
  const Caso casos[] = {
      {"a voucher's cancellation naming a COO never issued", cancelaVoucher, kCooCancelado, voucher,
       semDigito(voucher.coo)},
      {"a coupon's cancellation naming a COO never issued", cancelaCupom, kCooCancelado, cancelado,
       semDigito(cancelado.coo)},
      {"a coupon's cancellation naming an earlier coupon", cancelaCupom, kCooCancelado, cancelado,
       Coo6(primeiroCupom.coo)},
      {"a reversal naming the voucher after its coupon", estorno, kCooEstornado, estornado, Coo6(voucher.coo)},
      {"a reversal naming an earlier coupon", estorno, kCooEstornado, estornado, Coo6(primeiroCupom.coo)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_NE(c.lido, Coo6(c.alcancado.coo));
    std::string um = sa.um;
    ASSERT_EQ(um.substr(c.registro.inicio1 + c.campo, 6), Coo6(c.alcancado.coo));
    um.replace(c.registro.inicio1 + c.campo, 6, c.lido);
    ConfereRetirados(RodaMembros(um, sa.dois), referencia, {Coo6(c.registro.coo), Coo6(c.alcancado.coo)});
    // A reversal is weighed against the day's last coupon as it is read; a cancellation, by the database.
    const std::string aviso =
        &c.registro == &estorno
            ? "registro 043 retirado: COO " + Coo6(c.registro.coo) + " nomeia o COO " + c.lido
            : "Banco MFD " + std::to_string(c.registro.coo) + ": documento retirado: nomeia o COO " + c.lido;
    EXPECT_NE(saida.find(aviso), std::string::npos) << saida;
    EXPECT_NE(saida.find("Banco MFD " + std::to_string(c.alcancado.coo) + ": documento retirado"), std::string::npos)
        << saida;
  }
}

// A stream cut anywhere inside a cancellation, once its type is read, lost the cancellation:
// the document it cancels is withdrawn (as with a cut right before it), never written as not
// cancelled; so is the day's last coupon, whose reversal may be among the records lost.
TEST_F(QuadrelCancelamentos, ACutAnywhereInACancellationTakesTheDocumentItCancels) {
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  struct Caso {
    const char* nome;
    const testkit::DocumentoCapturado& cancelamento;
    int tipoCancelado;
  };
  const Caso casos[] = {
      {"a voucher's cancellation", sa.Primeiro(39), 38},
      {"a coupon's cancellation", sa.Primeiro(29), 26},
      {"the next day's voucher cancellation", sa.Primeiro(39, 1), 38},
  };
  for (const Caso& c : casos) {
    const auto& cancelado = UltimoAntes(c.tipoCancelado, c.cancelamento);
    const auto& cupom = UltimoAntes(26, c.cancelamento);
    // Just after its type, inside its fields, on its last byte.
    for (const size_t corte : {c.cancelamento.inicio1 + 7 + 3, c.cancelamento.inicio1 + 7 + 25, c.cancelamento.fim1 - 1}) {
      SCOPED_TRACE(std::string(c.nome) + ", .1 cut at " + std::to_string(corte));
      ConfereRetirados(RodaMembros(sa.um.substr(0, corte), sa.dois), referencia, {Coo6(cancelado.coo), Coo6(cupom.coo)},
                       c.cancelamento.coo);
      EXPECT_NE(saida.find("documento COO " + Coo6(cancelado.coo) + " retirado"), std::string::npos) << saida;
      EXPECT_NE(saida.find("captura cortada"), std::string::npos) << saida;
    }
  }
}

// The old layout: a voucher's cancellation whose type is read as a serial-number record names
// another printer, and is ignored as misread; the voucher right before it may have been
// cancelled by it, and goes from the record files and the listing both.
TEST_F(QuadrelCancelamentos, OnTheOldLayoutACancellationReadAsASerialRecordTakesItsVoucherAlong) {
  // The same records without their sync marks (the version mark included).
  std::string antigo;
  size_t tipoCancelamento = 0;
  const auto& cancelamento = sa.Primeiro(39, 1);
  for (size_t i = 0, m; i < sa.um.size(); i = m + 7) {
    m = std::min(sa.um.find("\x16\x16\x16", i), sa.um.size());
    antigo += sa.um.substr(i, m - i);
    if (m == cancelamento.inicio1) tipoCancelamento = antigo.size();
  }
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> referencia = LinhasDosDocumentos();
  ASSERT_EQ(antigo.substr(tipoCancelamento, 3), "039");
  antigo[tipoCancelamento + 1] = '1';
  const auto& voucher = UltimoAntes(38, cancelamento);
  ConfereRetirados(RodaMembros(antigo, sa.dois), referencia, {Coo6(voucher.coo), Coo6(UltimoAntes(26, cancelamento).coo)},
                   voucher.coo);
  EXPECT_NE(saida.find("Banco MFD " + std::to_string(voucher.coo) + ": documento retirado"), std::string::npos) << saida;
}

}  // namespace

/*
 * Builds a detail-tape capture set of several days, with the fiscal-memory image to match.
 * Montagem writes every day through one CaptureWriter and steps its COO, GNF, CCF, GRG and CRZ
 * counters as each document is issued. It calls Documento just before each record's bytes, so a
 * record starts at the streams' current size and the previous record ends at the same place.
 * Conclui closes the last record and builds the image from the earlier reductions plus one per
 * day; ConjuntoCompleto's lookups then search the recorded documents by type, day and COO.
 */
#include "testing/conjunto_completo.h"

#include <stdexcept>

#include "testing/capture_records_cupom.h"
#include "testing/capture_records_documentos.h"
#include "testing/capture_writer.h"
#include "testing/sample_images.h"

namespace testkit {
namespace {

constexpr uint32_t kDia = 86400;
constexpr uint32_t kInicio = 345283200;  // 10/12/2010 08:00:00
constexpr int kReducoesAntes = 4;

struct Contadores {
  // crz starts at kReducoesAntes, so the first day's reduction is CRZ 5, following the four
  // earlier reductions that Conclui puts in the image.
  int coo = 100, gnf = 10, ccf = 50, grg = 0, crz = kReducoesAntes;
};

CabecalhoCaptura Cabecalho(const Contadores& c, const std::string& versao) {
  CabecalhoCaptura h;
  h.versao = versao;
  h.operador = "CAIXA 1";
  h.razaoSocial = "MERCADO DE EXEMPLO LTDA";
  h.nomeFantasia = "MERCADO EXEMPLO";
  h.endereco = "RUA DAS PALMEIRAS, 120 - CENTRO";
  h.coo = c.coo;
  h.gnf = c.gnf;
  h.ccf = c.ccf;
  h.grg = c.grg;
  h.crz = c.crz;
  h.casasDecimais = "32";
  h.aliquotas[0] = "11800";
  h.aliquotas[1] = "10700";
  h.totalizadores[0] = "RECARGA";
  h.formasPagamento[0] = "CARTAO";
  h.relatorios[0] = "FECHAMENTO CAIXA";
  h.leituraIni = "00000101";
  return h;
}

ItemCaptura Item(int n) {
  ItemCaptura i;
  // Even n sells the first product at rate index 1, and odd n the second at index 2. The price is
  // 1250 + 100n, so Item(0) is 1250, Item(1) 1350 and Item(2) 1450.
  i.codigo = n % 2 == 0 ? "7891000100103" : "7891000200200";
  i.descricao = n % 2 == 0 ? "ARROZ TIPO 1 5KG" : "FEIJAO CARIOCA 1KG";
  i.aliquota = 1 + n % 2;
  i.preco = i.valor = 1250 + 100 * static_cast<uint64_t>(n);
  return i;
}

class Montagem {
 public:
  explicit Montagem(const std::string& versao) : versao_(versao) { w_.Cabecalho(Cabecalho(c_, versao_)); }

  // A record starts: where it lies, once the one before it is known to end here.
  void Documento(int tipo, int coo) {
    Fecha();
    // The end offsets stay 0 until the next Documento or Conclui calls Fecha.
    documentos_.push_back({tipo, coo, dia_, w_.TamanhoFluxo1(), w_.TamanhoFluxo2(), 0, 0});
  }

  void Dia(int d) {
    dia_ = d;
    const uint32_t t = kInicio + static_cast<uint32_t>(d) * kDia;
    // The printer-data record opens each day with COO 0, and no counter is stepped for it.
    Documento(1, 0);
    w_.DadosImpressora(Cabecalho(c_, versao_), t);

    Documento(57, ++c_.coo);
    ++c_.gnf;
    EscreveSangriaSuprimento(w_, 57, t + 60, 20, 10000);

    Documento(26, ++c_.coo);
    ++c_.ccf;
    {
      CupomCaptura cupom(w_);
      cupom.Abertura(t + 600, "123.456.789-09", "CLIENTE", "RUA A, 1");
      cupom.Item(Item(0));
      ItemCaptura com = Item(1);
      com.tipoAjuste = 1;
      com.ajuste = 100;
      com.valor -= 100;
      cupom.Item(com);
      // 1250 + (1350 - 100) gives 2500. The subtotal adjustment of 50 leaves 2450, paid as 1000 in
      // slot 1 and 2500 - 1050 = 1450 in slot 2.
      const uint64_t total = Item(0).valor + com.valor;
      cupom.Subtotal(total, 1, 50, total - 50);
      cupom.Pagamento(1, 1000);
      cupom.Pagamento(2, total - 1050, "CARTAO 1234");
      cupom.Fecha(35);
    }
    uint64_t total = 0;
    // This is the COO after the X reading, which is the next coupon's COO; the reversal later
    // names it.
    const int cupomB = c_.coo + 2;

    Documento(48, ++c_.coo);
    LeituraXCaptura x;
    x.carimbo = t + 900;
    GravaLeituraX(w_, x);

    Documento(26, ++c_.coo);
    ++c_.ccf;
    {
      CupomCaptura cupom(w_);
      cupom.Abertura(t + 1200);
      for (int i = 0; i < 3; ++i) cupom.Item(Item(i));
      // The third item (1450) is cancelled, leaving a total of 1250 + 1350 = 2600, which the
      // reversal also uses.
      cupom.CancelaItem(3, Item(2).valor, 0, 0);
      total = Item(0).valor + Item(1).valor;
      cupom.Subtotal(total, 0, 0, total);
      cupom.Pagamento(1, total);
      cupom.Fecha(40);
    }

    Documento(38, ++c_.coo);
    ++c_.gnf;
    // These are kept for the cancellation record, which names the voucher's own GNF and COO.
    const int voucher = c_.coo, gnfVoucher = c_.gnf;
    CNFAbre(w_, t + 1500);
    CNFItem(w_, 3, 2000);
    CNFSubtotal(w_, 2000, 0, 0, 2000);
    CNFPagamento(w_, 1, 2000, "RECARGA");
    CNFFecha(w_, 25);

    Documento(39, ++c_.coo);
    ++c_.gnf;
    CapturaCancelaCNF cancela;
    cancela.carimbo = t + 1600;
    cancela.duracao = 10;
    cancela.gnf = gnfVoucher;
    cancela.coo = voucher;
    cancela.valor = 2000;
    EscreveCancelaCNF(w_, cancela);

    Documento(41, ++c_.coo);
    ++c_.gnf;
    EscreveSangriaSuprimento(w_, 41, t + 30000, 15, 5000);

    Documento(43, ++c_.coo);
    ++c_.gnf;
    EscreveEstornoPagamento(w_, t + 30300, 12, cupomB, total, 1, 2, "ESTORNO");

    Documento(45, ++c_.coo);
    ++c_.gnf;
    ++c_.grg;
    RGAbre(w_, t + 31000, 2);
    RGTexto(w_, "CAIXA CONFERIDO SEM DIFERENCAS");
    RGFecha(w_, 10);

    int ultimoCupom = 0;
    uint64_t ultimoTotal = 0;
    for (int k = 0; k < 2; ++k) {
      Documento(26, ++c_.coo);
      ++c_.ccf;
      CupomCaptura cupom(w_);
      cupom.Abertura(t + 32000 + 300 * static_cast<uint32_t>(k));
      cupom.Item(Item(k));
      ultimoTotal = Item(k).valor;
      cupom.Subtotal(ultimoTotal, 0, 0, ultimoTotal);
      cupom.Pagamento(1, ultimoTotal + 50);
      cupom.Fecha(30);
      ultimoCupom = c_.coo;
      if (k == 0) {
        Documento(29, ++c_.coo);
        // Before version 01.05.00 the cancellation steps the CCF; from it, it states the CCF.
        if (versao_ < "010500") ++c_.ccf;
        // The cancellation names the first loop coupon, whose total is 1250.
        GravaCancelamentoCupom(w_, 29, t + 32100, 20, 0, c_.ccf, ultimoCupom, ultimoTotal, 0, 0);
      }
    }

    ReducaoZCaptura z;
    z.carimbo = t + 36000;
    z.movimento = t;
    z.coo = ++c_.coo;
    z.crz = ++c_.crz;
    z.gnf = c_.gnf;
    // This goes down by one each day: day 0 gives 1500 and day 1 gives 1499.
    z.restantes = 1500 - d;
    // Documento runs after COO and CRZ are stepped, so the reduction's record carries its own COO.
    Documento(2, z.coo);
    GravaReducaoZ(w_, z);

    ImageReduction r;
    r.when = ImageDateTimeOf(t + 36000);
    r.movement = ImageDateTimeOf(t);
    r.crz = z.crz;
    r.cro = 1;
    r.coo = z.coo;
    r.grossSale = 10000;
    r.rates[0] = ImageRate{18, 0, false, 10000};
    // The day's non-fiscal totalizers: the supply, the withdrawal, and the voucher cancelled.
    r.nonFiscal = 10000 + 5000 + 2000 - 2000;
    reducoes_.push_back(r);
  }

  ConjuntoCompleto Conclui() {
    Fecha();
    ConjuntoCompleto c;
    c.um = w_.fluxo1();
    c.dois = w_.fluxo2();
    c.documentos = documentos_;
    std::vector<ImageReduction> todas;
    for (int k = 1; k <= kReducoesAntes; ++k) {
      // k from 1 to 4 gives the days from four down to one before kInicio, with CRZ k and COO 25k.
      // The built days' reductions follow them in order.
      const uint32_t dia = kInicio - static_cast<uint32_t>(kReducoesAntes + 1 - k) * kDia;
      ImageReduction r;
      r.when = ImageDateTimeOf(dia + 36000);
      r.movement = ImageDateTimeOf(dia);
      r.crz = k;
      r.cro = 1;
      r.coo = 25 * k;
      r.grossSale = 10000;
      r.rates[0] = ImageRate{18, 0, false, 10000};
      todas.push_back(r);
    }
    todas.insert(todas.end(), reducoes_.begin(), reducoes_.end());
    Contadores inicial;
    // The image takes the header of fresh Contadores, which are the counters as the first day
    // starts.
    const FiscalImage imagem = SampleImageOfPrinter(Cabecalho(inicial, versao_), todas);
    c.quatro.assign(imagem.Bytes().begin(), imagem.Bytes().end());
    return c;
  }

 private:
  void Fecha() {
    // There is nothing to close before the first record.
    if (documentos_.empty()) return;
    documentos_.back().fim1 = w_.TamanhoFluxo1();
    documentos_.back().fim2 = w_.TamanhoFluxo2();
  }

  CaptureWriter w_;
  Contadores c_;
  std::string versao_;
  int dia_ = 0;
  std::vector<DocumentoCapturado> documentos_;
  std::vector<ImageReduction> reducoes_;
};

}  // namespace

const DocumentoCapturado& ConjuntoCompleto::Primeiro(int tipo, int dia) const {
  for (const auto& d : documentos)
    if (d.tipo == tipo && d.dia == dia) return d;
  throw std::out_of_range("no such document in the set");
}

int ConjuntoCompleto::CupomEstornado(const DocumentoCapturado& estorno, std::set<int>* depois) const {
  int alterado = 0;
  for (const auto& d : documentos) {
    if (d.tipo != 26 || d.dia != estorno.dia) continue;
    // Within a day, coupons come in rising COO order, so the last coupon below the reversal's COO
    // wins. The result is 0 when no coupon precedes it.
    if (d.coo < estorno.coo) alterado = d.coo;
    else if (depois != nullptr) depois->insert(d.coo);
  }
  return alterado;
}

ConjuntoCompleto MontaConjuntoCompleto(int dias, const std::string& versao) {
  Montagem m(versao);
  // Days are written in order from 0, and each continues the counters of the one before.
  for (int d = 0; d < dias; ++d) m.Dia(d);
  return m.Conclui();
}

}  // namespace testkit

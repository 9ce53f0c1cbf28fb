// Seed corpora of the capture fuzz targets, made by the test kit's writers.
#include "testing/capture_seeds.h"

#include "testing/capture_records_cupom.h"
#include "testing/capture_records_documentos.h"
#include "testing/capture_writer.h"
#include "testing/capture_writer_rz.h"
#include "testing/fuzz_inputs.h"
#include "testing/imagem_antiga.h"
#include "testing/pfd_encoder.h"
#include "testing/sample_images.h"

namespace testkit {
namespace {

namespace fz = fuzz;

// The base time for every seed. The documents are spaced from it in steps of 60 s or more, so
// their stamps rise in order.
constexpr uint64_t kCarimbo = 318238800;  // 31/01/2010 07:40:00

// ---- detail tape ----

CabecalhoCaptura Cabecalho() {
  // Counters and tables shared by the detail-tape seeds. Only the first slots of each table are
  // filled; the rest keep their defaults.
  CabecalhoCaptura c;
  // The documents below use COO values just above this 100, and GNF 51, one above the 50.
  c.coo = 100;
  c.gnf = 50;
  c.grg = 7;
  c.ccf = 30;
  c.crz = 4;
  c.aliquotas[0] = "11800";
  c.aliquotas[1] = "10700";
  c.totalizadores[0] = "RECARGA";
  c.relatorios[0] = "FECHAMENTO";
  c.formasPagamento[0] = "CARTAO";
  c.formasPagamento[1] = "CHEQUE";
  return c;
}

// A coupon with items, an item discount, an item cancellation, a subtotal surcharge, two payments
// and a message. The sums agree: 2190 + 1600 - 100 with the third item cancelled gives 3690, plus
// 10 gives 3700, and 2000 + 2000 is paid.
void Cupom(CaptureWriter& w, uint64_t t) {
  CupomCaptura c(w);
  c.Abertura(t, "11122233344", "CLIENTE", "RUA A, 1");
  ItemCaptura arroz;
  arroz.descricao = "ARROZ TIPO 1 5KG";
  // preco and valor are equal because quantidade keeps its default of 1000, one unit at three
  // decimals.
  arroz.preco = arroz.valor = 2190;
  c.Item(arroz);
  ItemCaptura feijao;
  feijao.descricao = "FEIJAO CARIOCA 1KG";
  feijao.aliquota = 2;
  // 2000 is two units at three decimals: 800 × 2 = 1600.
  feijao.quantidade = 2000;
  feijao.preco = 800;
  feijao.valor = 1600;
  c.Item(feijao);
  c.DescontoItem(2, 1, 100, 100);
  c.Item(arroz);
  // Cancels item 3, the repeated arroz, at its full value.
  c.CancelaItem(3, 2190, 0, 0);
  // Kind 3 is a surcharge by value: 3690 + 10 = 3700.
  c.Subtotal(3690, 3, 10, 3700);
  c.Pagamento(2, 2000, "CARTAO 1234");
  c.Pagamento(1, 2000);
  c.Fecha(40, 3700, "", "", "", "VOLTE SEMPRE");
}

// A non-fiscal voucher, then the one-call records that follow it, each 60 s after the one before.
void Comprovantes(CaptureWriter& w, uint64_t t) {
  CNFAbre(w, t, "11122233344", "CLIENTE", "AV C, 3");
  CNFItem(w, 3, 5000);
  // The second item is 2000 with a discount of 500 by value (kind 1).
  CNFItem(w, 3, 2000, 1, 500);
  // Cancels item 2 at 1500, its value after the discount.
  CNFCancelaItem(w, 2, 1500);
  // 5000 is left after the cancellation; less a 500 discount, that gives the 4500 paid below.
  CNFSubtotal(w, 5000, 1, 500, 4500);
  CNFPagamento(w, 2, 2500, "CARTAO 1234");
  CNFPagamento(w, 1, 2000);
  CNFFecha(w, 40, "VOLTE SEMPRE");
  // Cancels the voucher just closed, with GNF and COO one above the header's counters and the same
  // 4500.
  CapturaCancelaCNF canc;
  canc.carimbo = t + 60;
  canc.duracao = 7;
  canc.gnf = 51;
  canc.coo = 101;
  canc.valor = 4500;
  EscreveCancelaCNF(w, canc);
  // 41 is a withdrawal and 57 a supply; neither type carries a return stamp.
  EscreveSangriaSuprimento(w, 41, t + 120, 6, 5000);
  EscreveSangriaSuprimento(w, 57, t + 180, 6, 10000);
  // Moves 2500 from means 1 to means 3 on COO 101.
  EscreveEstornoPagamento(w, t + 240, 8, 101, 2500, 1, 3);
  RGAbre(w, t + 300, 2);
  RGTexto(w, "CONFERENCIA DE CAIXA");
  RGFecha(w, 12);
}

// The coupon first, then a voucher linked to it and the reversal of that voucher.
void CreditoDebito(CaptureWriter& w, uint64_t t) {
  Cupom(w, t);
  CapturaCCD ccd;
  ccd.carimbo = t + 60;
  ccd.cooVinculado = 101;
  ccd.compra = ccd.pagamento = 2000;
  ccd.textos = {"VIA DO CLIENTE", "APROVADO 123456"};
  ccd.duracao = 20;
  EscreveCCD(w, ccd);
  CapturaEstornoCCD estorno;
  estorno.carimbo = t + 120;
  estorno.cooEstornado = 102;
  estorno.valor = 2000;
  estorno.duracao = 15;
  EscreveEstornoCCD(w, estorno);
}

// Ticket record 62 with the default trip and one tariff line. The subtotal equals that line, 5000
// is paid and the ticket closes at 4500.
void Bilhete(CaptureWriter& w, uint64_t t) {
  CupomCaptura c(w, 62);
  c.AberturaBilhete(t, CupomCaptura::Viagem{});
  c.ItemBilhete(2, "TARIFA", 1, 45000, 0, 0, 4500);  // 45,000: the header gives prices three decimals
  c.Subtotal(4500, 0, 0, 4500);
  c.Pagamento(1, 5000);
  c.Fecha(30, 4500);
}

// One day in order: an X reading, a coupon, its additional coupon and its cancellation, then a
// reduction. The fechamento stamp t + 100 falls between the coupon's opening and the additional
// coupon.
void Dia(CaptureWriter& w, uint64_t t) {
  LeituraXCaptura x;
  x.carimbo = t;
  GravaLeituraX(w, x);
  Cupom(w, t + 60);
  GravaCupomAdicional(w, t + 120, 31, 102, 3700);
  GravaCancelamentoCupom(w, 29, t + 180, 10, t + 100, 31, 102, 3700, 0, 0);
  ReducaoZCaptura z;
  // One hour after the X reading, with the movement date set to the day's start t.
  z.carimbo = t + 3600;
  z.movimento = t;
  z.coo = 104;  // the X reading, the coupon, its cancellation and the reduction
  // One above the header's crz of 4.
  z.crz = 5;
  GravaReducaoZ(w, z);
}

// A capture set with the header; `split` asks for the listing in parts.
void SementeMFD(Seeds& s, const std::string& nome, void (*documentos)(CaptureWriter&, uint64_t),
                bool split = false, bool marcado = true) {
  // This writer gets no folder. Its two streams go straight into one fuzz input, with 1 as the
  // first argument for a split listing and 0 otherwise.
  CaptureWriter w(marcado);
  w.Cabecalho(Cabecalho());
  documentos(w, kCarimbo);
  s.emplace_back(nome, fz::EncodeCapture(split ? 1 : 0, w.fluxo1(), w.fluxo2()));
}

// Six seeds; the last replays the coupon in the old layout by passing marcado false.
void SementesMFD(Seeds& s) {
  SementeMFD(s, "cupom", Cupom);
  SementeMFD(s, "comprovantes", Comprovantes);
  SementeMFD(s, "credito_debito", CreditoDebito, true);
  SementeMFD(s, "bilhete", Bilhete);
  SementeMFD(s, "reducao_z", Dia, true);
  SementeMFD(s, "leiaute_antigo", Cupom, false, false);
}

// ---- Z report ----

CabecalhoRZ CabecalhoDoRZ() {
  // The Z-report header: small counters, one payment means, and the decimals and printer fields as
  // strings.
  CabecalhoRZ c;
  c.coo = 10;
  c.gnf = 4;
  c.ccf = 7;
  c.casasDecimais = "32";
  c.campoImpressora = "010210";
  c.formasPagamento[0] = "CARTAO";
  return c;
}

// Each Z-report scenario gives two seeds: the two raw streams, and the same streams as coded
// blocks.
void SementeRZ(Seeds& s, const std::string& nome, void (*documentos)(CaptureWriterRZ&, uint32_t)) {
  CaptureWriterRZ w;
  w.Cabecalho(CabecalhoDoRZ());
  documentos(w, static_cast<uint32_t>(kCarimbo));
  const std::string& f1 = w.Fluxos().fluxo1();
  const std::string& f2 = w.Fluxos().fluxo2();
  s.emplace_back(nome, fz::EncodeCapture(0, f1, f2));
  // The same report as the scanner reads it: coded blocks in 900-byte frames.
  namespace enc = pfd;
  // Stream 1 is coded before stream 2, and both are framed together behind one leading byte.
  s.emplace_back(nome + "_quadros",
                 std::string(1, '\x01') + enc::Frames(enc::EncodeStream(1, 0xF8, f1, 3000) + enc::EncodeStream(2, 0x02, f2, 3000)));
}

// 250 × 2.000 = 500. A surcharge of 50 on item 1 and a partial cancellation of 1.000 at 250 leave
// 300. The coupon is paid with 1000, closes at 300, and is followed by a reduction with counter
// 41.
void CupomRZ(CaptureWriterRZ& w, uint32_t t) {
  w.Cupom(26);
  w.Abertura(t, "123.456.789-09", "JOAO DA SILVA", "RUA A, 1");
  CaptureWriterRZ::Venda v;
  v.unidade = "KG";
  v.preco = 250;
  v.quantidade = 2000;
  v.total = 500;
  w.VendaItem(2, v);
  w.AcrescimoItem(1, '1', 50, 50);
  w.CancelaParcial(1, 1000, 250);
  w.Totalizacao(300, '0', 0, 300);
  w.Pagamento(1, 1000);
  w.Fechamento(95, 300, "", "", "", "VOLTE SEMPRE");
  w.ReducaoZComCRZ(t + 600, 41);
}

// One record of each kind at 60 s steps, ending with a reduction at t + 600.
void ComprovantesRZ(CaptureWriterRZ& w, uint32_t t) {
  w.Voucher(31, t, 2);
  w.EstornoVoucher(t + 60);
  w.Documento(41, t + 120);
  w.Documento(57, t + 180);
  w.RelatorioGerencial(t + 240, 1);
  w.LeituraX(48, t + 300);
  w.ReducaoZ(t + 600);
}

void SementesRZ(Seeds& s) {
  SementeRZ(s, "cupom_reducao", CupomRZ);
  SementeRZ(s, "comprovantes_reducao", ComprovantesRZ);
}

// ---- fiscal-memory images ----

std::string Bytes(const FiscalImage& img) {
  // Copies the image's bytes into a string, the form the fuzz encoder takes.
  return std::string(img.Bytes().begin(), img.Bytes().end());
}

// One user and one software version, one reduction whose single rate carries the whole gross sale
// of 10000, and a restart after it.
FiscalImage Imagem305() {
  FiscalImage image(kReduction305);
  image.SetHeader("KESTRO", "QM720", "ECF-IF ", "QM072000000000000001 ");
  ImageUser u;
  u.cnpj = "11.222.333/0001-81";
  u.registered = {1, 1, 2008};
  image.AddUser(u);
  image.AddSoftwareVersion("010400", {1, 1, 2008});
  ImageReduction r;
  r.when = {5, 1, 2008, 22};
  r.movement = {4, 1, 2008};
  r.crz = 1;
  r.coo = 10;
  r.grossSale = 10000;
  r.rates[0] = ImageRate{18, 0, false, 10000};
  image.AddReduction(r);
  image.AddRestart({6, 1, 2008, 8}, 1, 2, false);
  return image;
}

// Reductions before and after the owner's registration, with cancellations, IOF and a
// service rate, and the events of every kind between them.
Qm190Image ImagemQM190() {
  // Three reductions with gross 50000, 100000 and 150000. CRO is 2 from the second reduction on.
  // One event follows the first reduction, and two more come after all three.
  Qm190Image img;
  img.AddSerial("87654321");
  img.AddVersion("0101");
  img.AddVersion("0102");
  img.AddUser("CNPJ 98.765.432/0001-10 IE 987.654.321.000", "MERCADO DO FUZZ");
  for (int crz = 1; crz <= 3; ++crz) {
    Qm190Reduction r;
    r.when = {10 + crz, 3, 2006, 20, crz, 0};
    r.crz = crz;
    r.cro = crz > 1 ? 2 : 1;
    r.gross = 50000u * static_cast<unsigned>(crz);
    r.i = 1000;
    r.n = 2000;
    r.cancel = 300;
    r.iof = 7;
    r.rates = {{18, 0, false, 40000}, {12, 50, false, 5000}, {3, 0, true, 2000}};
    img.AddReduction(r);
    if (crz == 1) img.AddEvent(0xB0, {11, 3, 2006, 21, 0, 0}, 1, 2);
  }
  img.AddEvent(0xC0, {14, 3, 2006, 8, 0, 0}, 3, 2);
  img.AddEvent(0xD0, {14, 3, 2006, 8, 5, 0}, 3, 2);
  return img;
}

// One reduction split into an owner block and a provider block; their 10000 and 5000 add up to the
// gross of 15000.
Qm270tImage ImagemQM270T() {
  Qm270tImage img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser({"CNPJ 12.345.678/0001-90 IE 123.456.789.110", "LOJA DONA"},
              {{"CNPJ 22.222.222/0001-22 IE 222.222.222.222", "PRESTADOR UM"}});
  img.AddEvent(0xB0, {1, 2, 2005, 8, 0, 0}, 0, 1);
  img.AddEvent(0xB1, {1, 2, 2005, 8, 10, 0}, 0, 1);
  Qm270tReduction r;
  r.when = {2, 2, 2005, 18, 0, 0};
  r.crz = 1;
  r.cro = 1;
  r.gross = 15000;
  Qm270tBlock dono;
  dono.f = 10000;
  dono.rates[0] = OldRate{17, 0, false, 10000};
  Qm270tBlock um;
  um.i = 5000;
  um.rates[1] = OldRate{5, 0, true, 5000};
  r.blocks = {dono, um};
  img.AddReduction(r);
  return img;
}

// A single reduction with one group, followed by an event that carries a version string.
Qm830Image ImagemQM830() {
  Qm830Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser("CNPJ 12345678000190 IE 123456789110", "LOJA OITO");
  img.AddEvent(0xB0, {2, 2, 2005, 10, 0, 0}, 0, 1);
  Qm830Reduction r;
  r.when = {3, 2, 2005, 18, 30, 0};
  r.crz = 1;
  r.cro = 1;
  r.gross = 123456;
  Qm830Group g;
  g.label1 = 'A';
  g.label2 = 'B';
  g.rate1 = std::array<uint8_t, 2>{0x17, 0x50};
  g.f = 1000;
  g.total1 = 5000;
  g.discount = 200;
  r.groups = {g};
  img.AddReduction(r);
  img.AddEvent(0xE0, {4, 2, 2005, 8, 0, 0}, 1, 1, "0103");
  return img;
}

// A second owner registered after reductions of the first; ISSQN rates, discounts and
// cancellations of both kinds, and a reduction without sales.
Qm4400Image ImagemQM4400() {
  // Reduction 2 is flagged zeroGross and is followed by a restart with the same stamp as the
  // second owner's registration. CRO moves to 2 at reduction 3.
  Qm4400Image img;
  img.AddSerial("4400FUZZ");
  img.AddVersion("0201", {5, 1, 2007, 7, 0, 0});
  img.AddUser({5, 1, 2007, 7, 0, 0}, 1, "CNPJ 98.765.432/0001-10 IE 987.654.321.000", "PRIMEIRO DONO");
  img.AddUser({5, 2, 2007, 7, 0, 0}, 2, "CNPJ 11.222.333/0001-81 IE 111.222.333.444", "SEGUNDO DONO", 2);
  for (int crz = 1; crz <= 3; ++crz) {
    Qm4400Reduction r;
    r.when = {6 + crz, 1, 2007, 19, 0, 0};
    r.crz = crz;
    r.cro = crz < 3 ? 1 : 2;
    r.gross = 80000u * static_cast<unsigned>(crz);
    r.ds = 150;
    r.cant = 90;
    r.cans = 40;
    r.as = 25;
    r.n = 1200;
    r.rates[1] = Qm4400Rate{18, 0, 60000};
    r.rates[4] = Qm4400Rate{105, 0, 9000};
    r.zeroGross = crz == 2;
    img.AddReduction(r);
    if (crz == 2) img.AddRestart({5, 2, 2007, 7, 0, 0}, 2, 2);
  }
  return img;
}

// Images are paired with kind constants, some raised by one or two kReaders. The first sample's
// bytes feed three seeds and the 305 image's bytes feed two.
void SementesImagem(Seeds& s) {
  const std::string qm510 = Bytes(SampleImageThreeUsers());
  s.emplace_back("qm510", fz::EncodeImage(fz::kQM510, qm510));
  s.emplace_back("qm510_selecao", fz::EncodeImage(fz::kQM510 + fz::kReaders, Bytes(SampleImageForSelection())));
  s.emplace_back("qm3310t", fz::EncodeImage(fz::kQM3310T, qm510));
  s.emplace_back("qm720_l", fz::EncodeImage(fz::kQM720L + 2 * fz::kReaders, qm510));
  const std::string qm720 = Bytes(Imagem305());
  s.emplace_back("qm720_h", fz::EncodeImage(fz::kQM720H, qm720));
  s.emplace_back("briv", fz::EncodeImage(fz::kBriv1 + fz::kReaders, qm720));
  const std::string qm190 = ImagemQM190().bytes();
  s.emplace_back("qm190", fz::EncodeImage(fz::kQM190, qm190));
  s.emplace_back("qm270r", fz::EncodeImage(fz::kQM270R + fz::kReaders, qm190));
  s.emplace_back("qm270t", fz::EncodeImage(fz::kQM270T, ImagemQM270T().bytes()));
  s.emplace_back("qm830", fz::EncodeImage(fz::kQM830, ImagemQM830().bytes()));
  s.emplace_back("qm4400", fz::EncodeImage(fz::kQM4400 + 2 * fz::kReaders, ImagemQM4400().bytes()));
}

}  // namespace

// Builds a fresh corpus on each call.
Seeds DetailTapeSeeds() {
  Seeds s;
  SementesMFD(s);
  return s;
}

Seeds ZReportSeeds() {
  Seeds s;
  SementesRZ(s);
  return s;
}

Seeds ImageSeeds() {
  Seeds s;
  SementesImagem(s);
  return s;
}

}  // namespace testkit

/*
 * Builds a sample of a new-generation printer day by day: each day is written into the capture
 * memory as a state mark, an optional X reading, coupons, a withdrawal, a managerial report and,
 * when reduced, a Z reduction. The sample carries the last COO and CRZ between days, and each
 * reduced day also appends a fiscal reduction and rebuilds the fiscal image from all reductions so
 * far. BuildNewGenSample sets the header and memory registration before any day is added.
 */
#include "testing/newgen_sample.h"

#include "testing/capture_records_cupom.h"
#include "testing/capture_records_documentos.h"
#include "testing/sample_images.h"

namespace testkit {
namespace {

constexpr uint32_t kDia = 86400;

ImageDateTime DateOf(uint32_t seconds2000) {
  // Days since 2000 into a calendar date (the sample stays within 2010 and 2011).
  static constexpr int kMes[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Whole days first; the remainder seconds give the time below. Example: 366 days (86400*366 s)
  // pass the leap year 2000 and leave day 0 of 2001, giving 1 January 2001 00:00:00.
  uint32_t days = seconds2000 / kDia;
  int year = 2000;
  for (;;) {
    // Every fourth year is leap here, which holds for all years from 2000 to 2099.
    const bool leap = year % 4 == 0;
    const uint32_t inYear = leap ? 366 : 365;
    if (days < inYear) break;
    days -= inYear;
    ++year;
  }
  int month = 0;
  for (;; ++month) {
    const uint32_t inMonth = static_cast<uint32_t>(kMes[month] + (month == 1 && year % 4 == 0 ? 1 : 0));
    if (days < inMonth) break;
    days -= inMonth;
  }
  ImageDateTime d;
  d.day = static_cast<int>(days) + 1;
  d.month = month + 1;
  d.year = year;
  const uint32_t s = seconds2000 % kDia;
  d.hour = static_cast<int>(s / 3600);
  d.minute = static_cast<int>(s / 60 % 60);
  d.second = static_cast<int>(s % 60);
  return d;
}

void Coupon(CaptureWriter& w, uint32_t when, int items, int seed) {
  CupomCaptura c(w);
  c.Abertura(when);
  uint64_t total = 0;
  for (int i = 0; i < items; ++i) {
    ItemCaptura item;
    // Name, code and price all cycle on seed+i, so different seeds give different but repeatable
    // coupons.
    item.descricao = NewGenItemNames()[static_cast<size_t>(seed + i) % NewGenItemNames().size()];
    item.codigo = "78910001" + std::to_string(10000 + (seed + i) % 90000);
    item.aliquota = 1 + i % 2;
    // Price in cents from 250 to 850 in steps of 100, e.g. (seed+i)%7 == 3 gives 550.
    item.preco = 250 + 100 * static_cast<uint64_t>((seed + i) % 7);
    item.valor = item.preco;
    total += item.valor;
    c.Item(item);
  }
  c.Subtotal(total, 0, 0, total);
  // Paid 50 more than the total, so the coupon carries change.
  c.Pagamento(1, total + 50);
  c.Fecha(35);
}

}  // namespace

const std::vector<std::string>& NewGenItemNames() {
  static const std::vector<std::string> names = {"ARROZ TIPO 1 5KG", "FEIJAO CARIOCA 1KG", "CAFE TORRADO 500G",
                                                 "ACUCAR CRISTAL 2KG", "OLEO DE SOJA 900ML"};
  return names;
}

void AddNewGenDay(NewGenSample& s, int coupons, Payload payload, bool reduced, bool opensWithX) {
  const int n = static_cast<int>(s.days.size());
  NewGenDay day;
  day.start = kNewGenFirstDay + static_cast<uint32_t>(n) * kDia;
  // The CRZ grows with the day's index, not with the reductions made, so an unreduced day still
  // uses up a CRZ number.
  day.crz = s.lastCrz + n + 1;
  CabecalhoCaptura h = s.header;
  h.coo = s.lastCoo;
  h.crz = day.crz - 1;
  // The mark is taken before AddState, so stateAddress points at the start of this day's state.
  day.stateAddress = s.memory.FillMark();
  s.memory.AddState(h, day.start);
  // After 999999 the printer's COO starts again at 1.
  const auto next = [](int c) { return c % 999999 + 1; };
  int coo = s.lastCoo;
  // Example: lastCoo 999999 gives firstCoo 1.
  day.firstCoo = next(coo);
  if (opensWithX) {
    coo = next(coo);
    LeituraXCaptura x;
    x.carimbo = day.start + 60;
    x.restantes = 1500 - n;
    s.memory.AddDocument(48, [&](CaptureWriter& w) { GravaLeituraX(w, x); }, payload);
  }
  for (int i = 0; i < coupons; ++i) {
    coo = next(coo);
    s.memory.AddDocument(26, [&](CaptureWriter& w) { Coupon(w, day.start + 600 + 120 * static_cast<uint32_t>(i), 1 + i % 4, coo); },
                         payload);
  }
  coo = next(coo);
  s.memory.AddDocument(41, [&](CaptureWriter& w) { EscreveSangriaSuprimento(w, 41, day.start + 30000, 15, 5000); },
                       payload);
  coo = next(coo);
  s.memory.AddDocument(45, [&](CaptureWriter& w) {
    RGAbre(w, day.start + 31000, 2);
    RGTexto(w, "CAIXA CONFERIDO SEM DIFERENCAS");
    RGFecha(w, 10);
  }, payload);
  // An unreduced day keeps the previous image and adds no reduction.
  if (!reduced) {
    s.lastCoo = coo;
    s.config.counter026 = static_cast<uint32_t>(coo);
    s.days.push_back(day);
    return;
  }
  ReducaoZCaptura z;
  z.carimbo = day.start + 36000;
  z.movimento = day.start;
  z.coo = coo = next(coo);
  z.crz = day.crz;
  z.restantes = 1500 - n;
  s.memory.AddDocument(2, [&](CaptureWriter& w) { GravaReducaoZ(w, z); }, payload);
  day.rzCoo = coo;
  s.lastCoo = coo;
  s.config.counter026 = static_cast<uint32_t>(coo);

  ImageReduction r;
  r.when = DateOf(day.start + 36000);
  r.movement = DateOf(day.start);
  r.crz = day.crz;
  r.cro = 1;
  r.coo = coo;
  r.grossSale = 100000;
  r.nonFiscal = 5000;  // the day's withdrawal
  s.reductions.push_back(r);
  // The image is rebuilt from every reduction, not patched with the new one.
  s.image = SampleImageOfPrinter(s.header, s.reductions);
  s.days.push_back(day);
}

NewGenSample BuildNewGenSample(int days, int couponsPerDay, Payload payload) {
  NewGenSample s;
  s.header.operador = "CAIXA 1";
  s.header.razaoSocial = "MERCADO DE EXEMPLO LTDA";
  s.header.nomeFantasia = "MERCADO EXEMPLO";
  s.header.endereco = "RUA DAS PALMEIRAS, 120 - CENTRO";
  s.header.numeroSerie = s.config.ecfSerial;
  s.header.numeroSerieMFD = "MFD05100000000001234";
  s.header.versao = s.config.sbVersion;
  s.header.casasDecimais = "32";
  s.header.aliquotas[0] = "11800";
  s.header.aliquotas[1] = "10700";
  s.header.formasPagamento[0] = "CARTAO";
  s.header.relatorios[0] = "FECHAMENTO CAIXA";
  s.memory.SetSerial(s.header.numeroSerieMFD);
  s.memory.Register(s.config.ecfSerial, "QM510  ");
  s.memory.AddStart();

  // A sample with no days still has an image, built from no reductions.
  s.image = SampleImageOfPrinter(s.header, s.reductions);
  for (int d = 0; d < days; ++d) AddNewGenDay(s, couponsPerDay, payload);
  return s;
}

NewGenSample BuildNewGenSampleAfter(int lastCoo, int lastCrz, const std::vector<int>& couponsPerDay) {
  // The counters are overridden before any day is added, so the first day continues from lastCoo
  // and lastCrz.
  NewGenSample s = BuildNewGenSample(0, 0);
  s.lastCoo = lastCoo;
  s.lastCrz = lastCrz;
  for (const int coupons : couponsPerDay) AddNewGenDay(s, coupons);
  return s;
}

}  // namespace testkit

// Writes a sample capture set "<name>.1" to "<name>.4" into a folder: the two detail-tape
// streams of one or more days of sales (coupons, a supply, a withdrawal, a management
// report and the day's Z reduction), a clean 52-byte status member and the fiscal-memory
// image of the same printer, whose reductions are the earlier days' and the streams' own
// (CRZ, COO, gross sale, rate totals). Many days make the large captures of the benchmarks.
// A set named after an eight-digit serial (QM510_87654321) is that printer's: its streams
// and image carry the serial, so two sets never decode to the same printer's records.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/capture_records_cupom.h"
#include "testing/capture_records_documentos.h"
#include "testing/capture_writer.h"
#include "testing/files.h"
#include "testing/sample_images.h"

namespace {

constexpr uint32_t kDia = 86400;
// 10/12/2010 08:00:00 in seconds since 01/01/2000.
constexpr uint32_t kInicio = 345283200;
constexpr int kReducoesAntes = 4;   // of the days before the reading
constexpr int kMaximoReducoes = 2031;
constexpr uint64_t kSuprimento = 10000, kSangria = 5000;

testkit::CabecalhoCaptura Cabecalho(const std::string& nome) {
  testkit::CabecalhoCaptura c;
  const size_t sep = nome.rfind('_');
  const std::string serie = sep == std::string::npos ? std::string() : nome.substr(sep + 1);
  if (serie.size() == 8 && serie.find_first_not_of("0123456789") == std::string::npos)
    c.numeroSerie = c.numeroSerie.substr(0, c.numeroSerie.size() - 8) + serie;
  c.operador = "CAIXA 1";
  c.razaoSocial = "MERCADO DE EXEMPLO LTDA";
  c.nomeFantasia = "MERCADO EXEMPLO";
  c.endereco = "RUA DAS PALMEIRAS, 120 - CENTRO";
  c.coo = 25 * kReducoesAntes;
  c.gnf = 10;
  c.ccf = 50;
  c.crz = kReducoesAntes;
  c.casasDecimais = "32";  // quantities with 3 decimals, unit prices with 2
  c.aliquotas[0] = "11800";
  c.aliquotas[1] = "10700";
  c.formasPagamento[0] = "CARTAO";
  c.relatorios[0] = "FECHAMENTO CAIXA";
  // The reading starts with the first document after the last reduction before it.
  char leitura[16];
  std::snprintf(leitura, sizeof leitura, "%08d", c.coo + 1);
  c.leituraIni = leitura;
  return c;
}

testkit::ImageReduction Reducao(uint32_t inicioDoDia, uint32_t carimbo, int crz, int coo) {
  testkit::ImageReduction r;
  r.when = testkit::ImageDateTimeOf(carimbo);
  r.movement = testkit::ImageDateTimeOf(inicioDoDia);
  r.crz = crz;
  r.cro = 1;
  r.coo = coo;
  r.rates[0] = testkit::ImageRate{18, 0, false, 0};
  r.rates[1] = testkit::ImageRate{7, 0, false, 0};
  return r;
}

// A coupon; its items' totals go to the reduction's rates and gross sale.
void Cupom(testkit::CaptureWriter& w, uint32_t carimbo, int itens, testkit::ImageReduction& z) {
  testkit::CupomCaptura c(w);
  c.Abertura(carimbo);
  uint64_t total = 0;
  for (int i = 0; i < itens; ++i) {
    testkit::ItemCaptura item;
    item.descricao = i % 2 == 0 ? "ARROZ TIPO 1 5KG" : "FEIJAO CARIOCA 1KG";
    item.codigo = i % 2 == 0 ? "7891000100103" : "7891000200200";
    item.aliquota = 1 + i % 2;
    item.preco = 1250 + 100 * static_cast<uint64_t>(i % 3);
    item.quantidade = 1000;
    item.valor = item.preco;
    total += item.valor;
    z.rates[static_cast<size_t>(i % 2)]->total += item.valor;
    c.Item(item);
  }
  c.Subtotal(total, 0, 0, total);
  c.Pagamento(1, total + 100);
  c.Fecha(40);
  z.grossSale += total;
}

testkit::ImageReduction Dia(testkit::CaptureWriter& w, int dia, int cupons, int& coo, int& gnf, int crz,
                            uint64_t& gt) {
  const uint32_t inicio = kInicio + static_cast<uint32_t>(dia) * kDia;
  testkit::ReducaoZCaptura z;
  z.carimbo = inicio + 36000;
  z.movimento = inicio;
  z.crz = crz;
  testkit::ImageReduction r = Reducao(inicio, static_cast<uint32_t>(z.carimbo), crz, 0);
  w.CarimboComDono(inicio);
  w.Suprimento(inicio + 60, 20, kSuprimento);
  ++coo;
  for (int i = 0; i < cupons; ++i) {
    Cupom(w, inicio + 600 + static_cast<uint32_t>(i) * 120, 2 + i % 4, r);
    ++coo;
  }
  testkit::EscreveSangriaSuprimento(w, 41, inicio + 30000, 15, kSangria);
  ++coo;
  testkit::RGAbre(w, inicio + 31000, 2);
  testkit::RGTexto(w, "CAIXA CONFERIDO SEM DIFERENCAS");
  testkit::RGFecha(w, 10);
  ++coo;
  z.coo = ++coo;
  gnf += 3;  // the supply, the withdrawal and the report
  z.gnf = gnf;
  z.restantes = 1500 - dia;
  gt += r.grossSale;
  char texto[24];
  std::snprintf(texto, sizeof texto, "%018llu", static_cast<unsigned long long>(gt));
  z.gt = texto;
  testkit::GravaReducaoZ(w, z);
  r.coo = z.coo;
  r.nonFiscal = kSuprimento + kSangria;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s <folder> <set name> [days [coupons per day]]\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path pasta = argv[1];
  const std::string nome = argv[2];
  const int dias = argc > 3 ? std::atoi(argv[3]) : 1;
  const int cupons = argc > 4 ? std::atoi(argv[4]) : 3;
  if (dias < 1 || cupons < 0) {
    std::fprintf(stderr, "days must be at least 1 and coupons not negative\n");
    return 2;
  }
  if (dias > kMaximoReducoes - kReducoesAntes) {
    std::fprintf(stderr, "the fiscal memory holds the reductions of at most %d days\n",
                 kMaximoReducoes - kReducoesAntes);
    return 2;
  }
  const testkit::CabecalhoCaptura cabecalho = Cabecalho(nome);
  // The days before the reading: one reduction each, the last one at the reading's COO.
  std::vector<testkit::ImageReduction> reducoes;
  uint64_t gt = 0;
  for (int k = 1; k <= kReducoesAntes; ++k) {
    const uint32_t dia = kInicio - static_cast<uint32_t>(kReducoesAntes + 1 - k) * kDia;
    testkit::ImageReduction r = Reducao(dia, dia + 36000, k, 25 * k);
    r.rates[0]->total = r.grossSale = 10000;
    gt += r.grossSale;
    reducoes.push_back(r);
  }
  std::error_code ec;
  fs::create_directories(pasta, ec);
  const fs::path trabalho = pasta / (nome + ".tmp");
  fs::create_directories(trabalho, ec);
  try {
    testkit::CaptureWriter w;
    w.GravaDireto(trabalho.string());
    w.Cabecalho(cabecalho);
    int coo = cabecalho.coo, gnf = cabecalho.gnf;
    for (int d = 0; d < dias; ++d) reducoes.push_back(Dia(w, d, cupons, coo, gnf, cabecalho.crz + d + 1, gt));
    w.Fecha();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write the capture: %s\n", e.what());
    return 1;
  }
  fs::rename(trabalho / "MFD1.bin", pasta / (nome + ".1"), ec);
  if (!ec) fs::rename(trabalho / "MFD2.bin", pasta / (nome + ".2"), ec);
  fs::remove_all(trabalho);
  if (ec) {
    std::fprintf(stderr, "cannot write the streams: %s\n", ec.message().c_str());
    return 1;
  }
  testkit::WriteFile((pasta / (nome + ".3")).string(), std::string(52, '\0'));
  testkit::SampleImageOfPrinter(cabecalho, reducoes).Save((pasta / (nome + ".4")).string());
  return 0;
}

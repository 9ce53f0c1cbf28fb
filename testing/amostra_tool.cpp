// Writes a sample capture set "<name>.1" to "<name>.4" into a folder: the two detail-tape
// streams of one or more days of sales (coupons, a supply, a withdrawal, a management
// report and the day's Z reduction), a clean 52-byte status member and a fiscal-memory
// image made by the image builder. Many days make the large captures of the benchmarks.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/capture_records_cupom.h"
#include "testing/capture_records_documentos.h"
#include "testing/capture_writer.h"
#include "testing/files.h"
#include "testing/sample_images.h"

namespace {

constexpr uint32_t kDia = 86400;
// 10/12/2010 08:00:00 in seconds since 01/01/2000.
constexpr uint32_t kInicio = 345283200;

testkit::CabecalhoCaptura Cabecalho() {
  testkit::CabecalhoCaptura c;
  c.operador = "CAIXA 1";
  c.razaoSocial = "MERCADO DE EXEMPLO LTDA";
  c.nomeFantasia = "MERCADO EXEMPLO";
  c.endereco = "RUA DAS PALMEIRAS, 120 - CENTRO";
  c.coo = 100;
  c.gnf = 10;
  c.ccf = 50;
  c.crz = 4;
  c.casasDecimais = "32";  // quantities with 3 decimals, unit prices with 2
  c.aliquotas[0] = "11800";
  c.aliquotas[1] = "10700";
  c.formasPagamento[0] = "CARTAO";
  c.relatorios[0] = "FECHAMENTO CAIXA";
  return c;
}

void Cupom(testkit::CaptureWriter& w, uint32_t carimbo, int itens) {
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
    c.Item(item);
  }
  c.Subtotal(total, 0, 0, total);
  c.Pagamento(1, total + 100);
  c.Fecha(40);
}

void Dia(testkit::CaptureWriter& w, int dia, int cupons, int& coo) {
  const uint32_t inicio = kInicio + static_cast<uint32_t>(dia) * kDia;
  w.CarimboComDono(inicio);
  w.Suprimento(inicio + 60, 20, 10000);
  ++coo;
  for (int i = 0; i < cupons; ++i) {
    Cupom(w, inicio + 600 + static_cast<uint32_t>(i) * 120, 2 + i % 4);
    ++coo;
  }
  testkit::EscreveSangriaSuprimento(w, 41, inicio + 30000, 15, 5000);
  ++coo;
  testkit::RGAbre(w, inicio + 31000, 2);
  testkit::RGTexto(w, "CAIXA CONFERIDO SEM DIFERENCAS");
  testkit::RGFecha(w, 10);
  ++coo;
  testkit::ReducaoZCaptura z;
  z.carimbo = inicio + 36000;
  z.movimento = inicio;
  z.coo = ++coo;
  z.restantes = 1500 - dia;
  testkit::GravaReducaoZ(w, z);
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
  std::error_code ec;
  fs::create_directories(pasta, ec);
  const fs::path trabalho = pasta / (nome + ".tmp");
  fs::create_directories(trabalho, ec);
  try {
    testkit::CaptureWriter w;
    w.GravaDireto(trabalho.string());
    w.Cabecalho(Cabecalho());
    int coo = 100;
    for (int d = 0; d < dias; ++d) Dia(w, d, cupons, coo);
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
  testkit::SampleImageThreeUsers().Save((pasta / (nome + ".4")).string());
  return 0;
}

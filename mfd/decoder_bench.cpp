// Decode throughput of the newer detail-tape decoder in MB of stream input per second, on
// synthetic captures made by the capture writer, decoded on the worker thread and handed
// through the real mailboxes to a consumer that only counts items. The peak resident size
// is reported per capture size (smallest first) to show memory does not follow the input.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mfd/decoder_thread.h"
#include "testing/capture_records_cupom.h"
#include "testing/capture_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCarimbo = 318248430;

// One "day" of records: listing-writing records (time stamps, undecoded documents, memory
// header blocks) and printer-data records with their items.
void Dia(testkit::CaptureWriter& w, uint32_t carimbo) {
  w.Carimbo(carimbo);
  w.Operador("OPERADOR DO CAIXA");
  w.Aliquota("03", "1800");
  w.NomeFormaPagamento("02", "CARTAO CREDITO");
  w.DocumentoFiscalSemCorpo(carimbo + 10);
  w.DocumentoNaoFiscalSemCorpo(carimbo + 20);
  w.BlocoMemoria(26);
  w.Mensagem("OBRIGADO PELA PREFERENCIA - VOLTE SEMPRE");
  w.Proprietario("EMPRESA DE TESTE LTDA", "LOJA DE TESTE", "RUA DAS FLORES, 100 - CENTRO");
  w.Cadastro(carimbo, "01", carimbo, "0001", "KESTRO");
  w.CarimboComDono(carimbo + 30);
}

// A capture of at least `megas` MB (both streams) in a folder of its own; made once. Without
// marks: the old layout, which the decoder reads twice.
std::string Captura(int megas, bool marcado = true) {
  const std::string pasta = fs::temp_directory_path() / ("kestro-bench-" + std::to_string(getpid()) + "-" +
                                                         std::to_string(megas) + (marcado ? "" : "-antiga"));
  fs::create_directories(pasta + "/out/MFDsplit");
  testkit::CaptureWriter w(marcado);
  w.GravaDireto(pasta);
  testkit::CabecalhoCaptura c;
  c.textoPromocional = "OBRIGADO PELA PREFERENCIA";
  w.Cabecalho(c);
  const uint64_t alvo = static_cast<uint64_t>(megas) << 20;
  for (uint32_t dia = 0; w.TamanhoFluxo1() + w.TamanhoFluxo2() < alvo; ++dia) Dia(w, kCarimbo + dia * 60);
  w.Fecha();
  return pasta;
}

// Fiscal coupons only (no reduction, whose totals a consumer must hand back): items sold, one
// with its own discount, an item discount and an item cancellation, a subtotal discount, two
// payments; every line's amounts add up, as a printer's do.
std::string CapturaCupons(int megas) {
  const std::string pasta =
      fs::temp_directory_path() / ("kestro-bench-" + std::to_string(getpid()) + "-" + std::to_string(megas) + "-cupons");
  fs::create_directories(pasta + "/out/MFDsplit");
  testkit::CaptureWriter w;
  w.GravaDireto(pasta);
  testkit::CabecalhoCaptura c;
  c.aliquotas[0] = "11800";
  c.formasPagamento[0] = "CARTAO";
  w.Cabecalho(c);
  const uint64_t alvo = static_cast<uint64_t>(megas) << 20;
  for (uint64_t t = kCarimbo; w.TamanhoFluxo1() + w.TamanhoFluxo2() < alvo; t += 60) {
    testkit::CupomCaptura cupom(w);
    cupom.Abertura(t);
    uint64_t soma = 0, ultimo = 0;
    for (uint64_t i = 0; i < 8; ++i) {
      testkit::ItemCaptura item;
      item.preco = 1990 + 10 * i;              // three price decimals: 1,990
      item.quantidade = 200 + 100 * (i % 3);  // two quantity decimals: 2,00
      item.valor = ultimo = item.preco * item.quantidade / 1000;
      if (i == 1) {
        item.tipoAjuste = 1;
        item.ajuste = 10;
        item.valor -= 10;
      }
      soma += item.valor;
      cupom.Item(item);
    }
    cupom.DescontoItem(3, 1, 5, 5);
    cupom.CancelaItem(8, ultimo, 0, 0);
    soma -= 5 + ultimo;
    cupom.Subtotal(soma, 1, 100, soma - 100);
    cupom.Pagamento(2, 1000, "CARTAO 1234");
    cupom.Pagamento(1, soma - 100);
    cupom.Fecha(40);
  }
  w.Fecha();
  return pasta;
}

long PicoResidenteKB() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return uso.ru_maxrss;
}

enum class Conteudo { Marcado, Antigo, Cupons };

void DecodeCapture(benchmark::State& state, Conteudo conteudo) {
  const int megas = static_cast<int>(state.range(0));
  const std::string pasta =
      conteudo == Conteudo::Cupons ? CapturaCupons(megas) : Captura(megas, conteudo == Conteudo::Marcado);
  const uint64_t bytes = fs::file_size(pasta + "/MFD1.bin") + fs::file_size(pasta + "/MFD2.bin");
  const std::string prefixo = pasta + "/";
  const std::string saida = pasta + "/out/";
  int64_t itens = 0, avisos = 0;
  int32_t ultimo = 0;
  for (auto _ : state) {
    Kestro_MFD_IniciaDecodificacao_DownloadMFD(saida.c_str(), prefixo.c_str(), prefixo.c_str(), 0);
    int32_t codigo = 0;
    char texto[1001];
    while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) {
      ++itens;
      if (codigo == 889) ++avisos;
      ultimo = codigo;
      if (codigo == 999 || codigo == 888 || codigo == 997) break;
    }
    Kestro_MFD_FinalizaThread();
  }
  if (ultimo != 999) state.SkipWithError("the decode did not reach its end");
  if (avisos != 0) state.SkipWithError("a sound capture was told damaged");
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.SetItemsProcessed(itens);
  state.counters["input_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_RSS_MB"] = static_cast<double>(PicoResidenteKB()) / 1024;
  fs::remove_all(pasta);
}
void BM_DecodeCapture(benchmark::State& state) { DecodeCapture(state, Conteudo::Marcado); }
void BM_DecodeCaptureOldLayout(benchmark::State& state) { DecodeCapture(state, Conteudo::Antigo); }
void BM_DecodeCoupons(benchmark::State& state) { DecodeCapture(state, Conteudo::Cupons); }
BENCHMARK(BM_DecodeCapture)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DecodeCaptureOldLayout)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DecodeCoupons)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

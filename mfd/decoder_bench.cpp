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

long PicoResidenteKB() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return uso.ru_maxrss;
}

void DecodeCapture(benchmark::State& state, bool marcado) {
  const int megas = static_cast<int>(state.range(0));
  const std::string pasta = Captura(megas, marcado);
  const uint64_t bytes = fs::file_size(pasta + "/MFD1.bin") + fs::file_size(pasta + "/MFD2.bin");
  const std::string prefixo = pasta + "/";
  const std::string saida = pasta + "/out/";
  int64_t itens = 0;
  int32_t ultimo = 0;
  for (auto _ : state) {
    Kestro_MFD_IniciaDecodificacao_DownloadMFD(saida.c_str(), prefixo.c_str(), prefixo.c_str(), 0);
    int32_t codigo = 0;
    char texto[1001];
    while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) {
      ++itens;
      ultimo = codigo;
      if (codigo == 999 || codigo == 888 || codigo == 997) break;
    }
    Kestro_MFD_FinalizaThread();
  }
  if (ultimo != 999) state.SkipWithError("the decode did not reach its end");
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.SetItemsProcessed(itens);
  state.counters["input_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_RSS_MB"] = static_cast<double>(PicoResidenteKB()) / 1024;
  fs::remove_all(pasta);
}
void BM_DecodeCapture(benchmark::State& state) { DecodeCapture(state, true); }
void BM_DecodeCaptureOldLayout(benchmark::State& state) { DecodeCapture(state, false); }
BENCHMARK(BM_DecodeCapture)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DecodeCaptureOldLayout)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

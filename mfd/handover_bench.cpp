// Items per second from the decoder thread to a consumer that only counts them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "mfd/concatena.h"
#include "mfd/decoder_thread.h"

namespace {

// The body hands code 998, then `itens` copies of one item line under code 26, then 999. Since
// only 999 stops the reading loop, each run counts `itens` + 1 lines.
void BM_HandOver(benchmark::State& state) {
  const int64_t itens = state.range(0);
  kestro::mfd::DefineCorpoDecoderDownload([itens](const char*, const char*, const char*, int) {
    char texto[1001];
    Kestro_MFD_Concatena(texto, 4, "000123", "26/01/2024 10:11:12", "PRODUTO", "12,34");
    setKestro_MFD_Disponibiliza(998, "");
    for (int64_t i = 0; i < itens; ++i) setKestro_MFD_Disponibiliza(26, texto);
    setKestro_MFD_Disponibiliza(999, "");
    return 1;
  });
  int64_t contados = 0;
  // Each iteration starts the decoder, reads until a fetch fails or 999 arrives, and ends the
  // thread before the next start.
  for (auto _ : state) {
    Kestro_MFD_IniciaDecodificacao_DownloadMFD("", "", "", 0);
    int32_t codigo = 0;
    char texto[1001];
    while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1 && codigo != 999) ++contados;
    Kestro_MFD_FinalizaThread();
  }
  state.SetItemsProcessed(contados);
  // The body is cleared once the runs are over.
  kestro::mfd::DefineCorpoDecoderDownload({});
}
BENCHMARK(BM_HandOver)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

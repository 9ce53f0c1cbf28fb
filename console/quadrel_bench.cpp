// Quadrel end to end on a synthetic capture of about 50 MB made by the test kit's sample
// writer, against the detail-tape decoder alone on the same streams, the two run back to
// back: their wall times and ratio, and the peak resident size of the Quadrel process. And
// what its syncs cost: the same run with real syncs and with syncs made no-ops.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mfd/decoder_thread.h"
#include "testing/instalacao.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDias = 700;
constexpr int kCuponsPorDia = 200;
const char kConjunto[] = "QM510_12345678";

// Removes the folder when the process ends: the capture and the outputs take gigabytes.
struct PastaTemporaria {
  fs::path caminho;
  ~PastaTemporaria() {
    std::error_code ec;
    fs::remove_all(caminho, ec);
  }
};

// An installation folder of its own holding the programs, libraries and the capture set.
const fs::path& Instalacao() {
  static const PastaTemporaria temporaria{fs::temp_directory_path() /
                                          ("kestro-quadrel-bench-" + std::to_string(getpid()))};
  static const fs::path pasta = [] {
    const fs::path p = temporaria.caminho;
    fs::create_directories(p / "mfd");
    testkit::Install(p, {"Quadrel", "libquadrel.so", "KestroD.so", "KestroDec.so", "libplatform.so", "Template_MFD.mdb",
                         "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " " + (p / "mfd").string() + " " + kConjunto +
                                " " + std::to_string(kDias) + " " + std::to_string(kCuponsPorDia);
    if (std::system(comando.c_str()) != 0) std::abort();
    return p;
  }();
  return pasta;
}

double MegasCaptura() {
  const fs::path mfd = Instalacao() / "mfd";
  return static_cast<double>(fs::file_size(mfd / (std::string(kConjunto) + ".1")) +
                             fs::file_size(mfd / (std::string(kConjunto) + ".2"))) /
         (1 << 20);
}

// One Quadrel run: its exit code, its peak resident size, and the bytes it gave the disk
// to write (outputs and work files alike; a figure the machine's load does not change).
struct RodadaQuadrel {
  int codigo = -1;
  long picoKB = 0;
  double escritoMB = 0;
};

void ApagaSaidas() {
  std::error_code ec;
  fs::remove_all(Instalacao() / "Saida", ec);
  fs::remove_all(Instalacao() / "temp", ec);
}

// With semSync, the run's syncs are no-ops (a preloaded library): the run as it would be
// if durability cost nothing.
RodadaQuadrel RodaQuadrel(bool semSync = false) {
  const fs::path pasta = Instalacao();
  RodadaQuadrel r;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(pasta.c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(127);
    if (semSync) setenv("LD_PRELOAD", KESTRO_SEM_SYNC_LIB, 1);
    for (int n = 1; n <= 14; ++n) setenv(("KESTRO_COM" + std::to_string(n)).c_str(), "none", 1);
    execl("./Quadrel", "Quadrel", kConjunto, "-nfsp", "-ad0", static_cast<char*>(nullptr));
    _exit(127);
  }
  int estado = 0;
  rusage uso{};
  wait4(pid, &estado, 0, &uso);
  r.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  r.picoKB = uso.ru_maxrss;
  r.escritoMB = static_cast<double>(uso.ru_oublock) * 512 / 1e6;
  return r;
}

// The decoder alone on the same streams, with a consumer that counts items and hands back
// the totals the decoder waits for (placeholders of the right count). Returns the last item's
// code: 999 once the decode reached its end.
int32_t RodaDecodificador() {
  // Links to the capture Quadrel reads, so both read the same cached pages: a copy of its
  // own would be pushed out of the cache by Quadrel's outputs between the two runs of a pair.
  static const fs::path pasta = [] {
    const fs::path p = Instalacao() / "decoder-alone";
    fs::create_directories(p / "out" / "MFDsplit");
    for (const char* parte : {"1", "2"}) {
      const fs::path captura = Instalacao() / "mfd" / (std::string(kConjunto) + "." + parte);
      const fs::path nome = p / (std::string("MFD") + parte + ".bin");
      std::error_code ec;
      fs::remove(nome, ec);
      fs::create_hard_link(captura, nome, ec);
      if (ec) fs::copy_file(captura, nome, fs::copy_options::overwrite_existing);
    }
    return p;
  }();
  const std::string prefixo = pasta.string() + "/";
  const std::string saida = (pasta / "out").string() + "/";
  int32_t ultimo = 0;
  Kestro_MFD_IniciaDecodificacao_DownloadMFD(saida.c_str(), prefixo.c_str(), prefixo.c_str(), 0);
  int32_t codigo = 0;
  char texto[1001];
  bool caixa = false;   // a withdrawal or supply: its amount item comes before its one pair
  bool cupom = false;   // inside a coupon, code 2 is a sold item, not a Z reduction
  while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) {
    ultimo = codigo;
    if (caixa) {
      setKestro_MFD_Totalizadores_Disponibiliza("", "1");
      caixa = false;
    } else if (codigo == 41 || codigo == 57) {
      caixa = true;
    }
    if (codigo == 26) cupom = true;
    if (codigo == 995) cupom = false;
    if (codigo == 2 && !cupom)
      for (int i = 0; i < 120; ++i) setKestro_MFD_Totalizadores_Disponibiliza("T00,00%", "0,00");
    if (codigo == 999 || codigo == 888 || codigo == 997) break;
  }
  Kestro_MFD_FinalizaThread();
  return ultimo;
}

double Segundos(std::chrono::steady_clock::time_point desde) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

// The decoder alone, then Quadrel, back to back in each repetition: the machine's speed may
// change within minutes, and a pair taken seconds apart sees the same speed on both sides.
// The ratio is the pair's own; its median over the repetitions is the figure to read.
void BM_RoadPaired(benchmark::State& state) {
  RodadaQuadrel r;
  int32_t ultimo = 0;
  double decoder = 0, quadrel = 0;
  for (auto _ : state) {
    // The last run's outputs go, and the disk settles, before either side is timed.
    ApagaSaidas();
    sync();
    auto inicio = std::chrono::steady_clock::now();
    ultimo = RodaDecodificador();
    decoder = Segundos(inicio);
    inicio = std::chrono::steady_clock::now();
    r = RodaQuadrel();
    quadrel = Segundos(inicio);
    state.SetIterationTime(decoder + quadrel);
  }
  if (ultimo != 999) state.SkipWithError("the decode did not reach its end");
  if (r.codigo != 0 && r.codigo != 2) state.SkipWithError("Quadrel did not finish its run");
  state.counters["capture_MB"] = MegasCaptura();
  state.counters["decoder_s"] = decoder;
  state.counters["quadrel_s"] = quadrel;
  state.counters["ratio"] = quadrel / decoder;
  state.counters["peak_RSS_MB"] = static_cast<double>(r.picoKB) / 1024.0;
}
BENCHMARK(BM_RoadPaired)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime()
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

// What making the outputs durable costs end to end: Quadrel with its syncs real and with
// them made no-ops, interleaved (real, no-op, then no-op, real in the next round, and so on)
// so that a change of the machine's speed falls on both sides. Each run starts from a disk
// with nothing left to write. The medians and their difference are the figures to read.
void BM_SyncCost(benchmark::State& state) {
  const int rodadas = static_cast<int>(state.range(0));
  std::vector<double> reais, semSync, escritos;
  bool falhou = false;
  const auto roda = [&](bool sem) {
    ApagaSaidas();
    sync();
    const auto inicio = std::chrono::steady_clock::now();
    const RodadaQuadrel r = RodaQuadrel(sem);
    (sem ? semSync : reais).push_back(Segundos(inicio));
    if (!sem) escritos.push_back(r.escritoMB);
    if (r.codigo != 0 && r.codigo != 2) falhou = true;
  };
  for (auto _ : state) {
    for (int i = 0; i < rodadas; ++i) {
      roda(i % 2 != 0);
      roda(i % 2 == 0);
    }
  }
  if (falhou) state.SkipWithError("Quadrel did not finish its run");
  const auto mediana = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 != 0 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  const double real = mediana(reais), sem = mediana(semSync);
  state.counters["capture_MB"] = MegasCaptura();
  state.counters["real_s"] = real;
  state.counters["nosync_s"] = sem;
  state.counters["real_min_s"] = *std::min_element(reais.begin(), reais.end());
  state.counters["nosync_min_s"] = *std::min_element(semSync.begin(), semSync.end());
  state.counters["diff_pct"] = 100.0 * (real - sem) / sem;
  state.counters["written_MB"] = mediana(escritos);
  // Each pair's own difference: the median of those is the steadier figure on a busy machine.
  std::vector<double> pares;
  for (size_t i = 0; i < reais.size(); ++i) pares.push_back(100.0 * (reais[i] - semSync[i]) / semSync[i]);
  state.counters["pair_diff_pct"] = mediana(pares);
}
BENCHMARK(BM_SyncCost)->Arg(6)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

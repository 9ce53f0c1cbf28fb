// A capture of more than 256 KB of detail-tape data from the fake printer on a pseudo-terminal
// at 115200 bps, paced at wire speed: the time from the first line of Etapa I to the return
// against the wire time of the bytes sent both ways meanwhile (ten bits a byte), and the same
// for the whole call, the printer's detection included.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "reader/tornel.h"
#include "testing/newgen_sample.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<testkit::FakeNewGenPrinter*> gPrinter{nullptr};
Clock::time_point gEtapaI;
uint64_t gBytesAtEtapaI = 0;

void Callback(int kind, const char* text) {
  if (kind == 0 && std::strncmp(text, "Etapa I - ", 10) == 0) {
    gEtapaI = Clock::now();
    const auto* p = gPrinter.load();
    gBytesAtEtapaI = p->BytesSent() + p->BytesReceived();
  }
}

void BM_CapturaNoFio115200(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("tornel-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path before = fs::current_path();
  fs::current_path(folder);

  testkit::NewGenSample s = testkit::BuildNewGenSample(40, 50);
  s.config.speed = 115200;
  const uint64_t data = s.memory.FillMark();
  testkit::FakeNewGenPrinter printer(s.config, s.memory, s.image.Bytes());
  printer.SetPacing(1.0);
  printer.AttachAs(3);
  gPrinter = &printer;
  DLL_SetCallbackFuncion(&Callback);
  DLL_ConfigParameters(0);

  int result = -1;
  Clock::time_point begin, end;
  for (auto _ : state) {
    begin = Clock::now();
    result = DLL_ReadMFDBin("COM3", "1", std::to_string(s.lastCoo).c_str());
    end = Clock::now();
  }
  const double seconds = std::chrono::duration<double>(end - gEtapaI).count();
  const uint64_t bytes = printer.BytesSent() + printer.BytesReceived() - gBytesAtEtapaI;
  const double wire = static_cast<double>(bytes) * 10.0 / 115200.0;
  state.counters["resultado"] = result;
  if (result != 0 || data < 256 * 1024)
    state.SkipWithError(("result " + std::to_string(result) + " for " + std::to_string(data) + " bytes").c_str());
  state.counters["dados_KB"] = static_cast<double>(data) / 1024.0;
  state.counters["fio_KB"] = static_cast<double>(bytes) / 1024.0;
  state.counters["captura_s"] = seconds;
  state.counters["fio_s"] = wire;
  state.counters["razao"] = seconds / wire;
  const double whole = std::chrono::duration<double>(end - begin).count();
  const double wholeWire = static_cast<double>(printer.BytesSent() + printer.BytesReceived()) * 10.0 / 115200.0;
  state.counters["chamada_s"] = whole;
  state.counters["fio_chamada_s"] = wholeWire;
  state.counters["razao_chamada"] = whole / wholeWire;

  DLL_SetCallbackFuncion(nullptr);
  gPrinter = nullptr;
  fs::current_path(before);
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_CapturaNoFio115200)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// Decompression throughput in bytes of output per second, on 20 MB of detail-tape-like
// data coded by the reference encoder, for the flag bytes that matter; and, to compare
// with, `bzip2 -d` of the same 20 MB on the same machine (when bzip2 is installed).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "mfd/descompactador.h"
#include "testing/files.h"
#include "testing/pfd_encoder.h"

namespace {

constexpr std::size_t kOutput = 20u << 20;

// Listing-like text: item lines with codes, descriptions and amounts, texts ended by 0xFF.
std::string TapeText(std::size_t size) {
  static const char* words[] = {"ARROZ", "FEIJAO", "LEITE", "CAFE", "ACUCAR", "OLEO", "SABAO",
                                "UN", "KG", "T17,00%", "T12,00%", "F1", "X", "1,000", "2,500"};
  std::mt19937 gen(7);
  auto rng = [&gen] { return static_cast<unsigned>(gen()); };
  std::string s;
  while (s.size() < size) {
    char line[128];
    std::snprintf(line, sizeof line, "%03u 78910000%05u %s %s %s %s %u,%02u\n", rng() % 1000,
                  rng() % 100000, words[rng() % 15], words[rng() % 15],
                  words[7 + rng() % 2], words[9 + rng() % 3], rng() % 500, rng() % 100);
    s += line;
    if (rng() % 8 == 0) s += "\xFF";
  }
  s.resize(size);
  return s;
}

class MemorySource : public kestro::pfd::Fonte {
 public:
  explicit MemorySource(const std::string& data) : data_(data) {}
  bool Le(std::uint8_t* destino, std::size_t n, std::size_t& lidos) override {
    lidos = std::min(n, data_.size() - pos_);
    std::memcpy(destino, data_.data() + pos_, lidos);
    pos_ += lidos;
    return true;
  }

 private:
  const std::string& data_;
  std::size_t pos_ = 0;
};

class CountingSink : public kestro::pfd::Destino {
 public:
  bool Grava(int, const std::uint8_t* dados, std::size_t n) override {
    benchmark::DoNotOptimize(dados);
    bytes += n;
    return true;
  }
  std::size_t bytes = 0;
};

void Decompress(benchmark::State& state, std::uint8_t flags) {
  static const std::string text = TapeText(kOutput);
  const std::string clean = testkit::pfd::EncodeStream(2, flags, text, 8192);
  const auto d = std::make_unique<kestro::pfd::DescompactadorPFD>();
  std::size_t out = 0;
  for (auto _ : state) {
    MemorySource source(clean);
    CountingSink sink;
    if (!d->DescompactaFluxo(source, sink)) state.SkipWithError(d->Erro().c_str());
    out = sink.bytes;
  }
  if (out != text.size()) state.SkipWithError("output differs in size");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out));
  state.counters["ratio"] = static_cast<double>(clean.size()) / static_cast<double>(out);
}

// Through the files, as the export runs: frames, clean stream, stream files.
void DecompressFiles(benchmark::State& state) {
  static const std::string text = TapeText(kOutput);
  testkit::WriteFile("bench.5", testkit::pfd::Frames(testkit::pfd::EncodeStream(2, 0xF8, text, 8192)));
  std::string erro;
  for (auto _ : state)
    if (!kestro::pfd::Descompacta("bench.5", "", erro)) state.SkipWithError(erro.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The same text through bzip2 -d, in a process of its own as a user would run it.
void Bzip2Decompress(benchmark::State& state) {
  static const std::string text = TapeText(kOutput);
  const std::string nome = (std::filesystem::temp_directory_path() / "kestro-bench-bzip2.txt").string();
  testkit::WriteFile(nome, text);
  if (std::system(("bzip2 -9 -f " + nome + " 2>/dev/null").c_str()) != 0) {
    state.SkipWithError("bzip2 is not installed");
    return;
  }
  const std::string comando = "bzip2 -dc " + nome + ".bz2 >/dev/null";
  for (auto _ : state)
    if (std::system(comando.c_str()) != 0) state.SkipWithError("bzip2 -d failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  std::filesystem::remove(nome + ".bz2");
}

}  // namespace

BENCHMARK(Bzip2Decompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Decompress, adaptive_rle_mtf_sort_rle, std::uint8_t{0xF8})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, t3_rle_sort_rle, std::uint8_t{0xD4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, t2_text_table, std::uint8_t{0x02})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, adaptive_only, std::uint8_t{0x0B})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, stored, std::uint8_t{0x00})->Unit(benchmark::kMillisecond);
BENCHMARK(DecompressFiles)->Unit(benchmark::kMillisecond);

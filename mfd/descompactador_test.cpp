// Record decompressor: hand-worked block vectors, frame stripping, round trips through
// the reference encoder, and damaged input failing cleanly without stream files.
#include "mfd/descompactador.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mfd/descompactar_pfd.h"
#include "testing/files.h"
#include "testing/pfd_encoder.h"

namespace kestro::pfd {
namespace {

using namespace std::string_literals;
namespace enc = testkit::pfd;

std::optional<std::string> DecodeBlock(const std::string& block, std::string* erro = nullptr) {
  auto d = std::make_unique<DescompactadorPFD>();
  if (!d->DecodificaBloco(reinterpret_cast<const std::uint8_t*>(block.data()), block.size())) {
    if (erro) *erro = d->Erro();
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(d->Saida()), d->TamanhoSaida());
}

class MemorySource : public Fonte {
 public:
  explicit MemorySource(std::string data) : data_(std::move(data)) {}
  bool Le(std::uint8_t* destino, std::size_t n, std::size_t& lidos) override {
    lidos = std::min(n, data_.size() - pos_);
    std::memcpy(destino, data_.data() + pos_, lidos);
    pos_ += lidos;
    return true;
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

class MemorySink : public Destino {
 public:
  bool Grava(int fluxo, const std::uint8_t* dados, std::size_t n) override {
    (fluxo == 2 ? stream2 : stream1).append(reinterpret_cast<const char*>(dados), n);
    return true;
  }
  std::string stream1, stream2;
};

struct Decoded {
  bool ok;
  std::string stream1, stream2, erro;
  std::int64_t cortado;
};

Decoded DecodeClean(const std::string& clean) {
  auto d = std::make_unique<DescompactadorPFD>();
  MemorySource source(clean);
  MemorySink sink;
  const bool ok = d->DescompactaFluxo(source, sink);
  return {ok, sink.stream1, sink.stream2, d->Erro(), d->Cortado()};
}

std::string TextData(std::size_t size, unsigned seed) {
  static const char* words[] = {"CUPOM", "FISCAL", "ITEM", "CODIGO", "DESCRICAO", "QTD",
                                "VL UNIT", "TOTAL", "DINHEIRO", "TROCO", "0001", "7891000",
                                "1,000", "UN", "T17,00%", "CANCELAMENTO", "COO:", "CCF:"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    s += words[rng() % std::size(words)];
    s += (rng() % 7 == 0) ? "\n"s + std::string(rng() % 12, ' ') : " ";
    if (rng() % 11 == 0) s += '\xFF';
  }
  s.resize(size);
  return s;
}

std::string RandomData(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Runs of a few values, zeros first, some longer than one count can hold.
std::string RunData(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  const char values[] = {'\0', '0', ' ', '\xFF'};
  while (s.size() < size) s += std::string(1 + rng() % 600, values[rng() % 4]);
  s.resize(size);
  return s;
}

TEST(PfdBlock, HandWorkedVectors) {
  struct Case {
    const char* name;
    std::string block, want;
  } cases[] = {
      {"stored", "\x00" "ABC"s, "ABC"},
      {"stored, empty", "\x00"s, ""},
      {"run-length: pair and count", "\x40" "AA\x03" "B"s, "AAAAAB"},
      {"run-length: count zero", "\x40" "AA\x00"s, "AA"},
      {"run-length: leading zero pairs with the start value", "\x40\x00\x02"s, "\0\0\0"s},
      {"run-length: third equal byte starts anew", "\x40" "AA\x00" "AA\x01"s, "AAAAA"},
      {"move to front", "\x20\x01\x01\x00"s, "\x01\x00\x00"s},
      {"block sort of banana", "\x10\x07\x00" "bnnXaaa" "\x00\x00\x03\x00"s, "banana"},
      {"block sort, two segments", "\x10\x07\x00" "bnnXaaa" "\x00\x00\x03\x00"
                                   "\x02\x00" "qZ" "\x01\x00\x00\x00"s, "bananaZ"},
      {"block sort, segment of one yields nothing", "\x10\x01\x00\x00\x00\x00\x00\x00"s, ""},
      {"second run-length only after a block sort", "\x80" "AA\x03"s, "AA\x03"s},
      {"second run-length after the sort", "\x90\x04\x00" "AAX\x03" "\x01\x00\x02\x00"s,
       "AAAAA"},
      {"arithmetic, adaptive, end only", "\x08\x00\x02"s, ""},
      {"arithmetic, adaptive, one zero byte", "\x08\xFF\x00\x02"s, "\0"s},
  };
  for (const auto& c : cases) {
    std::string erro;
    const auto got = DecodeBlock(c.block, &erro);
    ASSERT_TRUE(got) << c.name << ": " << erro;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// Every flag byte, so also the table bits 0x01/0x02 that end the chain even with the
// transform bits set; block-sort segments of many sizes.
TEST(PfdBlock, RoundTripsEveryFlagByte) {
  const std::string inputs[] = {TextData(5000, 2), RandomData(2500, 3), RunData(6000, 4)};
  for (int flags = 0; flags < 256; ++flags) {
    for (const auto& data : inputs) {
      const std::string clean = enc::EncodeStream(1 + flags % 2, static_cast<std::uint8_t>(flags),
                                                  data, 3000, 1 + flags * 7);
      const Decoded d = DecodeClean(clean);
      ASSERT_TRUE(d.ok) << "flags " << flags << ": " << d.erro;
      EXPECT_EQ(flags % 2 ? d.stream2 : d.stream1, data) << "flags " << flags;
      EXPECT_TRUE((flags % 2 ? d.stream1 : d.stream2).empty());
    }
  }
}

TEST(PfdBlock, LargestBlocksAndOutputs) {
  // A stored block of 8500 bytes and a stage output of exactly 10240 bytes are allowed.
  EXPECT_EQ(DecodeBlock("\x00"s + std::string(8499, 'x'))->size(), 8499u);
  std::string runs = "\x40"s;
  for (int i = 0; i < 40; ++i) runs += "AA\xFE"s;  // 40 x 256 = 10240
  EXPECT_EQ(DecodeBlock(runs)->size(), 10240u);
  const auto full = enc::EncodeBlock(0x08, std::string(10240, 'q'));
  ASSERT_TRUE(full);
  EXPECT_EQ(DecodeBlock(*full), std::string(10240, 'q'));
}

TEST(PfdBlock, DamagedBlocksFail) {
  std::string tooManyRuns = "\x40"s;
  for (int i = 0; i < 41; ++i) tooManyRuns += "AA\xFE"s;
  const std::string ones = "\x08"s + std::string(1000, '\xFF');
  struct Case {
    const char* name;
    std::string block, reason;
  } cases[] = {
      {"no flag byte", "", "vazio"},
      {"above 8500 bytes", "\x00"s + std::string(8500, 'x'), "acima de 8500"},
      {"run-length beyond 10240 bytes", tooManyRuns, "10240"},
      {"run-length pair without its count", "\x40" "ABB"s, "sem contagem"},
      {"arithmetic output beyond 10240 bytes", ones, "10240"},
      {"segment of length 0", "\x10\x00\x00"s, "comprimento 0"},
      {"segment cut short", "\x10\x07\x00" "bnnXaaa" "\x00\x00"s, "truncado"},
      {"segment length byte alone", "\x10\x07\x00" "bnnXaaa" "\x00\x00\x03\x00" "\x01"s,
       "truncado"},
      {"segment longer than its data", "\x10\xFF\xFF" "abc"s, "truncado"},
      {"origin outside the segment", "\x10\x07\x00" "bnnXaaa" "\x07\x00\x03\x00"s, "origem 7"},
      {"arithmetic data without its end symbol", "\x01\x02\x02"s, "terminam antes"},
      {"adaptive data without its end symbol", "\x08\x02\x02"s, "terminam antes"},
      {"end position outside the segment", "\x10\x07\x00" "bnnXaaa" "\x00\x00\xFF\xFF"s,
       "fim 65535"},
  };
  for (const auto& c : cases) {
    std::string erro;
    EXPECT_FALSE(DecodeBlock(c.block, &erro)) << c.name;
    EXPECT_NE(erro.find(c.reason), std::string::npos) << c.name << ": " << erro;
  }
}

TEST(PfdBlock, ExportReturnsOutputOrNull) {
  short n = -1;
  const std::string abc = "\x00" "ABC"s;
  const unsigned char* out = Kestro_MFD_DecodificaBlocoPFD(
      reinterpret_cast<const unsigned char*>(abc.data()), static_cast<short>(abc.size()), &n);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n), "ABC");

  const std::string bad = "\x40" "ABB"s;
  n = -1;
  EXPECT_EQ(Kestro_MFD_DecodificaBlocoPFD(reinterpret_cast<const unsigned char*>(bad.data()),
                                          static_cast<short>(bad.size()), &n),
            nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Kestro_MFD_DecodificaBlocoPFD(reinterpret_cast<const unsigned char*>(abc.data()),
                                          8501, &n),
            nullptr);
  EXPECT_EQ(Kestro_MFD_DecodificaBlocoPFD(reinterpret_cast<const unsigned char*>(abc.data()), -3,
                                          &n),
            nullptr);
}

TEST(PfdStream, HeadersFillerAndStreams) {
  // Stream 2 "ABC", filler, stream 1 "12", a lone zero byte at the end (odd frames).
  const Decoded d = DecodeClean("\x80\x04\x00" "ABC" "\x00\x00" "\x00\x03\x00" "12" "\x00"s);
  ASSERT_TRUE(d.ok) << d.erro;
  EXPECT_EQ(d.stream2, "ABC");
  EXPECT_EQ(d.stream1, "12");
  EXPECT_EQ(d.cortado, -1);

  // A clean stream that ends inside a block or its header: the blocks before it are whole,
  // and where the cut one starts is told.
  for (const auto& [clean, offset, stream2] :
       {std::tuple<std::string, std::int64_t, std::string>{"\x00\x10\x00" "abc"s, 0, ""},
        {"\x80\x04\x00" "ABC" "\x80"s, 6, "ABC"}}) {
    const Decoded cut = DecodeClean(clean);
    EXPECT_TRUE(cut.ok) << cut.erro;
    EXPECT_EQ(cut.cortado, offset);
    EXPECT_EQ(cut.stream2, stream2);
    EXPECT_EQ(cut.stream1, "");
  }

  struct Case {
    const char* name;
    std::string clean, reason;
  } damaged[] = {
      {"length 32767 against the 8500-byte buffer", "\xFF\xFF" + std::string(40000, 'x'),
       "bloco de 32767 bytes no offset 0"},
      {"length 8501", "\x80\x04\x00" "ABC" "\x21\x35"s + std::string(8501, '\0'),
       "bloco de 8501 bytes no offset 6"},
      {"length 0 on stream 2", "\x80\x00"s, "bloco de 0 bytes"},
      {"damaged second block", "\x80\x04\x00" "ABC" "\x00\x03\x40" "AA"s,
       "bloco danificado no offset 6: repeticao sem contagem"},
  };
  for (const auto& c : damaged) {
    const Decoded bad = DecodeClean(c.clean);
    EXPECT_FALSE(bad.ok) << c.name;
    EXPECT_NE(bad.erro.find(c.reason), std::string::npos) << c.name << ": " << bad.erro;
  }
}

TEST(PfdFiles, StripsWholeFramesOnly) {
  std::string frames;
  for (int i = 0; i < 1799; ++i) frames += static_cast<char>(i * 7);
  testkit::WriteFile("z.5", frames);
  testkit::WriteFile("limpo.bin", std::string(5000, 'o'));  // must be replaced whole
  ASSERT_EQ(Kestro_MFD_SeparaQuadrosPFD("z.5", "limpo.bin"), 1);
  EXPECT_EQ(testkit::ReadFile("limpo.bin"), frames.substr(1, 899));

  testkit::WriteFile("z.5", frames.substr(0, 899));
  ASSERT_EQ(Kestro_MFD_SeparaQuadrosPFD("z.5", "limpo.bin"), 1);
  EXPECT_EQ(testkit::ReadFile("limpo.bin"), "");

  EXPECT_EQ(Kestro_MFD_SeparaQuadrosPFD("missing.5", "limpo2.bin"), 0);
  EXPECT_FALSE(std::filesystem::exists("limpo2.bin"));
  EXPECT_EQ(Kestro_MFD_SeparaQuadrosPFD("z.5", "no-folder/limpo.bin"), 0);
}

TEST(PfdFiles, StoredBlockInOneFrame) {
  // 1799 bytes: one whole frame holding the stored block "ABC" for stream 2.
  std::string frames = "\x01" "\x80\x04\x00" "ABC"s;
  frames.resize(1799, '\0');
  testkit::WriteFile("z.5", frames);
  std::filesystem::create_directory("Saida");
  ASSERT_EQ(Kestro_MFD_DescompactarPFD("z.5", ".\\saida\\"), 1);
  EXPECT_EQ(testkit::ReadFile("Saida/MFD2.bin"), "ABC");
  EXPECT_EQ(testkit::ReadFile("Saida/MFD1.bin"), "");
  EXPECT_EQ(testkit::ReadFile("Saida/BinarioLimpo.Bin").size(), 899u);
  // Nothing but the three outputs.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("Saida"), std::filesystem::directory_iterator{}), 3);
}

TEST(PfdFiles, ManyBlocksAlternatingStreams) {
  const std::uint8_t flagSet[] = {0x00, 0x01, 0x02, 0x04 | 0x10 | 0x40, 0x08 | 0x20 | 0x10 | 0x80,
                                  0x08 | 0x40, 0x34, 0xF8, 0x10, 0x0B};
  std::string clean, want1, want2;
  for (int i = 0; i < 60; ++i) {
    const std::string data = i % 3 == 0 ? TextData(700 + i * 53, i) : i % 3 == 1
                                                                          ? RandomData(300 + i, i)
                                                                          : RunData(900 + i * 31, i);
    const int stream = 1 + i % 2;
    clean += enc::EncodeStream(stream, flagSet[i % std::size(flagSet)], data, 1500);
    if (i % 7 == 0) clean += "\x00\x00"s;
    (stream == 2 ? want2 : want1) += data;
  }
  testkit::WriteFile("z.5", enc::Frames(clean));
  ASSERT_EQ(Kestro_MFD_DescompactarPFD("z.5", ""), 1);
  EXPECT_EQ(testkit::ReadFile("MFD1.bin"), want1);
  EXPECT_EQ(testkit::ReadFile("MFD2.bin"), want2);
  const std::string stripped = testkit::ReadFile("BinarioLimpo.Bin");
  EXPECT_EQ(stripped.substr(0, clean.size()), clean);
  EXPECT_EQ(stripped.size() % 899, 0u);
}

// The byte of a frames file where a clean stream's offset lies: each frame's sequence byte,
// then its data bytes.
std::uint64_t ByteDoQuadro(std::uint64_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; }

// Damage in the first block leaves no stream file (not even an earlier run's) and says why,
// naming the frames file and its bytes; damage after whole blocks keeps them, as a cut there
// would, and the note for the Z-report decode names the frames file's bytes from the block
// before the damaged one to its end.
TEST(PfdFiles, DamagedInputLeavesNoStreamFiles) {
  std::string erro;
  const std::string data1 = TextData(4000, 9), data2 = TextData(3000, 8);
  const std::string good = enc::EncodeStream(1, 0xF8, data1, 1000) + enc::EncodeStream(2, 0x02, data2, 1000);
  // A 2000-byte block spans three frames; without the last frame it is cut short.
  const std::string spanning = "\x07\xD0\x00"s + std::string(1999, 'x');
  const std::string spanningFrames = enc::Frames(spanning).substr(0, 1800);
  // A block sort whose origin lies outside its segment.
  const std::string badOrigin = "\x00\x0E\x10\x07\x00" "bnnXaaa" "\x09\x00\x03\x00"s;
  struct Case {
    const char* name;
    std::string clean;
    std::string reason;
    std::size_t ultimo;  // the last byte of the clean stream the damage is named in: the header, or the block
    // What was dropped: after a header nothing shows where a block starts; after a block whole
    // in length only its stream goes out of step.
    const char* resto;
  } first[] = {
      {"bad length", "\x7F\xFF"s, "bloco de 32767 bytes", 1, "o restante foi descartado"},
      {"bad origin", badOrigin, "origem 9", badOrigin.size() - 1, "os blocos seguintes do mesmo fluxo foram descartados"},
  };
  for (const auto& c : first) {
    // Stream files of an earlier good run must not survive a failed one, and the failed one
    // leaves nothing of its own.
    testkit::WriteFile("z.5", enc::Frames(good));
    ASSERT_EQ(Kestro_MFD_DescompactarPFD("z.5", ""), 1);
    ASSERT_TRUE(std::filesystem::exists("MFD1.bin"));
    EXPECT_EQ(Kestro_MFD_ErroDescompactarPFD(nullptr, 0), 0);
    std::set<std::string> antes;
    for (const auto& e : std::filesystem::directory_iterator(".")) antes.insert(e.path().filename().string());

    testkit::WriteFile("z.5", enc::Frames(c.clean));
    EXPECT_FALSE(Descompacta("z.5", "", erro)) << c.name;
    EXPECT_EQ(Kestro_MFD_DescompactarPFD("z.5", ""), 0) << c.name;
    char texto[256];
    Kestro_MFD_ErroDescompactarPFD(texto, sizeof texto);
    EXPECT_EQ(std::string(texto).rfind("quadros danificados em z.5, bytes 1 a " +
                                           std::to_string(ByteDoQuadro(c.ultimo)) + ": ",
                                       0),
              0u)
        << c.name << ": " << texto;
    EXPECT_NE(std::string(texto).find(c.reason), std::string::npos) << c.name << ": " << texto;
    for (const char* left : {"MFD1.bin", "MFD2.bin"}) EXPECT_FALSE(std::filesystem::exists(left)) << c.name << ": " << left;
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_EQ(antes.count(e.path().filename().string()), 1u) << c.name << ": " << e.path();
  }
  for (const auto& c : first) {
    testkit::WriteFile("z.5", enc::Frames(good + c.clean));
    EXPECT_EQ(Kestro_MFD_DescompactarPFD("z.5", ""), 1) << c.name;
    EXPECT_EQ(testkit::ReadFile("MFD1.bin"), data1) << c.name;
    EXPECT_EQ(testkit::ReadFile("MFD2.bin"), data2) << c.name;
    const std::string aviso = TomaCorteQuadros("MFD1.bin");
    // From the block before, whose length put the damaged header where it was read.
    std::size_t anterior = 0;
    for (std::size_t i = 0; i < good.size(); i += 2 + ((static_cast<std::uint8_t>(good[i]) << 8 | static_cast<std::uint8_t>(good[i + 1])) & 0x7FFF))
      anterior = i;
    const std::uint64_t ultimo = good.size() + c.ultimo;
    EXPECT_EQ(aviso.rfind("quadros danificados em z.5, bytes " + std::to_string(ByteDoQuadro(anterior)) + " a " +
                              std::to_string(ByteDoQuadro(ultimo)) + ": ",
                          0),
              0u)
        << c.name << ": " << aviso;
    EXPECT_NE(aviso.find(c.reason), std::string::npos) << c.name << ": " << aviso;
    EXPECT_NE(aviso.find(c.resto), std::string::npos) << c.name << ": " << aviso;
  }

  // Frames cut short are no damage of the blocks before the cut: their streams are written,
  // and the note for the Z-report decode of those streams says where the frames end.
  const std::string quadros = enc::Frames(good);
  struct Cut {
    const char* name;
    std::string frames, aviso;
  } cuts[] = {
      {"a block's last frame missing", spanningFrames,
       "captura cortada em z.5, bytes 1 a 1799: o ultimo bloco continua alem dos quadros"},
      {"the only frame cut in half", quadros.substr(0, 450), "captura cortada em z.5, byte 450: o ultimo quadro esta incompleto"},
      {"the last frame cut", quadros.substr(0, quadros.size() - 1),
       "captura cortada em z.5, byte " + std::to_string(quadros.size() - 1) + ": o ultimo quadro esta incompleto"},
  };
  for (const auto& c : cuts) {
    testkit::WriteFile("z.5", c.frames);
    EXPECT_EQ(Kestro_MFD_DescompactarPFD("z.5", ""), 1) << c.name;
    EXPECT_TRUE(std::filesystem::exists("MFD1.bin")) << c.name;
    EXPECT_EQ(TomaCorteQuadros("mfd1.BIN"), c.aviso) << c.name;
    EXPECT_EQ(TomaCorteQuadros("MFD1.bin"), "") << c.name << ": taken once";
  }

  testkit::WriteFile("z.5", enc::Frames(good));
  ASSERT_EQ(Kestro_MFD_DescompactarPFD("z.5", ""), 1);
  EXPECT_EQ(TomaCorteQuadros("MFD1.bin"), "");
  EXPECT_EQ(Kestro_MFD_DescompactarPFD("missing.5", ""), 0);
  EXPECT_FALSE(std::filesystem::exists("MFD1.bin"));
  EXPECT_EQ(Kestro_MFD_DescompactarPFD("z.5", "no-folder/"), 0);
}

// A stored capture whose block header was damaged. Block lengths chain the blocks and a
// header has a fixed form, so the block after a damaged header is found again by a header
// whose block decodes and is followed by another (or by the end). Where the header's first
// byte (its stream and the length's high bits) held, the length the next block shows is its
// length: the block is decoded whole, in its stream, and nothing is lost. Where the first byte
// was damaged, nothing tells which stream the block was of: both end there, as a damaged
// header always ended them, named by the frames file's bytes, and nothing foreign is kept.
TEST(PfdFiles, ADamagedBlockHeaderCostsOnlyWhatTheLayoutCannotFindAgain) {
  // Coded blocks: a block stored without coding decodes at any length, and proves none.
  const std::uint8_t flags[] = {0x01, 0x02, 0xF8, 0x0B, 0x08 | 0x40, 0x08 | 0x20 | 0x10 | 0x80};
  std::string clean, want1, want2;
  std::vector<std::size_t> cabecalhos;  // where each block's header is in the clean stream
  for (int i = 0; i < 12; ++i) {
    const std::string data = i % 2 == 0 ? TextData(900 + i * 37, i) : RunData(700 + i * 29, i);
    const int stream = 1 + (i / 2) % 2;
    const std::string blocos = enc::EncodeStream(stream, flags[i % std::size(flags)], data, 400);
    for (std::size_t b = 0; b < blocos.size();
         b += 2 + ((static_cast<std::uint8_t>(blocos[b]) << 8 | static_cast<std::uint8_t>(blocos[b + 1])) & 0x7FFF))
      cabecalhos.push_back(clean.size() + b);
    clean += blocos;
    (stream == 2 ? want2 : want1) += data;
  }
  ASSERT_GT(cabecalhos.size(), 8u);
  const std::size_t meio = cabecalhos[cabecalhos.size() / 2], ultimo = cabecalhos.back();
  struct Caso {
    const char* nome;
    std::size_t byte;
    std::uint8_t valor;
    bool inteiro;  // both streams whole, no note
  } casos[] = {
      {"second byte, another length", meio + 1, static_cast<std::uint8_t>(clean[meio + 1] ^ 0x10), true},
      {"the last block's second byte", ultimo + 1, static_cast<std::uint8_t>(clean[ultimo + 1] ^ 0x01), true},
      {"first byte, a length over 8500", meio, static_cast<std::uint8_t>(clean[meio] | 0x7F), false},
      {"first byte, another length", meio, static_cast<std::uint8_t>(clean[meio] ^ 0x01), false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = clean;
    ASSERT_NE(static_cast<std::uint8_t>(danificado[c.byte]), c.valor);
    danificado[c.byte] = static_cast<char>(c.valor);
    testkit::WriteFile("z.5", enc::Frames(danificado));
    ASSERT_EQ(Kestro_MFD_DescompactarPFD("z.5", ""), 1);
    const std::string aviso = TomaCorteQuadros("MFD1.bin");
    if (c.inteiro) {
      // Compared whole, told by their sizes: the streams are long.
      const std::string um = testkit::ReadFile("MFD1.bin"), dois = testkit::ReadFile("MFD2.bin");
      EXPECT_TRUE(um == want1) << um.size() << " bytes, not " << want1.size();
      EXPECT_TRUE(dois == want2) << dois.size() << " bytes, not " << want2.size();
      EXPECT_EQ(aviso, "");
      continue;
    }
    // The blocks before the damaged header.
    std::string antes1, antes2;
    for (std::size_t b = 0; cabecalhos[b] < c.byte; ++b) {
      const std::size_t fim = cabecalhos[b + 1];
      DescompactadorPFD d;
      ASSERT_TRUE(d.DecodificaBloco(reinterpret_cast<const std::uint8_t*>(clean.data()) + cabecalhos[b] + 2,
                                    fim - cabecalhos[b] - 2));
      (clean[cabecalhos[b]] & 0x80 ? antes2 : antes1) += std::string(reinterpret_cast<const char*>(d.Saida()), d.TamanhoSaida());
    }
    // Each stream keeps at least those, and nothing but what the printer wrote.
    const std::string um = testkit::ReadFile("MFD1.bin"), dois = testkit::ReadFile("MFD2.bin");
    EXPECT_TRUE(um.size() >= antes1.size() && want1.compare(0, um.size(), um) == 0) << um.size() << " bytes";
    EXPECT_TRUE(dois.size() >= antes2.size() && want2.compare(0, dois.size(), dois) == 0) << dois.size() << " bytes";
    EXPECT_TRUE(um.size() < want1.size() || dois.size() < want2.size());
    EXPECT_EQ(aviso.rfind("quadros danificados em z.5, bytes ", 0), 0u) << aviso;
    EXPECT_NE(aviso.find("o restante foi descartado"), std::string::npos) << aviso;
  }
  // An answer from the scanner must be whole: a damaged header still fails it.
  std::string danificado = clean;
  danificado[meio + 1] = static_cast<char>(danificado[meio + 1] ^ 0x10);
  testkit::WriteFile("z.5", enc::Frames(danificado));
  std::string erro;
  EXPECT_FALSE(Descompacta("z.5", "", erro, Origem::Resposta));
}

}  // namespace
}  // namespace kestro::pfd

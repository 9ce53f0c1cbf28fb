#include "reader/work_files.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "platform/paths.h"
#include "platform/whole_file.h"
#include "reader/arquivo.h"

namespace tornel {
namespace {

constexpr uint32_t kPrimeiroDiario = 8;      // daily records start at 1024-byte block 8
constexpr uint32_t kFimDiario = 1016;        // the last 8 KB are always read
constexpr uint32_t kBlocosFixos = 16;
constexpr size_t kPassoRetomada = 512;
constexpr size_t kLimiteRetomada = 0xFE000;
// Five 0xFF bytes written after the index blocks; sizeof minus one leaves out the string
// terminator.
constexpr char kFimIndice[] = "\xFF\xFF\xFF\xFF\xFF";

bool Write(std::FILE* f, const void* data, size_t n) { return std::fwrite(data, 1, n, f) == n; }

// Little-endian into an already sized string: 0x01020304 at 10 puts 04 03 02 01 in bytes 10 to 13.
void PutLE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string CabecalhoIndice(const std::string& mfdSerial) {
  // The serial is cut or blank-padded to 20 characters, so "ABC" becomes ABC and 17 blanks.
  std::string serial = mfdSerial.substr(0, 20);
  serial.resize(20, ' ');
  return std::string(kVersao) + std::string(7, ' ') + "PALVO KESTRO    " + serial;
}

// A probe whose first byte is 0xFF counts as unwritten and lowers the upper bound; otherwise the
// lower bound rises. The value returned is the next block that would be probed. Nothing written:
// 512, 260, 134, 71, 39, 23, 15, 11, 9, returning 8. All written: 512, 764, 890, 953, 984, 1000,
// 1008, 1012, 1014, returning 1015.
int64_t LastDailyBlock(const Session& s, BlockSource& blocks) {
  uint8_t probe[1024];
  uint32_t low = kPrimeiroDiario, high = kFimDiario, next = 512;
  for (int left = 8; left >= 0; --left) {
    s.Send(kProgresso, "Pesquisando Registros Diários: " + Digits(static_cast<uint64_t>(left), 2));
    if (blocks.ReadMFBlock(next, probe, sizeof probe) != 0) return -1;
    if (probe[0] == 0xFF) {
      high = next;
      next = (low + high) / 2;
    } else {
      low = next;
      next = (next + high) / 2;
    }
  }
  return next;
}

int EtapaI_ReadMF(const Session& s, BlockSource& blocks, const std::string& imagePath, size_t bs) {
  // Unread bytes stay 0xFF. A stored image is used only at exactly 1 MB, and a short read of it is
  // wiped back to 0xFF, so resuming then starts at block 8.
  std::vector<uint8_t> area(kTamanhoImagem, 0xFF);
  uint64_t length = 0;
  if (Arquivo stored = AbreArquivoTrabalho(platform::ResolvePath(imagePath), "rb", &length);
      stored && length == kTamanhoImagem) {
    if (std::fread(area.data(), 1, area.size(), stored.get()) != area.size()) std::fill(area.begin(), area.end(), 0xFF);
  }
  // The new image replaces the stored one only whole: a failed or aborted read leaves the old.
  platform::WholeFile out;
  if (!out.Open(imagePath)) {
    s.Send(kErro, "Erro ao criar arquivo .mf!");
    return 11;
  }
  s.Send(kMensagem, "Etapa I - Lendo Memória Fiscal...");

  const int64_t lastDaily = LastDailyBlock(s, blocks);
  if (lastDaily < 0) return 1;
  size_t resume = kPrimeiroDiario * 1024;
  while (resume < kLimiteRetomada && area[resume] != 0xFF) resume += kPassoRetomada;
  // Daily blocks already in the stored image are not read again. Block numbers are in units of bs,
  // while lastDaily counts 1024-byte blocks: with bs 512, lastDaily 20 gives last 40.
  const uint32_t first = static_cast<uint32_t>(resume / bs);
  const uint32_t last = static_cast<uint32_t>(static_cast<uint64_t>(lastDaily) * 1024 / bs);
  const uint32_t total = (last >= first ? last - first + 1 : 0) + kBlocosFixos;

  uint32_t running = 0;
  // Each block lands at block times its own size, so bs-sized daily blocks and the 1024-byte head
  // and tail blocks share one address space.
  const auto read = [&](uint32_t block, size_t size) {
    s.Send(kProgresso, "Lendo bloco " + Digits(++running, 4) + " de " + Digits(total, 4));
    return blocks.ReadMFBlock(block, area.data() + block * size, size);
  };
  for (uint32_t b = first; b <= last && last >= first; ++b)
    if (read(b, bs) != 0) return 1;
  for (uint32_t b = 0; b < kPrimeiroDiario; ++b)
    if (read(b, 1024) != 0) return 1;
  for (uint32_t b = kFimDiario; b < kFimDiario + 8; ++b)
    if (read(b, 1024) != 0) return 1;

  if (!out.Write(area.data(), area.size()) || !out.Commit()) {
    s.Send(kErro, "Erro ao criar arquivo .mf!");
    return 11;
  }
  s.Send(kMensagem, "Terminada!");
  return 0;
}

int CheckIndexValues(const Session& s, const PrinterData& d) {
  // The span is subtracted only after top is known to be above bottom, so it cannot wrap.
  if (d.indexValues && d.indexTop1 > d.indexBottom && d.indexTop1 - d.indexBottom <= kMaiorAreaIndice &&
      d.fillMark <= d.indexBottom)
    return 0;
  s.Send(kErro, "MFD danificada!");
  return 2;
}

int EtapaII_ReadIndex(const Session& s, BlockSource& blocks, const std::string& indexPath, const PrinterData& d,
                      size_t bs) {
  const std::string path = platform::ResolvePath(indexPath);
  const std::string header = CabecalhoIndice(d.mfdSerial);
  // A stored index is resumed only when it is a file of its own holding this memory's index;
  // any other is made anew (a link at the name is removed, never followed).
  uint64_t length = 0;
  Arquivo f = AbreArquivoTrabalho(path, "r+b", &length);
  if (f && length > 0) {
    std::string stored(kCabecalhoIndice, '\0');
    if (std::fread(stored.data(), 1, stored.size(), f.get()) != stored.size() ||
        stored.compare(16, kCabecalhoIndice - 16, header, 16, kCabecalhoIndice - 16) != 0)
      length = 0;  // another file's tag, or another memory's index: read anew
  }
  // Blocks kept: the whole blocks stored, the last of them read again (the printer may have
  // filled it since). A file that lacks its end marker (a read stopped) is resumed the same way.
  uint64_t stored = 0;
  if (f && length > kCabecalhoIndice) {
    uint64_t data = length - kCabecalhoIndice;
    // The end marker is dropped only when the data is whole blocks plus five bytes. With bs 512,
    // 1029 bytes ending in the marker leave 1024, two whole blocks, one kept; 1029 bytes ending
    // otherwise give two whole blocks, one kept as well.
    if (data >= sizeof kFimIndice - 1 && (data - (sizeof kFimIndice - 1)) % bs == 0) {
      std::string tail(sizeof kFimIndice - 1, '\0');
      if (std::fseek(f.get(), static_cast<long>(length - tail.size()), SEEK_SET) == 0 &&
          std::fread(tail.data(), 1, tail.size(), f.get()) == tail.size() && tail == kFimIndice)
        data -= tail.size();
    }
    const uint64_t whole = data / bs;
    stored = whole > 0 ? whole - 1 : 0;
  }
  const uint64_t span = d.indexTop1 > d.indexBottom ? d.indexTop1 - d.indexBottom : 0;
  // Blocks rounded up: a span of 1300 with bs 512 is three blocks.
  const uint64_t n = span / bs + (span % bs != 0 ? 1 : 0);

  if (!f || length == 0) f.reset(platform::CreateWorkStream(path, "w+b"));
  if (!f) {
    s.Send(kErro, "Erro ao criar arquivo de índices!");
    return 8;
  }
  s.Send(kMensagem, "Etapa II - Lendo índices da MFD...");
  // More kept blocks than the memory holds means the stored file cannot be this index; code 9 asks
  // for it to be deleted.
  if (stored > n) {
    s.Send(kErro, "Arquivo " + indexPath + " corrompido!\r\nApague-o para poder continuar.");
    return 9;
  }
  const uint64_t position = kCabecalhoIndice + stored * bs;
  // The flush comes before the truncate so that buffered bytes are not written past the new end. A
  // resumed file is cut to its kept blocks, a new one to nothing, and the header is always
  // rewritten at 0.
  if (std::fflush(f.get()) != 0 || ::ftruncate(::fileno(f.get()), length > 0 ? static_cast<off_t>(position) : 0) != 0 ||
      std::fseek(f.get(), 0, SEEK_SET) != 0 || !Write(f.get(), header.data(), header.size()) ||
      std::fseek(f.get(), static_cast<long>(position), SEEK_SET) != 0) {
    s.Send(kErro, "Erro ao criar arquivo de índices!");
    return 8;
  }
  // Reading goes downward from here: top 65536, bs 512 and two kept blocks start at block 126,
  // then 125, 124 and so on.
  const uint32_t firstBlock = static_cast<uint32_t>((d.indexTop1 - stored * bs) / bs);
  const uint64_t toRead = n - stored;
  std::vector<uint8_t> block(bs);
  for (uint64_t k = 0; k < toRead; ++k) {
    s.Send(kProgresso, "Lendo bloco " + Digits(k + 1, 7) + " de " + Digits(toRead, 7));
    if (blocks.ReadMFDBlocks(firstBlock - static_cast<uint32_t>(k), block.data(), kAreaIndice, bs, true) != 0)
      return 1;
    // Each block goes to the file as it comes, so a stopped stage leaves it for the next capture.
    if (!Write(f.get(), block.data(), block.size()) || std::fflush(f.get()) != 0) {
      s.Send(kErro, "Erro ao criar arquivo de índices!");
      return 8;
    }
  }
  if (!Write(f.get(), kFimIndice, sizeof kFimIndice - 1) || std::fflush(f.get()) != 0) {
    s.Send(kErro, "Erro ao criar arquivo de índices!");
    return 8;
  }
  s.Send(kMensagem, "Terminada!");
  return 0;
}

// Layout: version at 0, blank byte 9, first entry at 10, model at 14, ECF serial at 20, memory
// serial at 40, bottom, fill mark and top at 60, 64 and 68, the state byte at 72, the interval
// texts at 73 and 81, and blanks to 128.
std::string CabecalhoDadosMFD(const Stretch& st, const PrinterData& d) {
  std::string h(kCabecalhoDados, ' ');
  h.replace(0, 9, kVersao);
  PutLE32(h, 10, st.firstEntry);
  const auto put = [&h](size_t at, const std::string& text, size_t width) {
    std::string t = text.substr(0, width);
    t.resize(width, ' ');
    h.replace(at, width, t);
  };
  put(14, d.modelCode, 6);
  put(20, d.ecfSerial, 20);
  put(40, d.mfdSerial, 20);
  PutLE32(h, 60, d.indexBottom);
  PutLE32(h, 64, d.fillMark);
  PutLE32(h, 68, d.indexTop1);
  h[72] = static_cast<char>(d.estadoMfd);
  put(73, st.start, 8);
  put(81, st.end, 8);
  return h;
}

int EtapaIV_ReadData(const Session& s, BlockSource& blocks, const std::string& dataPath, const Stretch& st,
                     const PrinterData& d, size_t bs) {
  // Always made anew: unlike the image and the index, the data file is not resumed.
  Arquivo f(platform::CreateWorkStream(dataPath, "wb"));
  if (!f) {
    s.Send(kErro, "Erro ao criar arquivo .dat!");
    return 10;
  }
  s.Send(kMensagem, "Etapa IV - Lendo os dados da MFD...");
  const std::string header = CabecalhoDadosMFD(st, d);
  const auto fail = [&s] {
    s.Send(kErro, "Erro ao criar arquivo .dat!");
    return 10;
  };
  if (!Write(f.get(), header.data(), header.size())) return fail();

  const uint32_t perStep = bs == 1024 ? 1 : kBlocosGrupo;
  const uint32_t firstBlock = st.first / static_cast<uint32_t>(bs);
  const uint32_t lastBlock = st.last / static_cast<uint32_t>(bs);
  // With bs 1024 each step is one block: first 1000 and last 5000 fall in blocks 0 and 4, so five
  // steps.
  const uint32_t steps = st.last >= st.first ? (lastBlock - firstBlock) / perStep + 1 : 0;
  std::vector<uint8_t> data(bs * perStep);
  size_t pair = 0;
  for (uint32_t step = 0; step < steps; ++step) {
    const uint32_t block = firstBlock + step * perStep;
    s.Send(kProgresso, "Lendo bloco " + Digits(step + 1, 7) + " de " + Digits(steps, 7));
    while (pair < st.skips.size() && st.skips[pair].second / bs < block) ++pair;
    // Only a group lying strictly inside a pair is skipped, so the groups at a pair's edges are
    // still read.
    const bool skip = pair < st.skips.size() && st.skips[pair].first / bs < block &&
                      block + perStep < st.skips[pair].second / bs;
    if (skip) {
      std::fill(data.begin(), data.end(), 0xFF);
    } else if (blocks.ReadMFDBlocks(block, data.data(), kAreaDados, bs, perStep == 1) != 0) {
      return 1;
    }
    // Only the bytes of [first, last].
    const uint64_t base = static_cast<uint64_t>(block) * bs;
    // Clipped to the stretch: with bs 1024 and first 1000, block 0 writes only bytes 1000 to 1023.
    const uint64_t from = std::max<uint64_t>(base, st.first);
    const uint64_t to = std::min<uint64_t>(base + data.size() - 1, st.last);
    if (to >= from && !Write(f.get(), data.data() + (from - base), to - from + 1)) return fail();
  }
  if (std::fflush(f.get()) != 0) return fail();
  s.Send(kMensagem, "Terminada!");
  return 0;
}

}  // namespace tornel

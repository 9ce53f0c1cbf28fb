#include "reader/block_reads.h"

#include <cstring>

namespace tornel {
namespace {

// Answer layouts: header, payload, trailer (the last trailer byte closes the XOR).
struct AnswerLayout {
  size_t header;
  size_t trailer;
};
constexpr AnswerLayout kMF1024{9, 1};
constexpr AnswerLayout kMF2048{10, 1};
constexpr AnswerLayout kMFD{12, 2};

constexpr size_t AnswerSize(const AnswerLayout& l, size_t payload) { return l.header + payload + l.trailer; }

}  // namespace

std::string Hex(uint32_t value, int width) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(static_cast<size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 4) s[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return s;
}

size_t BlockSizeFor(bool singleBlocks, int modelIndex, const std::string& sbVersion) {
  if (singleBlocks) return 1024;
  if (modelIndex >= 4) return 2048;
  return sbVersion == "000100" || sbVersion >= "010500" ? 2048 : 1024;
}

int PrinterBlocks::Failed() {
  link_.session().Send(kErro, "Erro de comunicação com a impressora!");
  return 1;
}

int PrinterBlocks::ReadSingle(const std::string& command, size_t expected, size_t offset, uint8_t* out,
                              size_t size, int tries) {
  if (!link_.Exchange(SerialLink::WithCheck(command), expected,
                      link_.session().timings().blockWait + link_.Deadline(kModoLongo), tries))
    return Failed();
  std::memcpy(out, link_.area().data() + offset, size);
  return 0;
}

int PrinterBlocks::ReadMFBlock(uint32_t block, uint8_t* out, size_t size) {
  if (size == 1024)
    return ReadSingle("\x1C\x52\xC9" "001" + Hex(block, 4), AnswerSize(kMF1024, size), kMF1024.header, out,
                      size, 3);
  return ReadSingle("\x1C\x52\xC9" "0282" + Hex(block, 4), AnswerSize(kMF2048, size), kMF2048.header, out,
                    size, 3);
}

int PrinterBlocks::ReadMFDBlocks(uint32_t block, uint8_t* out, char area, size_t size, bool single) {
  if (size == 1024)
    return ReadSingle(std::string("\x1C\x52\xC9" "002") + area + Hex(block, 6), AnswerSize(kMFD, size),
                      kMFD.header, out, size, 3);
  const int count = single ? 1 : kBlocosGrupo;
  const size_t each = AnswerSize(kMFD, size);
  const std::string command = std::string("\x1C\x52\xC9" "029") + area + '2' + Hex(block, 6) +
                              Hex(static_cast<uint32_t>(count), 6);
  for (int attempt = 0; attempt < 2; ++attempt) {
    link_.SendCommand(command);
    // The whole group is collected before it is judged: clearing the port at the first bad
    // answer would leave the rest of the group to spoil the next try.
    // Each answer within the long deadline, as a single block's.
    const size_t n = link_.ReceiveGroup(each * static_cast<size_t>(count), link_.session().timings().blockWait,
                                        link_.session().timings().blockWait + count * link_.Deadline(kModoLongo));
    const auto& a = link_.area();
    bool good = n == each * static_cast<size_t>(count);
    bool stray = false;
    for (int i = 0; good && i < count; ++i) {
      const size_t at = each * static_cast<size_t>(i);
      good = XorChecksum(a.data() + at, each) == 0;
      // Each answer names its block: one that is not this group's (a late answer to an
      // earlier command) is no block of it.
      if (good && !link_.Answers(at, std::string("\xC9" "029") + area + Hex(block + static_cast<uint32_t>(i), 6))) {
        good = false;
        stray = true;
      }
    }
    if (good) {
      for (int i = 0; i < count; ++i)
        std::memcpy(out + size * static_cast<size_t>(i), a.data() + each * static_cast<size_t>(i) + kMFD.header, size);
      return 0;
    }
    if (stray) link_.DropStray();
    else if (n < each * static_cast<size_t>(count)) link_.Settle();  // a cut-off group: its rest may be coming
    else link_.SerialPurge();
  }
  return Failed();
}

}  // namespace tornel

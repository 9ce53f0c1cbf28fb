// The QM4406 memory laid out from the record layouts: user records of 96 bytes in block
// 0x0003, GT codifications and version records of 16 bytes in blocks 0x0016 and 0x0001,
// one reduction record of 256 bytes per block from 0x0020.
#include "testing/qm4406_memory.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace testkit {
namespace {

// Each reduction record fills exactly one block.
constexpr size_t kBlockSize = 256;
constexpr size_t kUserSize = 96;
constexpr size_t kSmallRecord = 16;
constexpr int kFirstReduction = 0x20;
constexpr int kFirstUserBlock = 0x0003;
// User records occupy blocks 0x0003 up to, but not including, this block.
constexpr int kGtCodeBlock = 0x0016;

// Longer text is cut and shorter text is filled with blanks, to exactly width characters.
std::string Pad(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Writes exactly width bytes, the text and then fill, cutting longer text; at() throws
// std::out_of_range past the buffer.
void PutText(std::vector<uint8_t>& b, size_t pos, const std::string& text, size_t width, char fill) {
  for (size_t i = 0; i < width; ++i)
    b.at(pos + i) = static_cast<uint8_t>(i < text.size() ? text[i] : fill);
}

// Decimal digits two by two as BCD bytes ("150323" gives 15 03 23).
void PutDigits(std::vector<uint8_t>& b, size_t pos, const std::string& digits) {
  // A trailing odd digit is dropped.
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    b.at(pos + i / 2) = static_cast<uint8_t>(((digits[i] - '0') << 4) | (digits[i + 1] - '0'));
}

// Packs value from the last byte backwards, two decimal digits a byte, most significant first,
// dropping digits past 2*bytes. 120 in two bytes: i=1 gives 0x20, leaving 1; i=0 gives 0x01, so
// the bytes are 01 20.
void PutBcd(std::vector<uint8_t>& b, size_t pos, uint64_t value, size_t bytes) {
  for (size_t i = bytes; i-- > 0;) {
    b.at(pos + i) = static_cast<uint8_t>((value % 10) | ((value / 10 % 10) << 4));
    value /= 100;
  }
}

std::vector<uint8_t> ReductionRecord(const Qm4406Reduction& r) {
  // Bytes no field covers stay zero. Date is at 0-2, time at 3-5, CRZ at 6-7, CRO at 8-9, COO at
  // 10-13, and the totals take seven BCD bytes each.
  std::vector<uint8_t> b(kBlockSize, 0);
  PutDigits(b, 0, r.date);
  PutDigits(b, 3, r.time);
  PutBcd(b, 6, static_cast<uint64_t>(r.crz), 2);
  PutBcd(b, 8, static_cast<uint64_t>(r.cro), 2);
  PutBcd(b, 10, r.coo, 4);
  const std::pair<size_t, uint64_t> totals[] = {
      {14, r.gross}, {21, r.dt}, {28, r.ds},  {35, r.canT}, {42, r.canS}, {49, r.at},
      {56, r.as},    {63, r.ff}, {70, r.ii},  {77, r.nn},   {228, r.fs},  {235, r.is},
      {242, r.ns},   {249, r.opnf}};
  for (const auto& [pos, value] : totals) PutBcd(b, pos, value, 7);
  if (r.rates.size() > 16) throw std::invalid_argument("more than 16 rates");
  // Every one of the 16 slots gets its two code bytes at 196+2i; unused slots read FE FE with no
  // total. Three rates leave slot 3's codes, at 202 and 203, as FE FE.
  for (size_t i = 0; i < 16; ++i) {
    const bool used = i < r.rates.size();
    // The cast wraps negative codes modulo 256: -21 is stored as 0xEB.
    b[196 + 2 * i] = used ? static_cast<uint8_t>(r.rates[i].b0) : 0xFE;
    b[197 + 2 * i] = used ? static_cast<uint8_t>(r.rates[i].b1) : 0xFE;
    if (used) PutBcd(b, 84 + 7 * i, r.rates[i].total, 7);
  }
  return b;
}

// A register answer: ':' and '0' characters with the fields in place, then CR.
std::string Register(size_t length, std::initializer_list<std::pair<size_t, std::string>> fields) {
  // length includes the trailing CR, so 60 gives 59 characters plus CR. Each field overwrites its
  // own width at its position, and the rest reads '0'.
  std::string a(length - 1, '0');
  a[0] = ':';
  for (const auto& [pos, text] : fields) a.replace(pos, text.size(), text);
  return a + "\r";
}

}  // namespace

std::vector<uint8_t> Qm4406Memory::Block(int number) const {
  // Starts as all 0xFF, so bytes no record covers, and blocks outside every region, read that way.
  std::vector<uint8_t> b(kBlockSize, 0xFF);
  if (number == 0x0001) {
    for (size_t i = 0; i < versions.size(); ++i) {
      const size_t p = kSmallRecord * i;
      PutText(b, p, versions[i].version, 6, ' ');
      PutDigits(b, p + 6, versions[i].date);
      // Each version record is 6 text bytes, a 3-byte BCD date and these 7 zero bytes.
      PutText(b, p + 9, "", 7, '\0');
    }
  } else if (number >= kFirstUserBlock && number < kGtCodeBlock) {
    // The user records follow one another from block 0x0003 on, across block ends.
    const size_t start = kBlockSize * static_cast<size_t>(number - kFirstUserBlock);
    // Record i spans bytes 96i to 96i+95 of the user region, and only the part inside this block's
    // 256-byte window is copied. Block 0x0003 holds users 0 and 1 and the first 64 bytes of user
    // 2, whose last 32 bytes open block 0x0004.
    for (size_t i = 0; i < users.size(); ++i) {
      std::vector<uint8_t> record(kUserSize, 0);
      PutDigits(record, 0, users[i].date);
      PutDigits(record, 3, users[i].time);
      PutText(record, 32, users[i].cnpj, 20, ' ');
      PutText(record, 52, users[i].ie, 20, ' ');
      for (size_t k = 0; k < kUserSize; ++k) {
        const size_t at = kUserSize * i + k;
        if (at >= start && at < start + kBlockSize) b[at - start] = record[k];
      }
    }
  } else if (number == kGtCodeBlock) {
    // Each GT record is a 3-byte BCD date, a 3-byte BCD time and a 10-byte code filled with zero
    // bytes.
    for (size_t i = 0; i < gtCodes.size(); ++i) {
      const size_t p = kSmallRecord * i;
      PutDigits(b, p, gtCodes[i].date);
      PutDigits(b, p + 3, gtCodes[i].time);
      PutText(b, p + 6, gtCodes[i].code, 10, '\0');
    }
  } else if (number >= kFirstReduction &&
             static_cast<size_t>(number - kFirstReduction) < reductions.size()) {
    // Block 0x20+n exists only for n below the reduction count; later blocks stay 0xFF.
    b = ReductionRecord(reductions[static_cast<size_t>(number - kFirstReduction)]);
  }
  return b;
}

std::string Qm4406Memory::Answer(const std::string& command) const {
  // Anything that is not ESC followed by a known code gets an empty answer.
  if (command.size() < 2 || command[0] != '\x1B') return {};
  switch (static_cast<uint8_t>(command[1])) {
    case 0xE9:
      return Register(125, {{6, Pad(make, 20)}, {26, Pad(model, 7)}, {53, Pad(serial, 20)},
                            {73, Pad(letter, 1)}, {80, Pad(version, 6)}, {86, sequence},
                            {89, versionDate}, {96, versionTime}});
    case 0xC4:
      // Only the exact command ESC C4 "00" is answered.
      if (command != std::string("\x1B\xC4" "00")) return {};
      return Register(89, {{6, userDate}, {12, userTime}, {18, Pad(cnpj, 20)}, {58, Pad(ie, 20)}});
    case 0xED:
      // Longer than the 755 bytes the driver is told, as the currency lies past them.
      return Register(768, {{6, cro}, {9, crz}, {19, coo}, {25, gnf}, {31, ccf}, {37, grg},
                            {765, Pad(currency, 2)}});
    case 0xEB:
      return Register(60, {{41, gtMT}});
    case 0xEC:
      return Register(421, {{6, gtMF}});
    case 0xE8: {
      // This answer is not built by Register: ':' and eight zeros, the name padded to 32, a
      // newline, the address lines joined by newlines, then 0xFF and CR.
      std::string a = ":00000000" + Pad(name, 32) + "\n";
      for (size_t i = 0; i < address.size(); ++i) a += (i > 0 ? "\n" : "") + address[i];
      return a + "\xFF\r";
    }
    case 0xC5: {
      // Takes exactly four hex digits, parsed base 16, and echoes them before the 256 raw block
      // bytes; ESC C5 "0020" returns the first reduction.
      if (command.size() != 6) return {};
      const std::string digits = command.substr(2);
      const std::vector<uint8_t> block = Block(std::stoi(digits, nullptr, 16));
      return ":" + digits + std::string(block.begin(), block.end()) + "\r";
    }
    default:
      return {};
  }
}

Qm4406Memory SampleQm4406Memory() {
  Qm4406Memory m;
  m.make = "KESTRO";
  m.model = "QM-4406";
  m.serial = "QM440600000000012345";
  m.letter = "A";
  m.version = "010203";
  m.sequence = "001";
  m.versionDate = "150323";
  m.versionTime = "101500";
  m.userDate = "020124";
  m.userTime = "083000";
  m.cnpj = "98.765.432/0001-10";
  m.ie = "987.654.321-098";
  m.cro = "002";
  m.crz = "0003";
  m.coo = "000981";
  m.gnf = "000012";
  m.ccf = "000456";
  m.grg = "000003";
  m.currency = "R$";
  m.gtMT = "000000000000547530";
  m.gtMF = "000000000000547530";
  m.name = "MERCADO EXEMPLO LTDA";
  m.address = {"RUA DAS FLORES, 123", "CENTRO - CAMPINAS - SP"};
  // The two users take 192 bytes of block 0x0003, and the rest of that block reads 0xFF.
  m.users = {{"150323", "101800", "12.345.678/0001-95", "111.222.333-44"},
             {"020124", "083000", "98.765.432/0001-10", "987.654.321-098"}};
  m.gtCodes = {{"150323", "101900", "KESTROGT01"}, {"020124", "083100", "ABCDEFGHIJ"}};
  m.versions = {{"010100", "100123"}, {"010203", "150323"}};

  Qm4406Reduction r1;
  r1.date = "150323";
  r1.time = "221500";
  r1.crz = 1;
  r1.cro = 1;
  r1.coo = 120;
  r1.gross = 150000;
  r1.dt = 500;
  r1.canT = 1000;
  r1.opnf = 5000;
  r1.rates = {{18, 0, 100000}, {7, 0, 28500}, {-21, 0, 20000}};
  // The copy carries over r1's fields that are not set again below, such as cro 1 and opnf until
  // it is reset to 0.
  Qm4406Reduction r2 = r1;
  r2.date = "160323";
  r2.time = "220000";
  r2.crz = 2;
  r2.coo = 458;
  r2.gross = 298765;
  r2.dt = 0;
  r2.canT = 0;
  r2.at = 150;
  r2.ff = 12345;
  r2.opnf = 0;
  r2.rates = {{18, 0, 186420}, {7, 0, 100000}, {-21, 0, 0}};
  Qm4406Reduction r3;
  r3.date = "020124";
  r3.time = "215959";
  r3.crz = 3;
  r3.cro = 2;
  r3.coo = 981;
  r3.gross = 98765;
  r3.ii = 765;
  r3.fs = 98;
  r3.ns = 9;
  r3.canS = 87;
  r3.rates = {{18, 0, 98000}};
  // The three reductions fill blocks 0x20 to 0x22.
  m.reductions = {r1, r2, r3};
  return m;
}

}  // namespace testkit

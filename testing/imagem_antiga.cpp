// Older-model fiscal-memory images from the layout tables.
#include "testing/imagem_antiga.h"

#include <stdexcept>

#include "testing/files.h"

namespace testkit {
namespace {

// Keeps only the last two decimal digits, e.g. 123 gives 0x23.
uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// Cuts the text to `width` or pads it with `fill`, so every field has its exact size.
std::string Fixed(const std::string& text, size_t width, char fill = ' ') {
  std::string t = text.substr(0, width);
  t.resize(width, fill);
  return t;
}

}  // namespace

// Fills BCD bytes from the right, two digits each, e.g. 12345 cents in 3 bytes gives 0x01 0x23
// 0x45; digits beyond 2 * bytes are dropped by Bcd's modulo.
std::string BcdAmount(uint64_t cents, int bytes) {
  std::string out(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = static_cast<char>(Bcd(static_cast<int>(cents % 100)));
    cents /= 100;
  }
  return out;
}

// The 1 MB image starts as 0xFF everywhere, the never-written value.
OldImage::OldImage() : image_(0x100000, '\xFF') {}

void OldImage::Save(const std::string& path, size_t length) const {
  // substr stops at the image's end, so a length over 1 MB saves the whole image.
  WriteFile(path, image_.substr(0, length));
}

void OldImage::Put(size_t offset, const std::string& bytes) {
  // A write past the end throws; replace with an equal count keeps the image at 1 MB.
  if (offset + bytes.size() > image_.size()) throw std::out_of_range("image offset");
  image_.replace(offset, bytes.size(), bytes);
}

std::string OldImage::Date(const OldDateTime& t) {
  return {static_cast<char>(Bcd(t.day)), static_cast<char>(Bcd(t.month)),
          static_cast<char>(Bcd(t.year % 100))};
}

std::string OldImage::Time(const OldDateTime& t) {
  // Bit 7 of the BCD hour marks summer time, e.g. 14 h in summer gives 0x94.
  return {static_cast<char>(Bcd(t.hour) | (t.summer ? 0x80 : 0)), static_cast<char>(Bcd(t.minute)),
          static_cast<char>(Bcd(t.second))};
}

std::string OldImage::Be16(int v) {
  // High byte first, e.g. 300 gives 0x01 0x2C; only the low 16 bits are kept.
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// ---- QM190 / QM270R ----

size_t Qm190Image::NextRecord() {
  // 208-byte records from 8192; each is first zeroed so leftover 0xFF never shows through the
  // header fields.
  const size_t at = 8192 + 208 * static_cast<size_t>(records_++);
  Put(at, std::string(208, '\0'));
  // Bytes 64 to 207 are 16 seven-byte rate totals and 16 two-byte codes, reset to 0xFF so rates
  // the reduction omits read as unwritten.
  Put(at + 64, std::string(112 + 32, '\xFF'));  // rate totals and codes never written
  return at;
}

void Qm190Image::AddSerial(const std::string& eight) { Put(16 + 8 * static_cast<size_t>(serials_++), Fixed(eight, 8)); }

void Qm190Image::AddVersion(const std::string& four) {
  Put(256 + 4 * static_cast<size_t>(versions_++), Fixed(four, 4));
}

void Qm190Image::AddUser(const std::string& line1, const std::string& line2) {
  // A 112-byte user slot: 16 NULs then two 48-character lines.
  const size_t at = 768 + 112 * static_cast<size_t>(users_++);
  Put(at, std::string(16, '\0'));
  Put(at + 16, Fixed(line1, 48));
  Put(at + 64, Fixed(line2, 48));
}

void Qm190Image::AddReduction(const Qm190Reduction& r) {
  const size_t at = NextRecord();
  // Date and time take bytes 0 to 5, byte 6 stays 0, and CRZ and CRO go big-endian at 7 to 10.
  Put(at, Date(r.when) + Time(r.when));
  Put(at + 7, Be16(r.crz) + Be16(r.cro));
  // Seven 7-byte amounts fill bytes 15 to 63, up to where the rate area starts.
  Put(at + 15, BcdAmount(r.gross, 7) + BcdAmount(r.f, 7) + BcdAmount(r.i, 7) + BcdAmount(r.n, 7) +
                   BcdAmount(r.discount, 7) + BcdAmount(r.cancel, 7) + BcdAmount(r.iof, 7));
  // Only the first 16 rates are written; totals at 64 + 7k and codes at 176 + 2k, with 100 added
  // to the percent for service rates.
  for (size_t k = 0; k < r.rates.size() && k < 16; ++k) {
    const OldRate& t = r.rates[k];
    Put(at + 64 + 7 * k, BcdAmount(t.total, 7));
    PutByte(at + 176 + 2 * k, static_cast<uint8_t>(t.percent + (t.service ? 100 : 0)));
    PutByte(at + 177 + 2 * k, static_cast<uint8_t>(t.hundredths));
  }
}

void Qm190Image::AddEvent(uint8_t kind, const OldDateTime& when, int crz, int cro,
                          const std::string& version) {
  const size_t at = NextRecord();
  Put(at, Date(when) + Time(when));
  Put(at + 7, Be16(crz) + Be16(cro));
  // The kind byte sits at 15, the first byte of the gross amount in a reduction record, and a
  // version, if any, follows at 16 to 19.
  PutByte(at + 15, kind);
  if (!version.empty()) Put(at + 16, Fixed(version, 4));
}

void Qm190Image::AddEmpty() { NextRecord(); }

// ---- QM4400 ----

size_t Qm4400Image::NextEvent() {
  // 229-byte slots from 8192: bytes 0 to 83 zero and 84 to 228 0xFF, the rate area left unwritten.
  const size_t at = 8192 + 229 * static_cast<size_t>(events_++);
  Put(at, std::string(84, '\0'));
  Put(at + 84, std::string(229 - 84, '\xFF'));
  return at;
}

void Qm4400Image::AddSerial(const std::string& eight) { Put(64 + 8 * static_cast<size_t>(serials_++), Fixed(eight, 8)); }

void Qm4400Image::AddVersion(const std::string& four, const OldDateTime& when) {
  const size_t at = 256 + 16 * static_cast<size_t>(versions_++);
  // 16 bytes: four characters, the date, only the hour and minute bytes of the time, then seven
  // NULs.
  Put(at, Fixed(four, 4) + Date(when) + Time(when).substr(0, 2) + std::string(7, '\0'));
}

void Qm4400Image::AddUser(const OldDateTime& when, int cro, const std::string& line1,
                          const std::string& line2, int reductionsBefore) {
  const size_t at = 768 + 112 * static_cast<size_t>(users_++);
  // The slot header is date and time, reductions before and CRO big-endian, and six NULs, 16 bytes
  // in all.
  Put(at, Date(when) + Time(when) + Be16(reductionsBefore) + Be16(cro) + std::string(6, '\0'));
  Put(at + 16, Fixed(line1, 48));
  Put(at + 64, Fixed(line2, 48));
}

void Qm4400Image::AddReduction(const Qm4400Reduction& r) {
  const size_t at = NextEvent();
  // Bytes 10 to 13 stay zero between the CRO and the gross amount at 14.
  Put(at, Date(r.when) + Time(r.when) + Be16(r.crz) + Be16(r.cro));
  // With zeroGross set the gross field is seven zero bytes whatever r.gross holds.
  Put(at + 14, r.zeroGross ? std::string(7, '\0') : BcdAmount(r.gross, 7));
  const uint64_t rest[] = {r.dt, r.ds, r.cant, r.cans, r.at, r.as, r.f, r.i, r.n};
  // Nine 7-byte amounts fill bytes 21 to 83, just before the 0xFF rate area.
  for (size_t k = 0; k < 9; ++k) Put(at + 21 + 7 * k, BcdAmount(rest[k], 7));
  for (size_t k = 0; k < 16; ++k) {
    // Absent rates keep their 0xFF total and code bytes; present codes are stored raw.
    if (!r.rates[k]) continue;
    Put(at + 84 + 7 * k, BcdAmount(r.rates[k]->total, 7));
    PutByte(at + 196 + 2 * k, r.rates[k]->code0);
    PutByte(at + 197 + 2 * k, r.rates[k]->code1);
  }
}

void Qm4400Image::AddRestart(const OldDateTime& when, int crz, int cro) {
  const size_t at = NextEvent();
  Put(at, Date(when) + Time(when) + Be16(crz) + Be16(cro));
  // The restart mark 0xA0 takes byte 14, where a reduction's gross amount starts.
  PutByte(at + 14, 0xA0);
}

void Qm4400Image::AddEmptySlot() { NextEvent(); }

// ---- QM270T ----

size_t Qm270tImage::NextRecord() {
  const size_t at = 8192 + 640 * static_cast<size_t>(records_++);
  Put(at, std::string(18, '\0'));
  // Only the 18-byte header is zeroed; each 640-byte record keeps 0xFF elsewhere.
  return at;  // the ten blocks stay unwritten until a reduction fills them
}

void Qm270tImage::AddSerial(const std::string& eight) { Put(16 + 8 * static_cast<size_t>(serials_++), Fixed(eight, 8)); }

void Qm270tImage::AddVersion(const std::string& four) {
  Put(256 + 4 * static_cast<size_t>(versions_++), Fixed(four, 4));
}

void Qm270tImage::AddUser(const Qm270tEntry& owner, const std::vector<Qm270tEntry>& providers) {
  // A user takes 1120 bytes, ten 112-byte entries: the owner first, then providers.
  const size_t at = 768 + 1120 * static_cast<size_t>(users_++);
  // Writes the owner plus up to nine providers, e.g. two providers fill entries 0 to 2; further
  // providers are dropped.
  for (size_t k = 0; k <= providers.size() && k < 10; ++k) {
    const Qm270tEntry& e = k == 0 ? owner : providers[k - 1];
    Put(at + 112 * k, std::string(16, '\0') + Fixed(e.line1, 48) + Fixed(e.line2, 48));
  }
}

void Qm270tImage::AddReduction(const Qm270tReduction& r) {
  const size_t at = NextRecord();
  // Date 0 to 2, time 3 to 5, a NUL at 6, CRZ and CRO big-endian at 7 to 10, then the gross at 11
  // to 17.
  Put(at, Date(r.when) + Time(r.when) + '\0' + Be16(r.crz) + Be16(r.cro));
  Put(at + 11, BcdAmount(r.gross, 7));
  for (size_t k = 0; k < r.blocks.size() && k < 10; ++k) {
    const Qm270tBlock& b = r.blocks[k];
    // Five amounts make 35 bytes; with three rates each adding 7 bytes of total and 2 of code a
    // block is exactly the 62-byte stride.
    std::string block = BcdAmount(b.i, 7) + BcdAmount(b.f, 7) + BcdAmount(b.n, 7) +
                        BcdAmount(b.dt, 7) + BcdAmount(b.cant, 7);
    std::string codes;
    for (const auto& t : b.rates) {
      block += BcdAmount(t ? t->total : 0, 7);
      // An absent rate gets a zero total but 0xFF 0xFF codes.
      codes += t ? std::string{static_cast<char>(t->percent + (t->service ? 100 : 0)),
                               static_cast<char>(t->hundredths)}
                 : std::string(2, '\xFF');
    }
    Put(at + 18 + 62 * k, block + codes);
  }
}

void Qm270tImage::AddEvent(uint8_t kind, const OldDateTime& when, int crz, int cro,
                           const std::string& version) {
  const size_t at = NextRecord();
  Put(at, Date(when) + Time(when) + '\0' + Be16(crz) + Be16(cro));
  // The kind takes byte 11, where a reduction's gross starts; a version is written both at 12 and
  // at 16.
  PutByte(at + 11, kind);
  if (!version.empty()) {
    Put(at + 12, Fixed(version, 4));
    Put(at + 16, Fixed(version, 4));
  }
}

// ---- QM830 ----

size_t Qm830Image::NextRecord() {
  const size_t at = 8192 + 128 * static_cast<size_t>(records_++);
  // Each 128-byte record is wholly zeroed before use.
  Put(at, std::string(128, '\0'));
  return at;
}

void Qm830Image::AddSerial(const std::string& eight) { Put(16 + 8 * static_cast<size_t>(serials_++), Fixed(eight, 8)); }

void Qm830Image::AddVersion(const std::string& four) {
  Put(256 + 4 * static_cast<size_t>(versions_++), Fixed(four, 4));
}

void Qm830Image::AddUser(const std::string& line1, const std::string& line2) {
  // A 92-byte slot: 16 NULs and two 38-character lines.
  const size_t at = 768 + 92 * static_cast<size_t>(users_++);
  Put(at, std::string(16, '\0') + Fixed(line1, 38) + Fixed(line2, 38));
}

void Qm830Image::AddReduction(const Qm830Reduction& r) {
  // Read before NextRecord increments records_, so it is this record's own number.
  const size_t index = static_cast<size_t>(records_);
  const size_t at = NextRecord();
  // Bytes 10 and 11 stay zero before the 6-byte gross at 12 to 17.
  Put(at, Date(r.when) + Time(r.when) + Be16(r.crz) + Be16(r.cro));
  Put(at + 12, BcdAmount(r.gross, 6));
  std::string discounts;
  // Up to three 36-byte groups from 18: two label bytes, two 2-byte codes and five 6-byte amounts;
  // a missing group leaves its record bytes 0 and its discount 6 zero bytes.
  for (size_t g = 0; g < 3; ++g) {
    if (g >= r.groups.size()) {
      discounts += std::string(6, '\0');
      continue;
    }
    const Qm830Group& x = r.groups[g];
    const auto code = [](const std::optional<std::array<uint8_t, 2>>& c) {
      return c ? std::string{static_cast<char>((*c)[0]), static_cast<char>((*c)[1])} : std::string(2, '\xFF');
    };
    // An unwritten group stores every amount, its discount too, as 0xFF.
    const auto amount = [&](uint64_t v) { return x.unwritten ? std::string(6, '\xFF') : BcdAmount(v, 6); };
    Put(at + 18 + 36 * g, std::string{x.label1, x.label2} + code(x.rate1) + code(x.rate2) + amount(x.f) +
                              amount(x.i) + amount(x.n) + amount(x.total1) + amount(x.total2));
    discounts += amount(x.discount);
  }
  // The three 6-byte discounts live apart in a table at 0xCD300 with a 32-byte stride per record,
  // e.g. record 2 at 0xCD340.
  Put(0xCD300 + 32 * index, discounts);
}

void Qm830Image::AddEvent(uint8_t kind, const OldDateTime& when, int crz, int cro,
                          const std::string& version) {
  const size_t at = NextRecord();
  Put(at, Date(when) + Time(when) + Be16(crz) + Be16(cro));
  // The kind takes byte 12, where a reduction's gross begins, and a version follows at 13 to 16.
  PutByte(at + 12, kind);
  if (!version.empty()) Put(at + 13, Fixed(version, 4));
}

void Qm830Image::AddEmpty() { NextRecord(); }

}  // namespace testkit

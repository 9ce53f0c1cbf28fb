// Fiscal-memory image builder of the test kit.
#include "testing/image_builder.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace testkit {
namespace {

// Region starts within the image; versions, currencies and encodings use 16-byte slots, devices
// 32, users 80 and reductions the layout's length, so e.g. the version region holds 16 slots
// before kCurrencies and nothing stops a 17th from running into it.
constexpr size_t kHeader = 0;
constexpr size_t kVersions = 512;
constexpr size_t kCurrencies = 768;
constexpr size_t kEncodings = 1024;
constexpr size_t kDevices = 2048;
constexpr size_t kUsers = 4096;
constexpr size_t kReductions = 8192;

// Left-pads the decimal text with '0' to exactly `digits`, e.g. (42, 4) gives "0042"; a value with
// more digits throws instead of being cut.
std::string ZeroPadded(uint64_t value, int digits) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) > digits) throw std::invalid_argument("value too wide: " + s);
  return std::string(static_cast<size_t>(digits) - s.size(), '0') + s;
}

// Packs 0 to 99 as two BCD nibbles, e.g. 59 gives 0x59; values of 100 or more spill into the high
// nibble.
uint8_t Bcd(int twoDigits) { return static_cast<uint8_t>(((twoDigits / 10) << 4) | (twoDigits % 10)); }

}  // namespace

ImageDateTime ImageDateTimeOf(uint32_t secondsSince2000) {
  // 946684800 is the number of seconds from 1970-01-01 to 2000-01-01 in UTC, turning the image's
  // count into a time_t.
  const std::time_t t = static_cast<std::time_t>(secondsSince2000) + 946684800;
  std::tm tm{};
  gmtime_r(&t, &tm);
  // tm counts months from 0 and years from 1900, hence the corrections; summer is left false.
  return ImageDateTime{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Every byte starts as 0xFF, the never-written value, so regions no Add call touches read as
// empty.
FiscalImage::FiscalImage(ReductionLayout layout) : layout_(layout), bytes_(kSize, 0xFF) {}

// Text longer than `width` is cut and shorter text is padded with `fill`; at() throws if the field
// passes the 1 MB end.
void FiscalImage::PutText(size_t offset, const std::string& text, size_t width, char fill) {
  for (size_t i = 0; i < width; ++i)
    bytes_.at(offset + i) = static_cast<uint8_t>(i < text.size() ? text[i] : fill);
}

// Two digits per byte, the first in the high nibble, e.g. "1234" gives 0x12 0x34; an odd trailing
// digit is dropped.
void FiscalImage::PutDigits(size_t offset, const std::string& evenDigits) {
  for (size_t i = 0; i + 1 < evenDigits.size(); i += 2)
    bytes_.at(offset + i / 2) =
        static_cast<uint8_t>(((evenDigits[i] - '0') << 4) | (evenDigits[i + 1] - '0'));
}

void FiscalImage::PutBcd(size_t offset, uint64_t value, int digits) {
  PutDigits(offset, ZeroPadded(value, digits));
}

// Six bytes: day, month, two-digit year, hour, minute and second in BCD, with bit 7 of the hour
// set in summer time, e.g. 14 h summer gives 0x94.
std::vector<uint8_t> FiscalImage::DateTimeBytes(const ImageDateTime& w) const {
  return {Bcd(w.day),  Bcd(w.month), Bcd(w.year % 100),
          static_cast<uint8_t>(Bcd(w.hour) | (w.summer ? 0x80 : 0)), Bcd(w.minute), Bcd(w.second)};
}

void FiscalImage::PutDateTime(size_t offset, const ImageDateTime& when) {
  const auto b = DateTimeBytes(when);
  for (size_t i = 0; i < b.size(); ++i) bytes_.at(offset + i) = b[i];
}

void FiscalImage::PutDate(size_t offset, const ImageDateTime& when) {
  const auto b = DateTimeBytes(when);
  for (size_t i = 0; i < 3; ++i) bytes_.at(offset + i) = b[i];
}

void FiscalImage::SetHeader(const std::string& brand, const std::string& model,
                            const std::string& ecfType, const std::string& fabricationNumber) {
  // The fabrication number field is 21 bytes at 144, which ContainerMF in the seeds reads the
  // first 20 of.
  PutText(kHeader, brand, 20);
  PutText(kHeader + 20, model, 20);
  PutText(kHeader + 40, ecfType, 7);
  PutText(kHeader + 144, fabricationNumber, 21);
}

void FiscalImage::AddSoftwareVersion(const std::string& six, const ImageDateTime& installed) {
  // The post-increment numbers slots from 0, e.g. the third version goes to 512 + 32 = 544.
  const size_t slot = kVersions + 16 * static_cast<size_t>(versions_++);
  PutText(slot, six, 6);
  const auto b = DateTimeBytes(installed);
  for (size_t i = 0; i < 6; ++i) bytes_.at(slot + 6 + i) = b[i];
  // The slot's last four bytes are NULs, not 0xFF.
  PutText(slot + 12, "", 4, '\0');
}

void FiscalImage::AddCurrency(const std::string& symbol, const ImageDateTime& changed, int number1,
                              int number2) {
  const size_t slot = kCurrencies + 16 * static_cast<size_t>(currencies_++);
  PutText(slot, "", 4, '\0');
  PutText(slot + 4, symbol, 2);
  PutDateTime(slot + 6, changed);
  // Each number becomes four BCD digits in two bytes; a number above 9999 makes ZeroPadded throw.
  PutBcd(slot + 12, static_cast<uint64_t>(number1), 4);
  PutBcd(slot + 14, static_cast<uint64_t>(number2), 4);
}

void FiscalImage::AddGtEncoding(const std::string& tenLetters, const ImageDateTime& from) {
  const size_t slot = kEncodings + 16 * static_cast<size_t>(encodings_++);
  PutText(slot, tenLetters, 10);
  PutDateTime(slot + 10, from);
}

void FiscalImage::AddDevice(const std::string& serial, int userNumber,
                            const ImageDateTime& installed) {
  const size_t slot = kDevices + 32 * static_cast<size_t>(devices_++);
  PutText(slot, serial, 20);
  // The user number is one raw byte, not BCD.
  bytes_.at(slot + 20) = static_cast<uint8_t>(userNumber);
  PutDateTime(slot + 21, installed);
  PutText(slot + 27, "", 5, '\0');
}

void FiscalImage::AddUser(const ImageUser& user) {
  // The second user, for instance, starts at 4096 + 80 = 4176.
  const size_t slot = kUsers + 80 * static_cast<size_t>(users_++);
  PutDateTime(slot, user.registered);
  PutBcd(slot + 6, static_cast<uint64_t>(user.internalNumber), 4);
  PutBcd(slot + 8, static_cast<uint64_t>(user.cro), 4);
  PutText(slot + 10, user.cnpj, 20);
  PutText(slot + 30, user.ie, 20);
  PutText(slot + 50, user.im, 20);
  // The grand total takes 18 digits in bytes 70 to 78.
  if (user.grandTotal) PutBcd(slot + 70, *user.grandTotal, 18);  // else left 0xFF
  bytes_.at(slot + 79) = 0;
}

size_t FiscalImage::NextReductionOffset() const {
  // With kReduction512, for instance, the third slot (two already added) is at 8192 + 2 * 512 =
  // 9216.
  return kReductions + static_cast<size_t>(layout_.length) * static_cast<size_t>(reductions_);
}

void FiscalImage::AddReduction(const ImageReduction& r) {
  const size_t at = NextReductionOffset();
  ++reductions_;
  // The whole slot is zeroed before the fields go in, so bytes no field covers read as 0 rather
  // than 0xFF.
  for (int i = 0; i < layout_.length; ++i) bytes_.at(at + static_cast<size_t>(i)) = 0;
  PutDateTime(at, r.when);
  PutBcd(at + 6, static_cast<uint64_t>(r.crz), 4);
  PutBcd(at + 8, static_cast<uint64_t>(r.cro), 4);
  PutBcd(at + 10, static_cast<uint64_t>(r.coo), 6);
  // Gross sale: 14 digits in the 7 bytes 13 to 19.
  PutBcd(at + 13, r.grossSale, 14);
  // Pairs of 13-digit totals share a 13-byte group.
  const auto pair = [&](size_t offset, uint64_t first, uint64_t second) {
    // 26 digits fill 13 bytes, so byte 6 of the group holds the last digit of the first total in
    // its high nibble and the first digit of the second in its low nibble.
    PutDigits(at + offset, ZeroPadded(first, 13) + ZeroPadded(second, 13));
  };
  pair(20, r.cancelIcms, r.cancelIssqn);
  pair(33, r.discountIcms, r.discountIssqn);
  pair(46, r.surchargeIcms, r.surchargeIssqn);
  pair(59, r.f1, r.f2);
  pair(72, r.i1, r.i2);
  pair(85, r.n1, r.n2);
  // Sixteen rate totals in eight 13-byte groups at 98 to 201, ending just where the rate codes
  // start at 202.
  for (int k = 0; k < 16; k += 2) {
    const uint64_t even = r.rates[k] ? r.rates[k]->total : 0;
    const uint64_t odd = r.rates[k + 1] ? r.rates[k + 1]->total : 0;
    pair(98 + 13 * static_cast<size_t>(k / 2), even, odd);
  }
  for (int k = 0; k < 16; ++k) {
    const size_t d = at + 202 + 2 * static_cast<size_t>(k);
    if (r.rates[k]) {
      // The code byte is the whole percent plus 100 for ISSQN, e.g. 5 % ISSQN gives 105, and the
      // hundredths take the next byte; a free slot is 0xFE 0xFE.
      bytes_.at(d) = static_cast<uint8_t>(r.rates[k]->percent + (r.rates[k]->issqn ? 100 : 0));
      bytes_.at(d + 1) = static_cast<uint8_t>(r.rates[k]->hundredths);
    } else {
      bytes_.at(d) = 0xFE;
      bytes_.at(d + 1) = 0xFE;
    }
  }
  pair(234, r.fs1, r.fs2);
  pair(247, r.is1, r.is2);
  pair(260, r.ns1, r.ns2);
  // Non-fiscal total: 14 digits in bytes 273 to 279.
  PutBcd(at + 273, r.nonFiscal, 14);
  // The movement date splits the year into century and year, e.g. 2010 gives 0x20 then 0x10, at
  // the layout's offset.
  const size_t m = at + static_cast<size_t>(layout_.movementDate);
  bytes_.at(m) = Bcd(r.movement.day);
  bytes_.at(m + 1) = Bcd(r.movement.month);
  bytes_.at(m + 2) = Bcd(r.movement.year / 100);
  bytes_.at(m + 3) = Bcd(r.movement.year % 100);
  // The flag byte holds only the layout's ISSQN-discount bit or 0, since the two layouts keep the
  // bit in different places.
  bytes_.at(at + static_cast<size_t>(layout_.flags)) = r.issqnDiscounts ? layout_.issqnDiscountBit : 0;
}

void FiscalImage::AddMarker(uint8_t marker, const ImageDateTime& when, int crz, int cro) {
  const size_t at = NextReductionOffset();
  ++reductions_;
  for (int i = 0; i < layout_.length; ++i) bytes_.at(at + static_cast<size_t>(i)) = 0;
  PutDateTime(at, when);
  PutBcd(at + 6, static_cast<uint64_t>(crz), 4);
  PutBcd(at + 8, static_cast<uint64_t>(cro), 4);
  // The marker lands on byte 13, the first byte of the gross sale in a reduction slot, and every
  // other field after the counters stays 0.
  bytes_.at(at + 13) = marker;
}

void FiscalImage::AddVoidSlot() {
  const size_t at = NextReductionOffset();
  ++reductions_;
  // Consumes a slot like the other two adders but leaves it all zero.
  for (int i = 0; i < layout_.length; ++i) bytes_.at(at + static_cast<size_t>(i)) = 0;
}

void FiscalImage::AddEvent(const std::vector<uint8_t>& event) {
  // eventCursor_ starts at 0xFFFE0 and moves down; an event longer than the room left below it
  // throws.
  if (event.size() > eventCursor_) throw std::out_of_range("event area full");
  // Stored reversed: the kind byte ends up just below the previous event.
  for (size_t i = 0; i < event.size(); ++i) bytes_.at(eventCursor_ - 1 - i) = event[i];
  eventCursor_ -= event.size();
}

void FiscalImage::AddRestart(const ImageDateTime& when, int crz, int cro, bool userMark) {
  std::vector<uint8_t> e(16, 0);
  e[0] = 3;
  const auto dt = DateTimeBytes(when);
  std::copy(dt.begin(), dt.end(), e.begin() + 1);
  // The CRZ splits into two BCD bytes, e.g. 1234 gives 0x12 0x34; bytes 12 to 15 stay 0.
  e[7] = Bcd(crz / 100);
  e[8] = Bcd(crz % 100);
  e[9] = Bcd(cro / 100);
  e[10] = Bcd(cro % 100);
  e[11] = userMark ? 'U' : ' ';
  AddEvent(e);
}

void FiscalImage::AddDetailTapePrintout(const ImageDateTime& when, int cfd, int firstCoo,
                                        int lastCoo, const std::string& requesterCnpj) {
  std::vector<uint8_t> e(32, 0);
  e[0] = 1;
  const auto dt = DateTimeBytes(when);
  std::copy(dt.begin(), dt.end(), e.begin() + 1);
  const auto six = [&](size_t at, int value) {
    // Six digits in three BCD bytes, e.g. 123456 gives 0x12 0x34 0x56.
    e[at] = Bcd(value / 10000);
    e[at + 1] = Bcd(value / 100 % 100);
    e[at + 2] = Bcd(value % 100);
  };
  six(7, cfd);
  six(11, firstCoo);
  six(14, lastCoo);
  // The requester's CNPJ takes bytes 17 to 30, cut or padded with spaces; bytes 10 and 31 stay 0.
  for (size_t i = 0; i < 14; ++i) e[17 + i] = static_cast<uint8_t>(i < requesterCnpj.size() ? requesterCnpj[i] : ' ');
  AddEvent(e);
}

void FiscalImage::AddDecimals(const ImageDateTime& when, int quantityDecimals,
                              int unitValueDecimals) {
  std::vector<uint8_t> e(16, 0);
  e[0] = 4;
  const auto dt = DateTimeBytes(when);
  std::copy(dt.begin(), dt.end(), e.begin() + 1);
  // Both counts are raw bytes at 12 and 13, after the date and time at 1 to 6.
  e[12] = static_cast<uint8_t>(quantityDecimals);
  e[13] = static_cast<uint8_t>(unitValueDecimals);
  AddEvent(e);
}

void FiscalImage::Save(const std::string& path) const {
  // The file is truncated first, and only a failed open throws.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
}

}  // namespace testkit

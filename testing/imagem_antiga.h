// Builds fiscal-memory images of the older models (1 MB, never-written bytes 0xFF) from a
// short description: the QM190/QM270R layout (208-byte fiscal records), the QM4400 layout
// (229-byte events), the QM270T layout (640-byte records with ten totaliser blocks) and the
// QM830 layout (128-byte records, three groups, the discount area). Written from the
// layout tables alone, never from the converters, so the two check each other.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct OldDateTime {
  int day = 1, month = 1, year = 2005;  // two-digit years are written as they stand
  int hour = 0, minute = 0, second = 0;
  bool summer = false;
};

// Packed BCD of an amount in cents over n bytes.
std::string BcdAmount(uint64_t cents, int bytes);

// A tax rate: whole percent and hundredths; service rates get 100 added in the image.
struct OldRate {
  int percent = 0, hundredths = 0;
  bool service = false;
  uint64_t total = 0;
};

class OldImage {
 public:
  OldImage();
  void Save(const std::string& path, size_t length = 0x100000) const;
  const std::string& bytes() const { return image_; }
  void Put(size_t offset, const std::string& bytes);
  void PutByte(size_t offset, uint8_t byte) { image_[offset] = static_cast<char>(byte); }

 protected:
  static std::string Date(const OldDateTime& t);
  static std::string Time(const OldDateTime& t);
  static std::string Be16(int v);
  std::string image_;
};

// QM190 and QM270R: serials from 16, versions from 256, 112-byte users from 768, 208-byte
// fiscal records from 8192.
struct Qm190Reduction {
  OldDateTime when;
  int crz = 0, cro = 0;
  uint64_t gross = 0, f = 0, i = 0, n = 0, discount = 0, cancel = 0, iof = 0;
  std::vector<OldRate> rates;  // slots 1.. in order; the rest never written
};
class Qm190Image : public OldImage {
 public:
  void AddSerial(const std::string& eight);
  void AddVersion(const std::string& four);
  void AddUser(const std::string& line1, const std::string& line2);
  void AddReduction(const Qm190Reduction& r);
  // Kinds 0xA0 (restart), 0xB0 (registration), 0xC0, 0xD0, 0xE0 (version in bytes 16-19).
  void AddEvent(uint8_t kind, const OldDateTime& when, int crz, int cro, const std::string& version = "");
  void AddEmpty();  // a record whose first byte is 0
  int records() const { return records_; }

 private:
  size_t NextRecord();
  int serials_ = 0, versions_ = 0, users_ = 0, records_ = 0;
};

// QM4400: serials from 64, 16-byte versions from 256, 112-byte users from 768, 229-byte
// events from 8192.
struct Qm4400Rate {
  uint8_t code0 = 0, code1 = 0;  // as stored (100 added for ISSQN)
  uint64_t total = 0;
};
struct Qm4400Reduction {
  OldDateTime when;
  int crz = 0, cro = 0;
  uint64_t gross = 0, dt = 0, ds = 0, cant = 0, cans = 0, at = 0, as = 0, f = 0, i = 0, n = 0;
  std::array<std::optional<Qm4400Rate>, 16> rates;
  bool zeroGross = false;  // gross sale bytes all 0x00
};
class Qm4400Image : public OldImage {
 public:
  void AddSerial(const std::string& eight);
  void AddVersion(const std::string& four, const OldDateTime& when);
  void AddUser(const OldDateTime& when, int cro, const std::string& line1, const std::string& line2,
               int reductionsBefore = 0);
  void AddReduction(const Qm4400Reduction& r);
  void AddRestart(const OldDateTime& when, int crz, int cro);
  void AddEmptySlot();
  int events() const { return events_; }

 private:
  size_t NextEvent();
  int serials_ = 0, versions_ = 0, users_ = 0, events_ = 0;
};

// QM270T: 1120-byte users (owner and up to nine providers), 640-byte records with ten
// 62-byte totaliser blocks from byte 18.
struct Qm270tBlock {
  uint64_t i = 0, f = 0, n = 0, dt = 0, cant = 0;
  std::array<std::optional<OldRate>, 3> rates;
};
struct Qm270tReduction {
  OldDateTime when;
  int crz = 0, cro = 0;
  uint64_t gross = 0;
  std::vector<Qm270tBlock> blocks;  // block 0 the owner; the rest never written
};
struct Qm270tEntry {
  std::string line1, line2;
};
class Qm270tImage : public OldImage {
 public:
  void AddSerial(const std::string& eight);
  void AddVersion(const std::string& four);
  void AddUser(const Qm270tEntry& owner, const std::vector<Qm270tEntry>& providers);
  void AddReduction(const Qm270tReduction& r);
  // Kinds 0xA0, 0xB0, 0xB1, 0xC0, 0xD0, 0xE0 (version in bytes 12-15 and 16-19).
  void AddEvent(uint8_t kind, const OldDateTime& when, int crz, int cro, const std::string& version = "");
  int records() const { return records_; }

 private:
  size_t NextRecord();
  int serials_ = 0, versions_ = 0, users_ = 0, records_ = 0;
};

// QM830: 92-byte users, 128-byte records with three 36-byte groups, 6-byte amounts, and
// the discount area at 0xCD300 (32 bytes per record).
struct Qm830Group {
  char label1 = ' ', label2 = ' ';
  std::optional<std::array<uint8_t, 2>> rate1, rate2;  // codes as stored
  uint64_t f = 0, i = 0, n = 0, total1 = 0, total2 = 0;
  uint64_t discount = 0;
  bool unwritten = false;  // every amount 0xFF
};
struct Qm830Reduction {
  OldDateTime when;
  int crz = 0, cro = 0;
  uint64_t gross = 0;
  std::vector<Qm830Group> groups;  // up to three; missing ones all 0x00
};
class Qm830Image : public OldImage {
 public:
  void AddSerial(const std::string& eight);
  void AddVersion(const std::string& four);
  void AddUser(const std::string& line1, const std::string& line2);
  void AddReduction(const Qm830Reduction& r);
  // Version in bytes 13-16.
  void AddEvent(uint8_t kind, const OldDateTime& when, int crz, int cro, const std::string& version = "");
  void AddEmpty();
  int records() const { return records_; }

 private:
  size_t NextRecord();
  int serials_ = 0, versions_ = 0, users_ = 0, records_ = 0;
};

}  // namespace testkit

// Builds fiscal-memory images (1 MB, never-written bytes 0xFF) of the detail-tape
// generation from a short description: header, software versions, currency symbols,
// GT encodings, detail-tape devices, users, reduction records and the reversed event
// area. Written from the image layout alone, so that it checks the reader.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct ImageDateTime {
  int day = 1, month = 1, year = 2008;
  int hour = 0, minute = 0, second = 0;
  bool summer = false;
};
// Seconds since 01/01/2000 as the image's date and time (both count in local time).
ImageDateTime ImageDateTimeOf(uint32_t secondsSince2000);

// Where the reduction records of the two reader generations differ.
struct ReductionLayout {
  int length;
  int movementDate;  // day, month, century, year
  int flags;
  uint8_t issqnDiscountBit;
};
inline constexpr ReductionLayout kReduction512{512, 285, 309, 0x01};
inline constexpr ReductionLayout kReduction305{305, 299, 303, 0x80};

struct ImageRate {
  int percent = 0;     // whole percent
  int hundredths = 0;
  bool issqn = false;
  uint64_t total = 0;  // in cents
};

// Amounts are in cents.
struct ImageReduction {
  ImageDateTime when;
  int crz = 0, cro = 0, coo = 0;
  uint64_t grossSale = 0;
  uint64_t cancelIcms = 0, cancelIssqn = 0;
  uint64_t discountIcms = 0, discountIssqn = 0;
  uint64_t surchargeIcms = 0, surchargeIssqn = 0;
  uint64_t f1 = 0, f2 = 0, i1 = 0, i2 = 0, n1 = 0, n2 = 0;
  uint64_t fs1 = 0, fs2 = 0, is1 = 0, is2 = 0, ns1 = 0, ns2 = 0;
  std::array<std::optional<ImageRate>, 16> rates;  // empty slots are free
  uint64_t nonFiscal = 0;
  ImageDateTime movement;
  bool issqnDiscounts = false;
};

struct ImageUser {
  ImageDateTime registered;
  int internalNumber = 0;
  int cro = 0;
  std::string cnpj;  // as printed, "12.345.678/0001-90"
  std::string ie;
  std::string im;
  std::optional<uint64_t> grandTotal;  // none: not recorded (0xFF bytes)
};

class FiscalImage {
 public:
  static constexpr size_t kSize = 0x100000;

  explicit FiscalImage(ReductionLayout layout = kReduction512);

  void SetHeader(const std::string& brand, const std::string& model, const std::string& ecfType,
                 const std::string& fabricationNumber);
  void AddSoftwareVersion(const std::string& sixCharacters, const ImageDateTime& installed);
  void AddCurrency(const std::string& symbol, const ImageDateTime& changed, int number1 = 0,
                   int number2 = 0);
  void AddGtEncoding(const std::string& tenLetters, const ImageDateTime& from);
  void AddDevice(const std::string& serial, int userNumber, const ImageDateTime& installed);
  void AddUser(const ImageUser& user);

  void AddReduction(const ImageReduction& reduction);
  // A slot that marks the start of a new user (byte 13 of 0xB0 or above) or its pair (0xA0).
  void AddMarker(uint8_t marker, const ImageDateTime& when, int crz, int cro);
  // A slot whose first byte is 0: it holds no reduction.
  void AddVoidSlot();

  void AddRestart(const ImageDateTime& when, int crz, int cro, bool userMark);
  void AddDetailTapePrintout(const ImageDateTime& when, int cfd, int firstCoo, int lastCoo,
                             const std::string& requesterCnpj);
  void AddDecimals(const ImageDateTime& when, int quantityDecimals, int unitValueDecimals);
  // Any event given with its kind byte first; it is stored reversed, growing downward.
  void AddEvent(const std::vector<uint8_t>& event);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& MutableBytes() { return bytes_; }
  void Save(const std::string& path) const;

  // Offset of the next reduction slot.
  size_t NextReductionOffset() const;

 private:
  void PutText(size_t offset, const std::string& text, size_t width, char fill = ' ');
  void PutDigits(size_t offset, const std::string& evenDigits);
  void PutBcd(size_t offset, uint64_t value, int digits);
  void PutDateTime(size_t offset, const ImageDateTime& when);
  void PutDate(size_t offset, const ImageDateTime& when);
  std::vector<uint8_t> DateTimeBytes(const ImageDateTime& when) const;

  ReductionLayout layout_;
  std::vector<uint8_t> bytes_;
  int versions_ = 0, currencies_ = 0, encodings_ = 0, devices_ = 0, users_ = 0, reductions_ = 0;
  size_t eventCursor_ = 0xFFFE0;
};

}  // namespace testkit

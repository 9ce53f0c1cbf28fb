/*
 * Walks a record's numeric part as a chain of two-digit line codes. Each code fixes how many
 * digits follow it and how many 0xFF-ended texts it takes from the text part, so the numeric and
 * text cursors advance together line by line. CheckCoupon and CheckRecordSequence use the coupon
 * table and stop at its first closing line. VoucherIsCoupon uses the voucher table and takes any
 * code foreign to it as a coupon.
 */
#include "reader/coupon_check.h"

#include <cstring>

namespace tornel {
namespace {

// digits are the characters after the code, texts the 0xFF-ended texts the line consumes, and
// closes marks a line that ends a coupon.
struct LineCode {
  char code[3];
  unsigned char digits;
  unsigned char texts;
  bool closes;
};

// The closing lines carry the digits of the detail-tape decoder's layout: duration (7) and
// amount (12), with the stored message's position (6) for "15".
constexpr LineCode kCupom[] = {
    {"01", 10, 3, false}, {"02", 40, 3, false}, {"03", 40, 3, false}, {"04", 26, 0, false},
    {"05", 15, 0, false}, {"06", 26, 0, false}, {"07", 21, 0, false}, {"08", 37, 0, false},
    {"09", 25, 0, false}, {"10", 14, 1, false}, {"11", 0, 0, false},  {"12", 10, 0, false},
    {"13", 19, 4, true},  {"14", 16, 0, false}, {"15", 25, 3, true},  {"17", 0, 0, false},
    {"18", 1, 0, false},  {"21", 1, 0, false}};
constexpr LineCode kComprovante[] = {
    {"01", 46, 3, false}, {"02", 0, 1, false}, {"03", 6, 0, false}, {"12", 10, 0, false}, {"13", 0, 0, true}};

template <size_t N>
const LineCode* Find(const LineCode (&table)[N], const std::string& s, size_t at) {
  // Fewer than two characters left means no code, the same as an unknown one.
  if (at + 2 > s.size()) return nullptr;
  for (const auto& c : table)
    if (s.compare(at, 2, c.code, 2) == 0) return &c;
  return nullptr;
}

size_t SkipTexts(const std::string& text, size_t at, unsigned count) {
  for (unsigned i = 0; i < count && at < text.size(); ++i) {
    // A last text with no 0xFF runs to the end of the text part.
    const size_t end = text.find('\xFF', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return at;
}

}  // namespace

CouponCut CheckCoupon(const std::string& numeric, const std::string& text) {
  size_t n = 0, t = 0;
  while (n + 2 <= numeric.size()) {
    const LineCode* c = Find(kCupom, numeric, n);
    if (c == nullptr) return {CouponCut::kInvalido, n, t};
    // E.g. "01" at 0 moves n to 12 and t past three texts. A non-closing line that overruns the
    // numeric part ends the loop and counts as whole.
    n += 2 + c->digits;
    t = SkipTexts(text, t, c->texts);
    if (!c->closes) continue;
    if (n > numeric.size()) break;
    const size_t after = numeric.size() - n;
    // Only the "13" closing ends in '3'; the "15" closing below splits on anything left in either
    // part.
    if (c->code[1] == '3') {
      // A closing with nine characters behind it keeps the coupon; texts beyond its four go.
      if (after == 0 || after == 9) return {CouponCut::kInteiro, n, t};
      return {CouponCut::kDividido, n, t};
    }
    if (after > 0 || t < text.size()) return {CouponCut::kDividido, n, t};
    return {CouponCut::kInteiro, n, t};
  }
  // No closing line was reached, or the numeric part is empty: whole, with both parts kept entire.
  return {CouponCut::kInteiro, numeric.size(), text.size()};
}

bool CheckRecordSequence(const std::string& numeric, const std::string& text) {
  if (numeric.compare(0, 2, "01") != 0) return false;
  size_t n = 0, t = 0;
  while (n + 2 <= numeric.size()) {
    const LineCode* c = Find(kCupom, numeric, n);
    if (c == nullptr) return false;
    n += 2 + c->digits;
    t = SkipTexts(text, t, c->texts);
    if (c->closes) return n <= numeric.size();
  }
  return false;
}

bool VoucherIsCoupon(const std::string& numeric) {
  for (size_t n = 0; n + 2 <= numeric.size();) {
    const LineCode* c = Find(kComprovante, numeric, n);
    // A code unknown to the voucher table marks a coupon; reaching the voucher's closing "13"
    // first, or running out, does not.
    if (c == nullptr) return true;
    if (c->closes) return false;
    n += 2 + c->digits;
  }
  return false;
}

}  // namespace tornel

// The line-code walk of coupon records (a chain of two-digit codes, each followed by a fixed
// count of digits and texts) that tells a whole coupon, two coupons stored in one record,
// and a credit or debit voucher that is in fact a coupon.
#pragma once
#include <cstddef>
#include <string>

namespace tornel {

struct CouponCut {
  enum Outcome { kInteiro, kDividido, kInvalido } outcome = kInteiro;
  size_t numeric = 0;  // the first coupon's extent in the numeric part
  size_t text = 0;     // and in the text part
};

// A coupon's numeric and text parts: whole (cut to `numeric`/`text`, which drops what the
// closing line leaves behind), split there, or invalid.
CouponCut CheckCoupon(const std::string& numeric, const std::string& text);

// True when the parts start with "01" and stay valid up to a closing line.
bool CheckRecordSequence(const std::string& numeric, const std::string& text);

// A voucher record (kind 31) whose codes are not the voucher's own: it holds a coupon.
bool VoucherIsCoupon(const std::string& numeric);

}  // namespace tornel

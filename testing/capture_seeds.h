// Seed corpora of the capture fuzz targets, made by the test kit's writers; each seed is one
// input in the form of testing/fuzz_inputs.h, under a name that says what it holds.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace testkit {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // name, input

// Detail-tape capture sets: a fiscal coupon, a non-fiscal voucher with its cancellation and
// the documents around it, a credit voucher, a passenger ticket, a day ended by its Z
// reduction, a capture in the old layout.
Seeds DetailTapeSeeds();
// Z-report captures: a coupon, vouchers and the reduction, as streams and as scanned frames.
Seeds ZReportSeeds();
// Fiscal-memory images of each model, one input per reader.
Seeds ImageSeeds();

}  // namespace testkit

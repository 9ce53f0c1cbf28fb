// A ready-made printer of the newer generation for the reader's tests, the end-to-end run
// and the benchmark: one QM510 on one timeline, its detail-tape memory holding days of sales
// (a state record, coupons, a withdrawal, a management report and the day's Z reduction)
// and its fiscal memory (the test kit's image of the printer) with one reduction a day.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testing/capture_writer.h"
#include "testing/detail_tape_memory.h"
#include "testing/fake_newgen_printer.h"
#include "testing/image_builder.h"

namespace testkit {

struct NewGenDay {
  uint32_t start = 0;        // seconds since 01/01/2000 of the day's first record
  int firstCoo = 0;          // COO of the day's first document
  int rzCoo = 0;             // COO of the day's Z reduction
  int crz = 0;
  uint32_t stateAddress = 0; // the day's state record
};

struct NewGenSample {
  NewGenConfig config;
  DetailTapeMemory memory;
  FiscalImage image;                     // the printer's fiscal memory with its reductions
  std::vector<ImageReduction> reductions;
  CabecalhoCaptura header;
  std::vector<NewGenDay> days;
  int lastCoo = 0;
  int lastCrz = 0;  // the reduction before the memory's first day (a memory put in later)
};

// 10/12/2010 08:00:00 in seconds since 01/01/2000.
inline constexpr uint32_t kNewGenFirstDay = 345283200;

NewGenSample BuildNewGenSample(int days, int couponsPerDay, Payload payload = Payload::Encoded);

// A memory put in a printer whose COO and CRZ had reached `lastCoo` and `lastCrz`, holding a
// day of sales per entry of `couponsPerDay`.
NewGenSample BuildNewGenSampleAfter(int lastCoo, int lastCrz, const std::vector<int>& couponsPerDay);

// Appends one day of sales to the sample (the next day, the next COOs and CRZ). COOs go on
// from `lastCoo`, past 999999 to 1. A day not `reduced` is still open: its documents, and
// no Z reduction yet (its `rzCoo` stays 0). A day that `opensWithX` begins with an X reading
// (the fiscal day opened by it), right after its state record.
void AddNewGenDay(NewGenSample& sample, int coupons, Payload payload = Payload::Encoded, bool reduced = true,
                  bool opensWithX = false);

// The item descriptions the sample's coupons carry, for checks on decoded output.
const std::vector<std::string>& NewGenItemNames();

}  // namespace testkit

// Seed corpora of the fuzz targets of the driver's and the window program's other inputs,
// made by the test kit from the formats (never from the readers' code); each seed is one
// input in the form of testing/fuzz_inputs.h, under a name that says what it holds.
#pragma once
#include "testing/capture_seeds.h"

namespace testkit {

// XML coupon files: a whole coupon, a minimal one, one with a consumer, entities and several
// payments, and malformed ones; the last byte tells the stand-in exports their answer.
Seeds XmlCouponSeeds();
// Settings store files (as the store writes them, and hand-edited ones) with a value to write.
Seeds StoreSeeds();
// Zemic containers ".MF", ".MFD" and ".RZ" of one sample printer.
Seeds ZemicSeeds();
// The command transport's operations on each model with the printer's answers: status
// answers, command answers, error answers, long answers into RETORNO.TXT.
Seeds AnswerSeeds();

}  // namespace testkit

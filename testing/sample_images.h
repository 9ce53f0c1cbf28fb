// Ready-made fiscal-memory images for tests and the sample capture.
#pragma once
#include <vector>

#include "testing/capture_writer.h"
#include "testing/image_builder.h"

namespace testkit {

// Three users, four reductions (two user markers between them), the events of every
// kind, two software versions, currency symbols, GT encodings and two devices. The
// first reduction holds three rates, one of them ISSQN 17.00 % in slot 4.
FiscalImage SampleImageThreeUsers();

// The fiscal memory of the printer whose detail tape the header describes: its serial
// number, brand, model (QM510, the model of code 10053), software version, user with CNPJ
// and IE, detail-tape device, GT encoding, currency and decimals, with the reductions given.
FiscalImage SampleImageOfPrinter(const CabecalhoCaptura& header,
                                 const std::vector<ImageReduction>& reductions);

// One user and six reductions with movement dates from 20/12/2007 to 03/02/2008,
// CRZ 1 to 6 and COO 990, 999, 1200, 1500, 2000, 2300.
FiscalImage SampleImageForSelection();

}  // namespace testkit

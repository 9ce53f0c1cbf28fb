// The Ato COTEPE record writers of the Z-report run (module MAtoCotepZ): from the thread's
// open BancoZ they write E1.txt, E2.txt, E14.txt, E15.txt and E16.txt into PastaRegistros,
// every line at its record's length, every file created also when it selects nothing. They
// catch no error: one leaves the writer (its file and queries closed) and reaches the run.
#pragma once
#include <string>

namespace MAtoCotepZ {

// Points PastaRegistros at the folder (no trailing backslash), opens BancoZ of the run's
// base folder and runs the five writers in their order; the database is closed when they
// are done and left to the caller on an error.
void GeraAtoCotepZ(const std::string& pasta);

// The record prefix's serial number and model, the user's CNPJ and the decimals.
void GeraE01();
// The prefix's user number ("00").
void GeraE02();
void GeraE14();
void GeraE15();
void GeraE16();

}  // namespace MAtoCotepZ

// The Ato COTEPE record writers of the detail-tape run (module MAtoCotepMFD): they read
// the thread's open BancoMFD and write E1.txt, E2.txt and E14.txt to E21.txt into
// PastaRegistros. Every writer creates its file, also when it selects nothing, so no file
// of an earlier run is joined again; an error leaves the writer (its file and queries
// closed) and reaches the run.
#pragma once
#include <string>

namespace MAtoCotepMFD {

// The reading period and its mode from the first row of DadosECF.
void LePeriodoLeitura();
// True when a row of that date (yyyymmdd) and COO (six digits) lies in the reading
// period; the COO restart past 999999 counts the later rows in the next million.
bool DentroDoPeriodo(const std::string& data, const std::string& coo);
// Sets CooAnterior to "0" and clears CooReiniciado, as each writer of E14 to E21 does.
void ReiniciaContagemCoo();

void GeraE01();
// The record prefix from DadosECF; a failure is shown as "Dados ECF: " and passed on as
// an error already shown.
void LeDadosECF();
void GeraE02();
void GeraE14();
void GeraE15();
void GeraE16();
void GeraE17();
void GeraE18();
void GeraE19();
void GeraE20();
// A failure is shown as "MFD_E21" and the description, then passed on as already shown.
void GeraE21();

}  // namespace MAtoCotepMFD

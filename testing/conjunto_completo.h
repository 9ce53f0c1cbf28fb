// A detail-tape capture set of two days (or more) holding every kind of document the decoder reads
// (a supply, coupons with discounts, payments and a cancelled item, an X reading, a
// non-fiscal voucher and its cancellation, a withdrawal, a payment reversal, a management
// report, a coupon cancellation and the Z reduction), each day opened by the printer-data
// record, with the fiscal-memory image of the same printer; and where each document lies in
// both streams, so tests can damage or cut one and know what went before it.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testkit {

struct DocumentoCapturado {
  int tipo = 0;          // record type
  int coo = 0;           // 0 for a record that is no document (the printer data)
  int dia = 0;           // from 0
  uint64_t inicio1 = 0;  // its sync mark in stream 1 (".1")
  uint64_t inicio2 = 0;  // its first text in stream 2 (".2")
  uint64_t fim1 = 0;     // where the next record's mark starts
  uint64_t fim2 = 0;
};

struct ConjuntoCompleto {
  std::string um, dois, quatro;  // the members ".1", ".2" and ".4"
  std::vector<DocumentoCapturado> documentos;
  // The first document of the given type of a day.
  const DocumentoCapturado& Primeiro(int tipo, int dia = 0) const;
  // The day's fiscal coupon a reversal changed (the last before it), and the day's coupons after it.
  int CupomEstornado(const DocumentoCapturado& estorno, std::set<int>* depois = nullptr) const;
};

// versao: the printer's software version, in the header and the printer data (from 01.05.00
// a coupon's cancellation no longer steps the CCF).
ConjuntoCompleto MontaConjuntoCompleto(int dias = 2, const std::string& versao = "010000");

}  // namespace testkit

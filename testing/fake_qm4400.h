// The fake printer's QM4400 model, plugged into FakePrinter as its extension: every answer
// is ':', the command byte, a two-character status ("00" accepted) and the data from the
// seventh byte on, at each query's exact length (document state 59, serial and last Z 57,
// fiscal totals 393, counters 1001, CNPJ 115, rates 87, tables 1425, last document 227,
// last vouchers 397, MICR 999, cheque table 3130). It keeps a coupon (opening and the COO,
// items, closing and its total, payments and what is still owed), the document state, the
// programmed rates, payment forms, totalisers and report names, the owner header closed by
// FF CR, a serial fiscal-memory reading ended by 0xFF, and the cheque commands. Any command
// can be answered once with another status ("11", "15", "18"). Written from the QM4400's
// wire format, not from the driver.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/fake_printer.h"

namespace testkit {

struct Qm4400Registers {
  // A type character (upper case ICMS, lower case ISS) and four digits.
  std::vector<std::string> rates = {"T1700", "T1200", "T1800"};
  // A type character ('V' takes a linked voucher) and the name; "" an empty slot.
  std::array<std::string, 16> payments{};
  // The sign ('+' receipt, '-' withdrawal) and the name; "" an empty entry.
  std::array<std::string, 16> totalizers{};
  // Management-report names; "" an empty slot.
  std::array<std::string, 16> reports{};
  std::string serial = "1234567";  // seven digits
  std::string cashier = "0007";
  std::string zDate = "310124", zTime = "235900";
  std::string date = "010224", time = "103000";
  std::string ownerHeader = "KESTRO COMERCIO DE TESTE LTDA";
  std::string cnpj = "12.345.678/0001-90", ie = "123.456.789.012";
  std::string currency = "R$";
  std::string minutesOn = "0123", minutesPrinting = "0045";
  // A serial fiscal-memory reading: these bytes, then 0xFF.
  std::string memoryReading = "LEITURA DA MEMORIA FISCAL\r\nQM051000000012345678\r\n";
  std::string micr = "<03412345<0010000015>123456789012:";
  std::string chequeTable = "001 10 20 30 40 50 60 70 80 90 11 21 1";
  // Further fields of a query's answer: command byte, then offset and text.
  std::map<uint8_t, std::map<size_t, std::string>> fields;

  Qm4400Registers();
};

class FakeQm4400 {
 public:
  explicit FakeQm4400(FakePrinter& printer);
  ~FakeQm4400();  // removes itself
  FakeQm4400(const FakeQm4400&) = delete;
  FakeQm4400& operator=(const FakeQm4400&) = delete;

  Qm4400Registers registers() const;
  void SetRegisters(const Qm4400Registers& registers);

  int coo() const;
  void SetCoo(int coo);
  // The amount of the open coupon (cents); what is still owed is this less the payments.
  void SetDue(uint64_t cents);
  uint64_t paid() const;
  // '0' nothing open, '1' a fiscal coupon, '2' a management report, '3' a linked voucher.
  char documentState() const;
  void SetDocumentState(char state);
  // The next command starting with `prefix` is answered with `status` in place of "00",
  // at its usual length.
  void StatusNext(const std::string& prefix, const std::string& status);
  // Answers no command (the status requests still are).
  void SetSilent(bool silent);
  // The serial fiscal-memory reading stops after this many bytes and never sends its 0xFF.
  void CutReadingAfter(size_t bytes);

  struct State;

 private:
  FakePrinter& printer_;
  std::shared_ptr<State> state_;
};

}  // namespace testkit

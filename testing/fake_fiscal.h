// The fake printer's fiscal model, plugged into FakePrinter as its extension: the coupon
// (opening ":A" and the COO, items ":+" and their number, a tax rate not programmed ":E18",
// closing ":F" and the total, cancellation ":C", payments, non-fiscal receipts) and the
// register model (tax rates, payment forms, non-fiscal totalisers, counters, totals,
// COO and grand total, configuration with 'X' keeping a position, owner header, document
// state) answering each query at its model's length. Written from the wire formats of the
// older printers, not from the driver. Commands it does not model go on to FakePrinter.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/fake_printer.h"

namespace testkit {

struct FiscalRegisters {
  // A type character and four digits: upper case ('S' on QM270) ICMS, lower case ISS.
  std::vector<std::string> rates = {"T1700", "T1200", "T1800"};
  // A type character ('V' allows a linked voucher) and the name; "" an empty entry.
  std::array<std::string, 16> payments{};
  // The non-fiscal totalisers: a character and the name; "" an empty entry.
  std::array<std::string, 16> totalizers{};
  // The linked-voucher totalisers (names of 21 characters); "" an empty entry.
  std::array<std::string, 16> linked{};
  std::string counters = std::string(898, '0');  // the counters register, common layout
  std::string totals = std::string(326, '0');    // the 18-character total and 308 of totals
  std::string cooGt = std::string(24, '0');      // COO (6) and grand total (18)
  std::string config = std::string(40, '0');     // positions 1 to 40
  std::string ownerHeader = "KESTRO COMERCIO DE TESTE LTDA";
  // The digits between ':' and the owner header (the ECF number among them); zeros when empty.
  std::string ownerDigits;
  std::string serial = "00012345";  // the eight characters of the serial field
  std::string cashier = "0007";
  std::string date = "010224", time = "103000";
  // Register answers in the printer's layout that a test sets as they stand.
  std::map<std::string, std::string> raw;

  FiscalRegisters();
};

class FakeFiscal {
 public:
  FakeFiscal(FakePrinter& printer, FakeModel model);
  ~FakeFiscal();  // removes itself
  FakeFiscal(const FakeFiscal&) = delete;
  FakeFiscal& operator=(const FakeFiscal&) = delete;

  FiscalRegisters registers() const;
  void SetRegisters(const FiscalRegisters& registers);

  int coo() const;
  void SetCoo(int coo);
  // The amount the closing answers as due (cents).
  void SetDue(uint64_t cents);
  // The next command starting with `prefix` is refused with ":E" and the two digits.
  void RefuseNext(const std::string& prefix, const std::string& error);
  // Answers no command (the status requests still are).
  void SetSilent(bool silent);
  // A non-fiscal receipt now waits for its payment (document state '5').
  bool ReceiptWaiting() const;

  struct State;

 private:
  FakePrinter& printer_;
  std::shared_ptr<State> state_;
};

}  // namespace testkit

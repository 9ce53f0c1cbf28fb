// The fake printer's coupon and register model.
#include "testing/fake_fiscal.h"

#include <cstdio>

namespace testkit {
namespace {

// Truncates, then fills: Padded("AB", 5) gives "AB   " and Padded("ABCDEFG", 5) gives "ABCDE".
std::string Padded(const std::string& text, size_t width, char fill = ' ') {
  std::string s = text.substr(0, width);
  s.resize(width, fill);
  return s;
}

// Zero-pads to `width`, then keeps only the last `width` characters, so larger values lose their
// high digits: Digits(1550, 12) is "000000001550" and Digits(1234567, 6) is "234567".
std::string Digits(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
  std::string s = text;
  return s.substr(s.size() - static_cast<size_t>(width));
}

// Skips every non-digit, so "15,50" and "1550" both read as 1550.
uint64_t Number(const std::string& text) {
  uint64_t v = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

// An answer of `length` bytes, CR included: `start`, `fill`, the fields at their offsets.
std::string Answer(size_t length, const std::string& start,
                   const std::map<size_t, std::string>& fields = {}, char fill = '0') {
  // Fills `length` bytes, overlays the start and each field, then cuts to length - 1 and adds CR,
  // so anything past that is dropped: Answer(5, ":Y") gives ":Y00\r".
  std::string a(length, fill);
  a.replace(0, start.size(), start);
  for (const auto& [at, text] : fields) a.replace(at, text.size(), text);
  a.resize(length - 1);
  return a + "\r";
}

// One table entry as the printers keep it: the text padded, or 0xFF first when empty.
std::string Entry(const std::string& text, size_t width, size_t emptyAt = 0) {
  // An empty entry is all spaces with 0xFF at `emptyAt`, which is 0 or, on the QM4400, 1.
  if (text.empty()) {
    std::string e(width, ' ');
    e[emptyAt] = '\xFF';
    return e;
  }
  return Padded(text, width);
}

}  // namespace

// Slots 2 to 15 get the letter 'A' + i, so slot 2 reads " Pagamento Tipo C".
FiscalRegisters::FiscalRegisters() {
  payments[0] = " Dinheiro";
  payments[1] = "VCartao";
  for (size_t i = 2; i < payments.size(); ++i)
    payments[i] = std::string(" Pagamento Tipo ") + static_cast<char>('A' + i);
  totalizers[0] = "-SANGRIA";
  totalizers[1] = "+SUPRIMENTO";
  totalizers[2] = "+CONTA DE LUZ";
  linked[0] = "Cartao";
}

// All fiscal state sits behind `mutex`; the printer extension reaches it only through a weak
// pointer, and each public accessor locks it.
struct FakeFiscal::State {
  mutable std::mutex mutex;
  FakeModel model;
  FakePrinter* printer = nullptr;
  FiscalRegisters r;
  // Raised by each closing (0xF3, restaurant 0xCE) and each 0xD0, 0xD7 or 0xFC.
  int coo = 123;
  int item = 0;
  // Both in cents; `paid` is reset when a coupon opens and the remaining amount is `due - paid`,
  // never below zero.
  uint64_t paid = 0;
  uint64_t due = 1550;
  bool receiptWaiting = false;
  bool voucherOpen = false;  // a linked non-fiscal voucher
  bool silent = false;
  int silentAfter = -1;  // ESC commands still answered; -1: no limit
  bool restaurant = false;
  std::map<std::string, std::string> refusals;
  std::string config4400 = std::string(20, '0');

  bool Qm190() const { return model == FakeModel::QM190; }
  bool Qm270() const { return model == FakeModel::QM270; }
  bool Qm4400() const { return model == FakeModel::QM4400; }

  // Reads the whole FakeState and writes it back, so only couponOpen changes and the printer's
  // other flags stay.
  void SetCoupon(bool open) {
    FakeState s = printer->state();
    s.couponOpen = open;
    printer->SetState(s);
  }
  void SetReport(bool open) {
    FakeState s = printer->state();
    s.reportOpen = open;
    printer->SetState(s);
  }

  // The rates after the answer's marker, one entry each: the type character just before the
  // four digits (the QM270's entries have a character of their own before the type).
  std::string Rates() const {
    std::string entries;
    // QM270 entries take six characters (a space and the five-character rate); the others take
    // five.
    for (const auto& rate : r.rates) entries += (Qm270() ? " " : "") + Padded(rate, 5);
    if (Qm270()) return Answer(61, ":l0000" + entries, {}, 'X');
    if (Qm4400()) return Answer(87, ":\xE7" "0000" + entries, {}, 'X');
    return Answer(83, ":%" + entries, {}, 'X');
  }

  std::string Tables() const {
    std::string totalizers, linked, payments;
    const bool qm4400 = Qm4400();
    // Every table answers all 16 entries; the QM4400 answer carries no linked table and puts
    // payments at 22 characters.
    for (size_t i = 0; i < 16; ++i) {
      totalizers += Entry(r.totalizers[i], 22, qm4400 ? 1 : 0);
      linked += Entry(r.linked[i], 21);
      payments += Entry(r.payments[i], qm4400 ? 22 : 18, qm4400 ? 1 : 0);
    }
    const std::string header = Padded("LOJA DE TESTE", 20);
    // Offsets fit the lengths: 1072 + 16 * 22 ends at 1424, where the CR goes; on the QM190, 21 +
    // 16 * (22 + 21 + 18) ends at 997, the CR of 998.
    if (qm4400)
      return Answer(1425, ":\xEA" "00", {{7, header}, {32, totalizers}, {1072, payments}}, ' ');
    if (Qm270()) return Answer(1023, ":", {{7, header}, {26, totalizers + linked + payments}}, ' ');
    return Answer(998, ":", {{1, header}, {21, totalizers + linked + payments}}, ' ');
  }

  std::string Config() const {
    // ':', 0xE5, "0000" and the 20 positions make 26 bytes, and the CR makes 27.
    if (Qm4400()) return Answer(27, ":\xE5" "0000" + config4400);
    return ":" + r.config + "\r";
  }

  // Document state: '1' coupon open, '5' a receipt waiting for its payment, a linked voucher
  // open ('4' on QM190, '3' on the others), '0' none.
  char DocumentState() const {
    if (receiptWaiting) return '5';
    if (voucherOpen) return Qm190() ? '4' : '3';
    return printer->state().couponOpen ? '1' : '0';
  }

  std::string OwnerHeader() const {
    // The header starts at `distance`: on the QM190 ':' is followed by four digits and the name at
    // offset 5; ownerDigits is cut or padded with '0' to fit.
    const size_t distance = Qm190() ? 5 : Qm270() ? 6 : model == FakeModel::QM830 ? 7 : 10;
    return ":" + Padded(r.ownerDigits, distance - 1, '0') + r.ownerHeader + "\xFF\r";
  }

  // QM830 keeps its counters in a register of its own, with the grand total's last 16
  // digits first and the COO last; the other fields come from the common layout.
  std::string Qm830Counters() const {
    const std::string& c = r.counters;
    // `cooGt` holds 6 COO digits then 18 grand total digits, so substr(8, 16) gives the grand
    // total's last 16.
    return Answer(1001, ":\x1B\xF0",
                  {{3, r.cooGt.substr(8, 16)}, {275, c.substr(26, 4)}, {279, c.substr(30, 4)},
                   {283, c.substr(22, 4)}, {287, c.substr(14, 4)}, {291, c.substr(0, 6)},
                   {297, Digits(static_cast<uint64_t>(coo), 6)}});
  }

  // Applies a configuration template: 'X' keeps the position.
  void Configure(const std::string& templ, std::string& config) {
    // Stops at the shorter string: template "1X0" applied to "000" gives "100".
    for (size_t i = 0; i < templ.size() && i < config.size(); ++i)
      if (templ[i] != 'X') config[i] = templ[i];
  }

  // A name programmed into the first empty entry of a table.
  static void Program(std::array<std::string, 16>& table, const std::string& name) {
    // When no entry is empty the name is dropped.
    for (auto& e : table)
      if (e.empty()) {
        e = name;
        return;
      }
  }

  // The restaurant printer's answer to one of its commands; empty: not one of them.
  std::string Restaurant(const std::string& c) {
    // Handle calls this only for commands of at least two bytes starting with ESC, so c[1] exists.
    switch (static_cast<uint8_t>(c[1])) {
      case 0xCB:  // a coupon for a table
      case 0xD8:  // a coupon at the counter
        SetCoupon(true);
        paid = 0;
        return ":Y00\r";
      case 0xCC:
        return ":E0000" + Digits(due, 12) + "\r";
      case 0xCD:
        // The amount is read from bytes 3 to 14 with non-digits skipped.
        paid += Number(c.substr(3, 12));
        receiptWaiting = false;
        return ":Y00\r";
      case 0xCE:
        SetCoupon(false);
        ++coo;
        return ":G00\r";
      case 0xDB:
        SetCoupon(false);
        return ":T00\r";
      case 0xD2:
        // Only a whole receipt (29 bytes, its amount at 16) is one; anything shorter is not.
        if (c.size() < 28) return {};
        receiptWaiting = true;
        return Answer(32, ":Y00", {{19, c.substr(16, 12)}});
      case 0xED: {
        // A waiting receipt shows as '6' here, where the common model answers '5'.
        const char state = receiptWaiting ? '6' : printer->state().couponOpen ? '1' : '0';
        return Answer(45, ":R00", {{6, Digits(static_cast<uint64_t>(coo), 6)},
                                   {12, std::string(1, state)},
                                   {32, Digits(due > paid ? due - paid : 0, 12)}});
      }
      case 0xF1:
        return ":v00" + r.freeMemory + "\r";
      case 0xEF:
        return ":t00" + r.restaurantCounters + "\r";
      case 0xEC:
        return Answer(29, ":q00", {{6, r.serial}, {14, r.firmware}, {18, r.cashier},
                                   {22, r.lastReduction}});
      case 0xC5: {
        std::string pairs;
        // Each owner adds "CNPJ:… IE:… "; Answer cuts the text to the 256-byte frame.
        for (const auto& [cnpj, ie] : r.owners) pairs += "CNPJ:" + cnpj + " IE:" + ie + " ";
        return Answer(256, ":0003", {{5, pairs}}, ' ');
      }
      case 0xE2:
        // A payment form: 'V', the slot letter and the name.
        if (c.size() > 4 && c[2] == 'V' && c[3] >= 'A' && c[3] < 'A' + 16)
          r.payments[static_cast<size_t>(c[3] - 'A')] = "V" + c.substr(4);
        return ":Y0000\r";
      case 0xE9:
      case 0xEA:
      case 0xEB:
        // Unlike the other answers, the listings end with CR LF.
        return ":Y" + r.listing + "\r\n";
      case 0xC8: case 0xC9: case 0xCA: case 0x89: case 0x87: case 0x88: case 0xD9:
      case 0xDA: case 0xDD: case 0xDE: case 0xD3: case 0xD4: case 0xF6: case 0xE1:
      case 0xE3: case 'Y': case 0x86:
        return ":Y00\r";
      // Empty lets Handle go on to the common model, so a restaurant byte it does not claim still
      // reaches the switch below.
      default:
        return {};
    }
  }

  // The answer to one command; empty: not modelled here.
  std::string Handle(const std::string& c) {
    // Counts only ESC commands: with silentAfter 2 the next two are answered, the third sets
    // `silent` and leaves -1, which stops the counting.
    if (!silent && silentAfter >= 0 && c.size() >= 2 && c[0] == '\x1B') {
      if (silentAfter == 0) silent = true;
      --silentAfter;
    }
    // A single NUL means handled without an answer: the extension returns true but sends nothing.
    if (silent) return std::string(1, '\0');
    // Raw answers come before refusals and the model; among prefixes that match, the first in the
    // map's sorted order wins.
    for (const auto& [prefix, answer] : r.raw)
      if (c.compare(0, prefix.size(), prefix) == 0) return answer;
    for (auto it = refusals.begin(); it != refusals.end(); ++it)
      if (c.compare(0, it->first.size(), it->first) == 0) {
        // Copied before erasing, since erase destroys the pair; the refusal therefore applies only
        // once.
        const std::string error = it->second;
        refusals.erase(it);
        return ":E" + error + "\r";
      }
    // Anything else goes on to FakePrinter.
    if (c.size() < 2 || c[0] != '\x1B') return {};
    // Checked before the common switch, so shared bytes such as 0xCE, 0xED and 0xF1 get their
    // restaurant answers.
    if (restaurant) {
      if (std::string answer = Restaurant(c); !answer.empty()) return answer;
    }
    const uint8_t b = static_cast<uint8_t>(c[1]);
    // The sign or 'V' after 0xDF separates programming a totaliser from an item sale, which the
    // other models send with the same byte.
    const bool programTotalizer = (Qm190() && b == 0xE2) || (!Qm190() && b == 0xDF && c.size() > 2 &&
                                                            (c[2] == '+' || c[2] == '-' || c[2] == 'V'));
    if (programTotalizer) {
      const std::string name = c.substr(2);
      // 'V' names go to the linked table without the 'V'; the others keep their sign and lose
      // trailing spaces, so "+LUZ   " becomes "+LUZ".
      if (name[0] == 'V') {
        Program(r.linked, name.substr(1));
      } else {
        Program(r.totalizers, name.substr(0, name.find_last_not_of(' ') + 1));
      }
      if (Qm190()) return ":CNF00\r";
      if (Qm4400()) return ":\xDF" "00" "00000\r";
      return ":d000000\r";
    }
    switch (b) {
      case 0xC8:
        // A second opening is refused with E08; otherwise item numbering and the amount paid start
        // again.
        if (printer->state().couponOpen) return ":E08\r";
        SetCoupon(true);
        item = 0;
        paid = 0;
        return ":A" + Digits(static_cast<uint64_t>(coo), 6) + "\r";
      case 0xF7:
      case 0xD6:
      case 0xCA:
      case 0xDF: {
        if (c.size() < 4) return ":E01\r";
        // With the three default rates, "TD" gives index 3 and E18, while "TC" sells.
        if (c[2] == 'T' && c[3] >= 'A' && static_cast<size_t>(c[3] - 'A') >= r.rates.size())
          return ":E18\r";
        // Item numbers count from 1 in three digits.
        return ":+" + Digits(static_cast<uint64_t>(++item), 3) + "\r";
      }
      case 0xF1:
        return ":" + Digits(due, 12) + "\r";
      case 0xF2: {
        // The slot letter is '@' plus the slot, so 'A' is slot 1; slots outside 1 to 16, or empty
        // ones, give E19.
        const int index = c.size() > 2 ? c[2] - '@' : 0;
        if (index < 1 || index > 16 || r.payments[static_cast<size_t>(index - 1)].empty())
          return ":E19\r";
        paid += Number(c.substr(3, 12));
        receiptWaiting = false;
        return ":Y00\r";
      }
      case 0xF3:
        SetCoupon(false);
        ++coo;
        // The closing answers the amount paid, not the amount due.
        return ":F" + Digits(paid, 12) + "\r";
      case 0xCE:
        SetCoupon(false);
        return ":C\r";
      case 0xC6:
        // The remaining amount, clamped at zero, in 14 digits at offset 165.
        return Answer(263, ":", {{165, Digits(due > paid ? due - paid : 0, 14)}});
      case 0xD9:
        receiptWaiting = true;
        return ":Y00\r";
      case 0xE4: {
        if (Qm4400()) {
          // The QM4400 template has 20 positions, the other models 40.
          Configure(c.substr(2, 20), config4400);
          return ":\xE4" "00" "00\r";
        }
        Configure(c.substr(2, 40), r.config);
        return ":\r";
      }
      case 0xE5:
        return Config();
      case 0xE7:
        return Rates();
      case 0xDC: {
        // QM190: an optional "S" and four digits; the others "T" or "S" and four digits.
        const std::string rate = c.substr(2);
        const bool service = rate[0] == 'S';
        const std::string digits = rate.substr(rate.size() - 4);
        // ICMS stays 'T'; a service rate is 'S' on the QM270 and lower-case 's' elsewhere, and the
        // last four characters are the digits.
        const char type = Qm270() ? (service ? 'S' : 'T') : (service ? 's' : 'T');
        r.rates.push_back(std::string(1, type) + digits);
        if (Qm190()) return ":%00000\r";
        return ":a0000000000\r";
      }
      case 0xDA:
        if (c.compare(2, 3, "PGV") == 0 && c.size() >= 6) {
          // Letters below 'A' wrap to a huge size_t and fail the `slot < 16` test.
          const size_t slot = static_cast<size_t>(c[5] - 'A');
          if (slot < 16) r.payments[slot] = "V" + c.substr(6);
        }
        return ":\r";
      case 0xEE:
        // Each model reads its tables with its own byte: 0xEE on the QM190, 0xEA on the QM4400,
        // 0xF0 on the QM270.
        if (Qm190()) return Tables();
        return {};
      case 0xEA:
        if (Qm4400()) return Tables();
        return {};
      case 0xF0:
        if (Qm270()) return Tables();
        if (Qm190()) return Answer(330, ":", {{3, r.totals}});
        if (model == FakeModel::QM830) return Qm830Counters();
        return {};
      case 0xF4:
        if (Qm190()) return Answer(934, ":\x1B\xF4", {{3, Digits(static_cast<uint64_t>(coo), 6)},
                                              {9, Digits(static_cast<uint64_t>(coo), 6)},
                                              {15, r.counters}});
        return {};
      case 0xED:
        // The QM190 returns the whole 24-character COO and grand total; the others take substr(6,
        // 18), the grand total alone.
        if (Qm190()) return Answer(27, ":", {{2, r.cooGt}});
        return Answer(45, ":R00", {{6, Digits(static_cast<uint64_t>(coo), 6)},
                                   {12, std::string(1, DocumentState())},
                                   {26, r.cooGt.substr(6, 18)}});
      case 0xEF:
        if (Qm190())
          return Answer(61, ":\x1B\xEF", {{7, std::string(1, DocumentState())},
                                   {8, Digits(static_cast<uint64_t>(coo), 6)},
                                   {42, r.cooGt.substr(6, 18)}});
        return {};
      case 0xEC:
        if (Qm190()) return Answer(25, ":R", {{2, r.serial}, {14, r.cashier}});
        return Answer(29, ":R00", {{6, r.serial}, {19, r.cashier}});
      case 0xE6:
        if (Qm190()) return ":D" + r.date + r.time + "\r";
        if (Qm270() || Qm4400()) return ":e0000" + r.date + r.time + "\r";
        return ":" + r.date + r.time + "\r";
      case 0xE8:
        return OwnerHeader();
      case 0xD0:
      case 0xD7:
      case 0xFC:
        // Each reduction advances the COO like a closing does.
        ++coo;
        return Qm4400() ? ":\xFC" "00\r" : ":Z\r";
      case 'p':
        return std::string(1, '\0');  // no answer is read: nothing but a marker
      case 0xFA:
        if (Qm190()) return Answer(26, ":", {{1, r.date}, {13, r.date}});
        if (Qm270()) return Answer(32, ":R00", {{6, r.date}});
        return {};
      case 0xD3:
      case 0xCF:
        // Opens the management report (0xCF is the QM190's X reading).
        if (b == 0xD3 || !Qm190()) SetReport(true);
        return {};
      case 0xDB:
      case 0x83:
        // Opens the linked voucher (0xDB on QM190, 0x83 on the others).
        if ((b == 0xDB) == Qm190()) voucherOpen = true;
        return {};
      case 0x85:
        if (Qm270()) voucherOpen = false;
        return {};
      case 0xD4:
      case 0xD1:
      case 0xD8:
        // 0xD8 closes the report on every model, 0xD4 only on the QM190 and 0xD1 only on the
        // QM270.
        if ((b == 0xD4 && Qm190()) || (b == 0xD1 && Qm270()) || b == 0xD8) SetReport(false);
        if ((b == 0xD4 && Qm190()) || (b == 0xD8 && Qm4400())) voucherOpen = false;
        return {};
      default:
        return {};
    }
  }
};

// The extension holds only a weak pointer, so once the state is gone it declines every command and
// FakePrinter handles it alone.
FakeFiscal::FakeFiscal(FakePrinter& printer, FakeModel model)
    : printer_(printer), state_(std::make_shared<State>()) {
  state_->model = model;
  state_->printer = &printer;
  std::weak_ptr<State> weak = state_;
  printer_.SetExtension([weak](const std::string& command, const FakePrinter::Sender& send) {
    const auto state = weak.lock();
    if (!state) return false;
    std::string answer;
    {
      // The mutex is held only around Handle; `send` runs after it is released.
      std::lock_guard lock(state->mutex);
      answer = state->Handle(command);
    }
    // Returning false hands the command to FakePrinter's own handling.
    if (answer.empty()) return false;
    if (answer != std::string(1, '\0')) send(answer);
    return true;
  });
}

// Removing the extension here keeps the printer from calling into a destroyed FakeFiscal.
FakeFiscal::~FakeFiscal() { printer_.SetExtension(nullptr); }

FiscalRegisters FakeFiscal::registers() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy taken under the lock; later changes to it do not reach the model.
  return state_->r;
}

void FakeFiscal::SetRegisters(const FiscalRegisters& registers) {
  std::lock_guard lock(state_->mutex);
  state_->r = registers;
}

int FakeFiscal::coo() const {
  std::lock_guard lock(state_->mutex);
  return state_->coo;
}

void FakeFiscal::SetCoo(int coo) {
  std::lock_guard lock(state_->mutex);
  state_->coo = coo;
}

void FakeFiscal::SetDue(uint64_t cents) {
  std::lock_guard lock(state_->mutex);
  state_->due = cents;
}

void FakeFiscal::RefuseNext(const std::string& prefix, const std::string& error) {
  std::lock_guard lock(state_->mutex);
  // A second refusal for the same prefix replaces the first rather than queuing.
  state_->refusals[prefix] = error;
}

void FakeFiscal::SetSilent(bool silent) {
  std::lock_guard lock(state_->mutex);
  state_->silent = silent;
}

bool FakeFiscal::ReceiptWaiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->receiptWaiting;
}

void FakeFiscal::SetSilentAfter(int commands) {
  std::lock_guard lock(state_->mutex);
  // Counts ESC commands still answered before the model goes silent; -1 removes the limit.
  state_->silentAfter = commands;
}

void FakeFiscal::SetRestaurant(bool restaurant) {
  std::lock_guard lock(state_->mutex);
  state_->restaurant = restaurant;
}

}  // namespace testkit

// The fake printer's QM4400 model.
#include "testing/fake_qm4400.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testkit {
namespace {

// Cuts or pads to exactly `width`: "ab" at width 5 gives "ab   ".
std::string Padded(const std::string& text, size_t width, char fill = ' ') {
  std::string s = text.substr(0, width);
  s.resize(width, fill);
  return s;
}

// Zero-padded, and keeps only the last `width` digits when the value is wider: 1234567 at width 6
// gives "234567".
std::string Digits(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
  std::string s = text;
  return s.substr(s.size() - static_cast<size_t>(width));
}

// Skips every non-digit, so "12,50" gives 1250.
uint64_t Number(const std::string& text) {
  uint64_t v = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

// One table entry: the text padded, or blank with 0xFF at `emptyAt` when there is none.
std::string Entry(const std::string& text, size_t width, size_t emptyAt) {
  // emptyAt must lie below width; for a totaliser (width 22, emptyAt 1) the 0xFF is the second
  // byte.
  if (text.empty()) {
    std::string e(width, ' ');
    e[emptyAt] = '\xFF';
    return e;
  }
  return Padded(text, width);
}

// An answer marker and a lone "00" for the bytes 4 and 5.
std::string Head(char byte) { return std::string{':', byte, '0', '0', '0', '0'}; }

// One-byte markers that Handle returns and the extension tests for; neither is sent as an answer,
// as the extension checks them first.
constexpr const char* kHandled = "\x01";  // answered, or nothing to send
constexpr const char* kReading = "\x02";  // the serial fiscal-memory reading follows

}  // namespace

// Entries left empty here come out blank, with their 0xFF marker, in the table answer.
Qm4400Registers::Qm4400Registers() {
  payments[0] = " Dinheiro";
  payments[1] = "VCartao";
  totalizers[0] = "-SANGRIA";
  totalizers[1] = "+SUPRIMENTO";
  totalizers[2] = "+CONTA DE LUZ";
  reports[0] = "VENDAS DO DIA";
}

// Shared through a shared_ptr, while the extension keeps only a weak_ptr. Calls that arrive after
// the FakeQm4400 is gone find no state and fall back to the printer's model.
struct FakeQm4400::State {
  mutable std::mutex mutex;
  FakePrinter* printer = nullptr;
  Qm4400Registers r;
  int coo = 123;
  int cooInicial = 100;
  int item = 0;
  uint64_t due = 1550;
  uint64_t paid = 0;
  // '0' means no document open; 0xC8 refuses to open one unless it is '0'.
  char document = '0';
  std::map<std::string, std::string> statuses;
  // npos sends the whole memory reading; a smaller value cuts it after that many bytes.
  size_t cutAfter = std::string::npos;
  bool loadingTable = false;
  bool silent = false;
  std::string config = std::string(20, '0');

  // An answer of `length` bytes, CR included: the head, `fill`, the fields at their offsets
  // and the test's own fields of this command.
  std::string Answer(size_t length, char byte, const std::map<size_t, std::string>& fields = {},
                     char fill = '0') const {
    // The test's own fields for this command byte are written after the given ones, so they win.
    // Trimming to length - 1 and adding CR makes exactly `length` bytes: Answer(7, 'b') gives
    // ":b0000\r".
    std::string a(length, fill);
    const std::string head = Head(byte);
    a.replace(0, head.size(), head);
    for (const auto& [at, text] : fields) a.replace(at, text.size(), text);
    const auto own = r.fields.find(static_cast<uint8_t>(byte));
    if (own != r.fields.end())
      for (const auto& [at, text] : own->second) a.replace(at, text.size(), text);
    a.resize(length - 1);
    return a + "\r";
  }
  std::string Short(char byte, const std::string& data = "") const {
    // A short answer has no fixed length: the head, the data, then CR.
    return Head(byte) + data + "\r";
  }

  // The rates from the seventh byte on, five characters each: the type character, then the
  // four digits.
  std::string Rates() const {
    std::string entries;
    for (const auto& rate : r.rates) entries += Padded(rate, 5);
    // With 87 bytes there is room for 80 bytes from offset 6, so 16 rates of five; more entries
    // are trimmed, and unused space stays 'X'.
    return Answer(87, '\xE7', {{6, entries}}, 'X');
  }

  std::string Tables() const {
    std::string totalizers, reports, payments;
    for (size_t i = 0; i < 16; ++i) {
      totalizers += Entry(r.totalizers[i], 22, 1);
      reports += Entry(r.reports[i], 21, 0);
      payments += Entry(r.payments[i], 22, 1);
    }
    // Sixteen entries each: totalisers 352 bytes from 32, reports 336 from 384, payments 352 from
    // 1072, ending at 1424 with CR as byte 1425.
    return Answer(1425, '\xEA',
                  {{7, Padded("LOJA DE TESTE", 20)}, {32, totalizers}, {384, reports},
                   {1072, payments}},
                  ' ');
  }

  // Leading zeros of an amount the printer sends as NUL bytes.
  static std::string WithNuls(std::string digits) {
    // The last digit is always kept: "00000000001550" becomes ten NULs and "1550", and zero keeps
    // its final '0'.
    for (size_t i = 0; i + 1 < digits.size() && digits[i] == '0'; ++i) digits[i] = '\0';
    return digits;
  }

  static int RateIndex(const std::string& field) {
    // "TA" gives 1 and "TP" gives 16; anything else gives 0, which always passes the rate check.
    if (field.size() == 2 && field[0] == 'T' && field[1] >= 'A' && field[1] <= 'P')
      return field[1] - 'A' + 1;
    return 0;
  }

  // The answer to one command: "" not modelled here, kHandled nothing to send.
  std::string Handle(const std::string& c) {
    // An empty result hands the command on to FakePrinter's own model.
    if (c.empty()) return {};
    if (silent) return kHandled;
    // While a table load is open, non-ESC bytes are swallowed; the first ESC command ends the
    // load.
    if (loadingTable && c[0] != '\x1B') return kHandled;  // the rest of the cheque table
    loadingTable = false;
    if (c.size() < 2 || c[0] != '\x1B') return {};
    const char b = c[1];
    switch (static_cast<uint8_t>(b)) {
      case 0xC8:
        // The status "08" overwrites bytes 2-3: ':' b '0' '8' '0' '0' CR.
        if (document != '0') return Short(b).replace(2, 2, "08");
        document = '1';
        item = 0;
        paid = 0;
        return Short(b, Digits(static_cast<uint64_t>(coo), 6));
      case 0xC9:
      case 0xCA: {
        const int index = RateIndex(c.substr(2, 2));
        // "TD" with two rates registered gives 4 > 2 and status "18". Accepted items number on
        // from 001.
        if (index > static_cast<int>(r.rates.size())) return Short(b).replace(2, 2, "18");
        return Short(b, Digits(static_cast<uint64_t>(++item), 3));
      }
      case 0xCE:
        return Short(b, Digits(due, 12));
      case 0xCF:
        // Payment digits are taken from command bytes 4-15 and added to the running total that
        // 0xC6 and 0xD1 report.
        paid += Number(c.substr(4, 12));
        return Short(b);
      case 0xC6:
        // The remaining amount sits at byte 165, 14 digits; overpayment reports zero rather than a
        // negative value.
        return Answer(263, b, {{165, WithNuls(Digits(due > paid ? due - paid : 0, 14))}});
      case 0xD1:
        document = '0';
        ++coo;
        return Short(b, Digits(paid, 12));
      case 0xD3:
        document = '0';
        return Short(b);
      case 0xD4: {
        // A receipt: the COO, its totaliser and amount.
        ++coo;
        // The answer echoes command bytes 2-3 and 17-28 after the new COO.
        return Short(b, Digits(static_cast<uint64_t>(coo), 6) + c.substr(2, 2) + c.substr(17, 12));
      }
      case 0xD5:
        document = '3';
        return Short(b);
      case 0xD6:
      case 0xD2:
        document = '2';
        return Short(b);
      case 0xD8:
        document = '0';
        return Short(b);
      case 0xEB:
        return Answer(59, b, {{6, std::string(1, document)},
                              {7, Digits(static_cast<uint64_t>(coo), 6)},
                              {28, Digits(due, 12)},
                              {40, Digits(987654321, 18)}});
      case 0xE9:
        return Answer(57, b, {{16, r.serial}, {28, r.cashier}, {32, r.zDate}, {38, r.zTime}});
      case 0xEC:
        return Answer(393, b);
      case 0xED:
        return Answer(1001, b, {{6, Digits(static_cast<uint64_t>(cooInicial), 6)},
                                {12, Digits(static_cast<uint64_t>(coo), 6)},
                                {986, r.minutesOn},
                                {992, r.minutesPrinting},
                                {998, r.currency}});
      case 0xC4:
        return Answer(115, b, {{6, "CNPJ:" + r.cnpj + " IE: " + r.ie}}, ' ');
      case 0xE7:
        return Rates();
      case 0xEA:
        return Tables();
      case 0xEF:
        return Answer(227, b);
      case 0xF0:
        return Answer(397, b);
      case 0xE5:
        return Answer(27, b, {{6, config}});
      case 0xE6:
        return Short(b, r.date + r.time);
      case 0xE8: {
        std::string a = Head(b);
        // Variable length: head, four NULs, the owner header, then 0xFF and CR.
        a += std::string(4, '\0') + r.ownerHeader + "\xFF\r";
        return a;
      }
      case 0xDC: {
        const bool service = c.size() > 2 && c[2] == 'S';
        // Adds a rate ('s' for service, else 'T', then command bytes 3-6) that the next 0xE7
        // answer lists.
        r.rates.push_back(std::string(1, service ? 's' : 'T') + c.substr(3, 4));
        return Answer(12, b);
      }
      case 0xDE: {
        // Slot "51" maps to 0 and "66" to 15; any other number is still answered but changes
        // nothing.
        const int slot = std::atoi(c.substr(2, 2).c_str()) - 51;
        if (slot >= 0 && slot < 16) {
          std::string name = c.substr(4, 21);
          // For an all-space name, npos + 1 wraps to 0, so the name becomes empty.
          name.erase(name.find_last_not_of(' ') + 1);
          r.payments[static_cast<size_t>(slot)] = " " + name;
        }
        return Answer(23, b);
      }
      case 0xDF: {
        std::string name = c.substr(2);
        name.erase(name.find_last_not_of(' ') + 1);
        // Takes the first empty totaliser; with all 16 in use, the name is dropped and the answer
        // still sent.
        for (auto& e : r.totalizers)
          if (e.empty()) {
            e = " " + name;
            break;
          }
        return Answer(10, b);
      }
      case 0xFB:
        if (c.size() > 2 && (c[2] == 's' || c[2] == 'S')) return kReading;
        return Short(b);
      case 'b': case 'c': case 'd': case 'f': case 't': case 'g':
        return Answer(7, b);
      case 'v': case 'V':
        return Short(b);
      case 'm':
        // Other 'm' commands return "" and reach the printer's model.
        if (c.size() > 2 && c[2] == 'R') return Answer(999, 'R', {{6, r.micr}}, ' ');
        if (c.size() > 2 && c[2] == 'E') return Answer(7, 'E');
        return {};
      case 'u':
        return Answer(3130, 'u', {{6, r.chequeTable}}, ' ');
      case 'l':
        loadingTable = true;
        return Answer(7, 'l');
      case 0xCB:  // item discount
      case 0xCC:  // item cancellation
      case 0xD0:  // consumer
      case 0xD7:  // report line
      case 0xD9:  // linked voucher cancelled
      case 0xDA:  // its second copy
      case 0xDB:  // reversal between payment forms
      case 0xDD:  // operator
      case 0xE0:  // report named
      case 0xE4:  // configuration
      case 0xFA:  // X reading
        return Short(b);
      default:
        return {};
    }
  }

  // A status asked for this command, put in place of "00".
  void ApplyStatus(const std::string& command, std::string& answer) {
    // The first matching prefix in map order is applied once, to bytes 2-3, and then removed.
    for (auto it = statuses.begin(); it != statuses.end(); ++it)
      if (command.compare(0, it->first.size(), it->first) == 0) {
        if (answer.size() > 4) answer.replace(2, 2, it->second);
        statuses.erase(it);
        return;
      }
  }
};

FakeQm4400::FakeQm4400(FakePrinter& printer)
    : printer_(printer), state_(std::make_shared<State>()) {
  state_->printer = &printer;
  std::weak_ptr<State> weak = state_;
  // Runs on the printer's thread. Handle and ApplyStatus run under the state's mutex, while
  // sending and its sleeps happen after the lock is released.
  printer_.SetExtension([weak](const std::string& command, const FakePrinter::Sender& send) {
    const auto state = weak.lock();
    if (!state) return false;
    std::string answer;
    std::string reading;
    {
      std::lock_guard lock(state->mutex);
      answer = state->Handle(command);
      if (answer == kReading) {
        // The reading ends with 0xFF, and cutAfter trims that end too.
        reading = state->r.memoryReading + "\xFF";
        if (state->cutAfter < reading.size()) reading.resize(state->cutAfter);
      } else if (!answer.empty() && answer != kHandled) {
        state->ApplyStatus(command, answer);
      }
    }
    // Only an empty answer lets the printer's own model answer.
    if (answer.empty()) return false;
    if (!reading.empty()) {
      // The reading comes in pieces, as the printer prints it.
      for (size_t at = 0; at < reading.size(); at += 16) {
        if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds{5});
        send(reading.substr(at, 16));
      }
    } else if (answer != kHandled) {
      send(answer);
    }
    return true;
  });
}

// Detaching here leaves any call already running with its own locked shared_ptr to the state.
FakeQm4400::~FakeQm4400() { printer_.SetExtension(nullptr); }

Qm4400Registers FakeQm4400::registers() const {
  std::lock_guard lock(state_->mutex);
  return state_->r;
}

void FakeQm4400::SetRegisters(const Qm4400Registers& registers) {
  std::lock_guard lock(state_->mutex);
  state_->r = registers;
}

int FakeQm4400::coo() const {
  std::lock_guard lock(state_->mutex);
  return state_->coo;
}

void FakeQm4400::SetCoo(int coo) {
  std::lock_guard lock(state_->mutex);
  state_->coo = coo;
}

void FakeQm4400::SetDue(uint64_t cents) {
  std::lock_guard lock(state_->mutex);
  state_->due = cents;
}

uint64_t FakeQm4400::paid() const {
  std::lock_guard lock(state_->mutex);
  return state_->paid;
}

char FakeQm4400::documentState() const {
  std::lock_guard lock(state_->mutex);
  return state_->document;
}

void FakeQm4400::SetDocumentState(char state) {
  std::lock_guard lock(state_->mutex);
  state_->document = state;
}

void FakeQm4400::StatusNext(const std::string& prefix, const std::string& status) {
  std::lock_guard lock(state_->mutex);
  // One status per prefix; a second call for the same prefix replaces the first.
  state_->statuses[prefix] = status;
}

void FakeQm4400::SetSilent(bool silent) {
  std::lock_guard lock(state_->mutex);
  state_->silent = silent;
}

void FakeQm4400::CutReadingAfter(size_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->cutAfter = bytes;
}

}  // namespace testkit

// The fake fiscal printer: a thread on the master side of a pseudo-terminal frames the
// driver's bytes into commands by a short silence and answers them.
#include "testing/fake_printer.h"

#include <poll.h>
#include <unistd.h>

#include <utility>

namespace testkit {
namespace {

// A command ends after this many milliseconds with no new bytes. Run waits this long only while
// bytes are pending; otherwise it waits 20 ms so stop_ is checked regularly.
constexpr int kFrameGapMs = 3;

bool IsNewer(FakeModel m) { return m == FakeModel::QM510 || m == FakeModel::QM3310T; }



// Only the low four bits are used, so each status field always gives a single hex digit.
std::string HexDigit(int value) { return std::string(1, "0123456789ABCDEF"[value & 0x0F]); }

// Register reads answered with zero-filled fields at each model's answer length (the CR
// included); tests that need values register their own answers. A QM4400 answer starts
// with ':', the command byte and "00".
struct RegisterLength {
  uint8_t command;
  int qm190;  // 0: not answered by this model
  int qm270;
  int qm4400;
  int qm830;
  const char* start;  // of the models other than QM4400
  const char* startQm270 = nullptr;  // when the QM270's differs
};
// Each row is the byte after ESC, each model's full answer length with the CR included, and the
// answer's leading characters. For example, ESC 0xE5 on the QM4400 gives ':', 0xE5 and "00",
// padded with '0' to 26 bytes, then CR, for 27 bytes.
constexpr RegisterLength kRegisters[] = {
    // command, QM190, QM270, QM4400, QM830
    {0xDD, 14, 14, 14, 14, ":R00"},
    {0xE5, 42, 42, 27, 42, ":R00"},
    {0xE7, 83, 61, 87, 83, ":%", ":l"},
    {0xE9, 16, 16, 57, 16, ":LIG"},
    {0xEA, 0, 0, 1425, 0, ":R00"},
    {0xEB, 0, 0, 59, 59, ":R00"},
    {0xEC, 25, 29, 393, 29, ":R00"},
    {0xED, 27, 45, 1001, 45, ":R00"},
    {0xEE, 998, 247, 0, 0, ":R00"},
    {0xEF, 61, 937, 227, 0, ":R"},
    {0xF0, 330, 1023, 397, 1001, ":R00"},
    {0xF4, 934, 934, 934, 934, ":R00"},
    {0xFA, 26, 32, 32, 32, ":R00"},
    {0xFB, 98, 98, 98, 98, ":R00"},
};

// QM510, QM3310T and any other model reach the default, so they get no register answers from this
// table.
int LengthFor(const RegisterLength& r, FakeModel model) {
  switch (model) {
    case FakeModel::QM190:
    case FakeModel::QM4406: return r.qm190;  // it answers as the QM190 it is taken for
    case FakeModel::QM270: return r.qm270;
    case FakeModel::QM4400: return r.qm4400;
    case FakeModel::QM830: return r.qm830;
    default: return 0;
  }
}

// Returns empty unless the command is ESC plus a byte from the table and the model has a nonzero
// length; Handle then moves on to its generic answer. For example, ESC 0xDD on a QM190 gives
// ":R00" padded to 13 characters, then CR, for 14 bytes.
std::string RegisterAnswer(FakeModel model, const std::string& command) {
  if (command.size() < 2 || command[0] != '\x1B') return {};
  for (const auto& r : kRegisters) {
    if (static_cast<uint8_t>(command[1]) != r.command) continue;
    const int length = LengthFor(r, model);
    if (length == 0) return {};
    std::string answer = r.start;
    if (model == FakeModel::QM4400) answer = std::string{':', command[1], '0', '0'};
    if (model == FakeModel::QM270 && r.startQm270 != nullptr) answer = r.startQm270;
    // The prefix is padded or cut to length minus one, which leaves room for the closing CR.
    answer.resize(static_cast<size_t>(length - 1), '0');
    return answer + "\r";
  }
  return {};
}

}  // namespace

// Both Run and Handle compare incoming commands against this exact request to count and answer
// status polls.
std::string FakePrinter::StatusRequestFor(FakeModel model) {
  switch (model) {
    case FakeModel::QM270:
    case FakeModel::QM4400:
    case FakeModel::QM830:
      return std::string("\x1D\x05", 2);
    default:
      return std::string("\x1D\xFF", 2);
  }
}

std::string FakePrinter::XReadingFor(FakeModel model) {
  switch (model) {
    case FakeModel::QM190: return "\x1B\xCF";
    case FakeModel::QM270: return "\x1B\xD5";
    case FakeModel::QM4400: return "\x1B\xFA";
    default: return {};
  }
}

FakePrinter::FakePrinter(FakeModel model) : model_(model) {
  // The thread runs until the destructor sets stop_ and joins it; the send loop in Handle checks
  // stop_ between pieces.
  thread_ = std::thread([this] { Run(); });
}

FakePrinter::~FakePrinter() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void FakePrinter::AttachAs(int comNumber, bool cts) {
  pty_.AttachAsPort(comNumber);
  pty_.SetCts(cts);
}

void FakePrinter::SetState(const FakeState& state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

FakeState FakePrinter::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void FakePrinter::SetStatusText(const std::string& text) {
  std::lock_guard lock(mutex_);
  statusText_ = text;
}

void FakePrinter::SetAnswer(const std::string& prefix, const std::string& answer) {
  SetAnswerPieces(prefix, {answer}, std::chrono::milliseconds{0});
}

void FakePrinter::SetAnswerPieces(const std::string& prefix, const std::vector<std::string>& pieces,
                                  std::chrono::milliseconds gap) {
  std::lock_guard lock(mutex_);
  answers_[prefix] = Answer{pieces, gap};
}

void FakePrinter::SetExtension(Extension extension) {
  std::lock_guard lock(mutex_);
  // An empty function clears the extension. It is held in a shared_ptr so HandleByExtension can
  // call it outside the lock even if SetExtension replaces it at the same time.
  extension_ = extension ? std::make_shared<Extension>(std::move(extension)) : nullptr;
}

bool FakePrinter::HandleByExtension(const std::string& command) {
  std::shared_ptr<Extension> extension;
  {
    std::lock_guard lock(mutex_);
    // The extension never sees status requests or anything that arrives while the printer is
    // silent. A true result means it handled the command, and the built-in answers are skipped.
    if (!extension_ || silent_ || command == StatusRequestFor(model_)) return false;
    extension = extension_;
  }
  return (*extension)(command, [this](const std::string& bytes) { Send(bytes); });
}

void FakePrinter::SetResponder(std::function<std::string(const std::string&)> responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void FakePrinter::SetCommandsSilentAfter(int commands) {
  std::lock_guard lock(mutex_);
  commandsBeforeSilence_ = commands;
}

void FakePrinter::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void FakePrinter::SetCommandsSilent(bool silent) {
  std::lock_guard lock(mutex_);
  commandsSilent_ = silent;
}

void FakePrinter::SetNoise(const std::string& noise) {
  std::lock_guard lock(mutex_);
  noise_ = noise;
}

void FakePrinter::SetShortStatusAnswers(int count) {
  std::lock_guard lock(mutex_);
  shortStatus_ = count;
}

void FakePrinter::HoldStatusAnswerUntilRepeated(std::optional<std::chrono::milliseconds> gap) {
  std::lock_guard lock(mutex_);
  // Arming works in three steps: the next status request gets no answer and its answer is held.
  // The request after that gets the held answer, and, if a gap was given, a fresh answer that gap
  // later.
  retida_ = Retida::Armada;
  intervaloTardia_ = gap;
}

void FakePrinter::SetAfterPrintCr(AfterPrintCr after) {
  std::lock_guard lock(mutex_);
  afterCr_ = after;
}

std::string FakePrinter::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> FakePrinter::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

// Leaves out status polls and bare end-of-print CRs, so the log holds only the driver's real
// commands.
std::vector<std::string> FakePrinter::NonStatusCommands() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  const std::string request = StatusRequestFor(model_);
  for (const auto& c : commands_)
    if (c != request && c != "\r") out.push_back(c);
  return out;
}

int FakePrinter::StatusRequests() const {
  std::lock_guard lock(mutex_);
  return statusRequests_;
}

void FakePrinter::ClearLog() {
  std::lock_guard lock(mutex_);
  received_.clear();
  commands_.clear();
  statusRequests_ = 0;
}

void FakePrinter::Run() {
  std::string pending;
  char buffer[512];
  while (!stop_) {
    pollfd p{pty_.masterFd(), POLLIN, 0};
    const int ready = poll(&p, 1, pending.empty() ? 20 : kFrameGapMs);
    if (ready > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(pty_.masterFd(), buffer, sizeof buffer);
      if (n > 0) {
        pending.append(buffer, static_cast<size_t>(n));
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<size_t>(n));
        // Reading goes on while bytes keep arriving; a command is handled only after a poll times
        // out with bytes pending.
        continue;
      }
    }
    // poll reports an event without POLLIN, such as a hang-up, while no slave side is open.
    if (ready > 0 && !(p.revents & POLLIN)) {
      // No slave side open for a moment: do not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds{2});
    }
    if (ready <= 0 && !pending.empty()) {
      // An end-of-print CR and the status request after it arrive together.
      while (pending.size() > 1 && pending[0] == '\r') {
        Handle("\r");
        pending.erase(0, 1);
      }
      // A status request the driver repeated while this thread was not yet scheduled (a
      // loaded machine) arrives with the first one: each counts as a request, one is answered.
      const std::string status = StatusRequestFor(model_);
      // The loop runs only while pending is nothing but repeats of the request. With three GS 0x05
      // requests (6 bytes), two passes log two requests and leave 2 bytes; Handle then logs and
      // answers the third, so three are counted and one is answered.
      while (!status.empty() && pending.size() > status.size() && pending.size() % status.size() == 0 &&
             pending.compare(0, status.size(), status) == 0 &&
             pending.compare(status.size(), std::string::npos, pending, 0, pending.size() - status.size()) == 0) {
        std::lock_guard lock(mutex_);
        commands_.push_back(status);
        ++statusRequests_;
        pending.erase(0, status.size());
      }
      Handle(pending);
      pending.clear();
    }
  }
}

// Called from Handle with mutex_ held. A set status text replaces the computed one entirely;
// otherwise twelve hex digits are built from n[1] to n[12]. For example, an idle default state on
// a model other than the QM4400 sets only n[4]=2, giving "000200000000".
std::string FakePrinter::StatusCharacters() {
  if (!statusText_.empty()) return statusText_;
  int n[13] = {};
  const FakeState& s = state_;
  const bool printing = s.printForever || s.printingPolls > 0;
  if (model_ == FakeModel::QM4400) {
    if (s.paperOut) n[2] |= 0x02;
    if (s.error) n[3] |= 0x01;
    if (!printing) n[5] |= 0x03;
    if (s.xReadingDone) n[4] |= 0x02;
  } else {
    if (s.paperOut) n[1] |= 0x01;
    if (s.error) n[2] |= 0x08;
    if (!printing) n[4] |= 0x02;
    else n[8] |= 0x01;
    if (s.xReadingDone) (model_ == FakeModel::QM270 ? n[8] : n[6]) |= 0x02;
  }
  if (s.dayNotOpened) n[3] |= 0x08;
  if (s.paperLow) n[2] |= 0x01;
  if (s.blocked) n[10] |= 0x02;
  if (s.couponOpen) n[4] |= 0x04;
  if (s.reportOpen) n[4] |= 0x08;
  std::string text;
  for (int i = 1; i <= 12; ++i) text += HexDigit(n[i]);
  return text;
}

// Each answer counts printingPolls down, so the state shows printing for exactly that many polls.
// A short answer drops the last status digit, and the noise bytes go before the ':'.
std::string FakePrinter::StatusAnswer() {
  std::string chars = StatusCharacters();
  if (state_.printingPolls > 0) --state_.printingPolls;
  if (shortStatus_ > 0) {
    --shortStatus_;
    chars.pop_back();
  }
  return noise_ + ":" + chars + "\r";
}

// Runs on the printer's thread, which alone reads the master side.
void FakePrinter::SendNow(const std::string& bytes) { Send(bytes); }

void FakePrinter::Send(const std::string& bytes) {
  // The hang-up sentinel is never written; it closes the line instead.
  if (bytes == kHangUp) {
    pty_.HangUp();
    return;
  }
  pty_.Write(bytes);
}

void FakePrinter::Handle(const std::string& command) {
  {
    // Recorded before any answer goes out: a test that has the answer finds the command.
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
  }
  if (HandleByExtension(command)) return;
  std::vector<std::string> pieces;
  std::chrono::milliseconds gap{0};
  {
    std::lock_guard lock(mutex_);
    // When silent, commands are still logged above but nothing is answered.
    if (silent_) return;
    if (command == StatusRequestFor(model_)) {
      ++statusRequests_;
      if (retida_ == Retida::Armada) {
        retida_ = Retida::Retendo;
        respostaRetida_ = StatusAnswer();
        return;
      }
      if (retida_ == Retida::Retendo) {
        retida_ = Retida::Nao;
        pieces.push_back(std::exchange(respostaRetida_, {}));
        if (intervaloTardia_) {
          pieces.push_back(StatusAnswer());
          gap = *intervaloTardia_;
        }
      } else {
        pieces.push_back(StatusAnswer());
      }
    } else if (command == "\r") {
      // An end-of-print CR never gets an answer; it can only switch to silence or raise the error
      // flag.
      if (afterCr_ == AfterPrintCr::Silence) silent_ = true;
      if (afterCr_ == AfterPrintCr::Error) state_.error = true;
      return;
    } else if (commandsSilent_) {
      return;
    } else if (commandsBeforeSilence_ == 0) {
      // The count falls by one for each answered command. At zero, the next non-status command
      // turns every later command silent while status polls are still answered; a negative count
      // never reaches zero.
      commandsSilent_ = true;
      return;
    } else {
      if (commandsBeforeSilence_ > 0) --commandsBeforeSilence_;
      if (command == XReadingFor(model_)) state_.xReadingDone = true;
      // The longest registered prefix wins; then the model's own answers.
      const Answer* best = nullptr;
      size_t bestLength = 0;
      for (const auto& [prefix, answer] : answers_)
        if (command.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= bestLength) {
          best = &answer;
          bestLength = prefix.size();
        }
      std::string computed;
      // The responder is asked only when no registered prefix matches; an empty result falls
      // through to the built-in answers.
      if (best == nullptr && responder_) computed = responder_(command);
      if (best != nullptr) {
        pieces = best->pieces;
        gap = best->gap;
      } else if (!computed.empty()) {
        pieces.push_back(computed);
      } else if (command == std::string("\x1D\x06", 2)) {
        if (!IsNewer(model_)) return;
        pieces.push_back(":000000000000\r");
      } else if (command.compare(0, 3, "\x1C\x52\xC8") == 0) {
        if (!IsNewer(model_)) return;
        const std::string name = model_ == FakeModel::QM510 ? "QM510  " : "QM3310T";
        std::string answer = ":0000" + name + " 01.00.00 KESTRO FAKE";
        // The answer is cut or padded with spaces to 39 characters, and the CR added below
        // completes it.
        answer.resize(39, ' ');  // the 40 bytes of this register's answer
        pieces.push_back(answer + "\r");
      } else if (command == std::string("\x1B\xC3", 2)) {
        if (IsNewer(model_)) return;
        static const std::map<FakeModel, std::string> ids = {
            {FakeModel::QM190, ":10043 FAKE\r"}, {FakeModel::QM270, ":10044 FAKE\r"},
            {FakeModel::QM4400, ":10004 FAKE\r"}, {FakeModel::QM830, ":13045 FAKE\r"},
            {FakeModel::QM4406, ":44060 FAKE\r"}};
        pieces.push_back(ids.at(model_));
      } else if (command == std::string("\x1B\xE6", 2)) {
        switch (model_) {
          case FakeModel::QM190: pieces.push_back(":D121226194530\r"); break;
          case FakeModel::QM270:
          case FakeModel::QM4400: pieces.push_back(":e0000121226194530\r"); break;
          default: pieces.push_back(":121226194530\r"); break;
        }
      } else if (const std::string reg = RegisterAnswer(model_, command); !reg.empty()) {
        pieces.push_back(reg);
      } else {
        // Any command not handled above gets this generic answer.
        pieces.push_back(":Y00\r");
      }
    }
  }
  // Pieces go out after the mutex is released, with the gap slept between them; stop_ is checked
  // before each piece so shutdown does not wait for the rest.
  for (size_t i = 0; i < pieces.size() && !stop_; ++i) {
    if (i > 0) std::this_thread::sleep_for(gap);
    Send(pieces[i]);
  }
}

}  // namespace testkit

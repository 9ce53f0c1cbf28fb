// What every stage of a capture shares: the caller's callback, the cancel token that an
// abort fires, the protocol timings and the option bits. A cancelled capture unwinds with
// Aborted from the first wait or message after the abort; nothing reaches the callback then.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace platform {
class CancelToken;
}

namespace tornel {

using Millis = std::chrono::milliseconds;

// CallbackLeitura: kind and a NUL-terminated Windows-1252 text.
using CallbackLeitura = void (*)(int kind, const char* text);

// Message kinds of CallbackLeitura.
enum Kind : int { kMensagem = 0, kErro = 1, kErroArquivo = 2, kProgresso = 3, kRelatorio = 4 };

// Version text shown at the start; also the tag of the work files.
inline constexpr char kVersao[] = "V.0.82.36";

// Timings of the serial protocol; tests shorten them instead of sleeping.
struct Timings {
  Millis receiveMode0{6000};
  Millis receiveMode2{100};
  Millis receiveMode3{2000};
  Millis registerWait{250};   // between a register read in mode 2 and its answer
  Millis blockWait{50};       // between a block command and its answer
  Millis headerWait{500};     // memory header and fiscal-memory block 2 in the detection
  Millis speedGap{50};        // between two speeds tried
  Millis afterSwitch{100};    // after reopening the port at another speed
  // The answers around a speed change (its own answer, the check that the printer took it,
  // putting it back): a loss there is found by the next answer, so each waits only this long.
  Millis speedWait{500};
  Millis groupSilence{6000};  // a group read gives up after this long without a byte
  // An answer cut off by an abort or its deadline is over once the line is this long quiet.
  Millis settleSilence{200};
};

// Process-wide timings (tests change them and put them back).
Timings& CurrentTimings();

struct Options {
  bool keepSpeed = false;      // bit 0
  bool skipMF = false;         // bit 1
  bool crzInterval = false;    // bit 2
  bool singleBlocks = false;   // bit 3
};

// Thrown out of any wait of a cancelled capture.
class Aborted : public std::exception {
 public:
  const char* what() const noexcept override { return "Leitura abortada!"; }
};

// Thrown out of Send when the caller's callback threw (what it threw never leaves the
// capture's thread): the capture ends as a failure. What the callback throws after that is
// dropped, so the failure and the printer's speed can still be told.
class CallbackFailed : public std::exception {
 public:
  CallbackFailed() = default;
  explicit CallbackFailed(std::string text) : text_(std::move(text)), known_(true) {}
  const char* what() const noexcept override { return text_.c_str(); }
  bool known() const { return known_; }  // a standard exception, whose text what() gives

 private:
  std::string text_;
  bool known_ = false;
};

class Session {
 public:
  Session(CallbackLeitura callback, const platform::CancelToken& cancel, const Timings& timings,
          const Options& options)
      : callback_(callback), cancel_(cancel), timings_(timings), options_(options) {}

  // Sends one message; throws Aborted (sending nothing) once the capture is cancelled, and
  // CallbackFailed the first time the callback throws.
  void Send(int kind, const std::string& text) const;
  // A wait that an abort ends at once (with Aborted).
  void Pause(Millis duration) const;
  void CheckAbort() const;

  // The same session obeying another cancel token: what must still be said or done after an
  // abort (putting the printer back, the end of a capture whose set is written).
  Session Under(const platform::CancelToken& cancel) const {
    Session s(callback_, cancel, timings_, options_);
    s.failed_ = failed_;
    return s;
  }

  const platform::CancelToken& cancel() const { return cancel_; }
  CallbackLeitura callback() const { return callback_; }
  const Timings& timings() const { return timings_; }
  const Options& options() const { return options_; }

 private:
  CallbackLeitura callback_;
  const platform::CancelToken& cancel_;
  const Timings& timings_;
  Options options_;
  // Set once the callback threw; shared by the sessions made Under this one.
  std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
};

// Zero-filled decimal of a fixed width ("%0*u").
std::string Digits(uint64_t value, int width);

}  // namespace tornel

// A fake fiscal printer on a pseudo-terminal that speaks the older generation's protocol
// (status request, ESC commands, ':' answers closed by CR) and the newer generation's
// identification, for the models QM190, QM270, QM4400, QM830, QM4406 and QM510 (newer).
// Status answers come from a small state model; register reads get zero-filled answers of
// the expected lengths unless a test registers its own; switches give silence, noise before
// ':', short status answers, refusals and answers in pieces; every byte received is logged.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/pty.h"

namespace testkit {

// QM4406 speaks as the QM190 (which the driver takes it for); its queries are answered by
// the responder a test installs (a Qm4406Memory).
enum class FakeModel { QM190, QM270, QM4400, QM830, QM510, QM3310T, QM4406 };

// What the printer reports through its status characters.
struct FakeState {
  bool paperOut = false;      // ST1 0x80
  bool paperLow = false;      // ST1 0x40 (when the driver reports it)
  bool blocked = false;       // ST1 0x20 (QM190, QM4400)
  bool error = false;         // ST1 0x10
  bool couponOpen = false;    // ST1 0x02 (not QM4400)
  bool reportOpen = false;    // a management report is open (status character 4 bit 0x8)
  int printingPolls = 0;      // status answers that still show printing after a command
  bool printForever = false;  // never reports the end of printing
  bool dayNotOpened = false;  // N3 0x08: the fiscal day waits for its opening
  // The day's X reading was printed (the printer's X-reading command sets it): N6 0x02 on
  // QM190 and the newer models, N8 0x02 on QM270 (the driver reads it as N6 0x04), N4 0x02
  // on QM4400.
  bool xReadingDone = false;
};

// What the printer does once the end-of-print CR has come.
enum class AfterPrintCr { Answer, Silence, Error };

class FakePrinter {
 public:
  explicit FakePrinter(FakeModel model);
  ~FakePrinter();
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  // The pseudo-terminal's device path, which the driver opens.
  const std::string& devicePath() const { return pty_.slavePath(); }
  // Makes COMn this printer (KESTRO_COMn and its modem-lines side channel), CTS as given.
  void AttachAs(int comNumber, bool cts = true);

  void SetState(const FakeState& state);
  FakeState state() const;
  // Twelve status characters sent as they stand (empty: built from the state).
  void SetStatusText(const std::string& text);

  // Among the pieces of an answer, or as the bytes an extension sends: the device's side
  // closes there, and the system's port sees the line hang up.
  inline static const std::string kHangUp{"\0<hang up>\0", 11};

  // Answer to every command whose bytes start with `prefix` (longest prefix wins). Several
  // pieces are sent with `gap` of silence between them.
  void SetAnswer(const std::string& prefix, const std::string& answer);
  void SetAnswerPieces(const std::string& prefix, const std::vector<std::string>& pieces,
                       std::chrono::milliseconds gap);

  // Sends bytes at once, from the caller's thread: what an earlier answer left on the line
  // (one that came late, or twice). Only while no answer is being sent.
  void SendNow(const std::string& bytes);

  // Answers computed from the command, after the registered answers; an empty text passes
  // the command on to the model's own answers.
  void SetResponder(std::function<std::string(const std::string&)> responder);

  void SetSilent(bool silent);                // answers nothing at all
  void SetCommandsSilent(bool silent);        // answers status requests only
  void SetCommandsSilentAfter(int commands);  // the same once `commands` more were answered
  void SetNoise(const std::string& noise);    // sent before each status answer
  void SetShortStatusAnswers(int count);      // the next `count` status answers lack a character
  // The next status request is not answered until the request comes again (a printer busy
  // for longer than the driver's wait); then its answer goes out, and `gap` after it the
  // answer to the repeated request. Without a gap the second answer never comes.
  void HoldStatusAnswerUntilRepeated(std::optional<std::chrono::milliseconds> gap);
  void SetAfterPrintCr(AfterPrintCr after);   // silent, or reporting an error, while printing

  // Commands other than status requests go first to the extension (testing/fake_memory.h):
  // when it returns true it has answered through `send` and the model's answers are skipped.
  // It runs on the printer's thread without its lock. An empty function removes it.
  using Sender = std::function<void(const std::string& bytes)>;
  using Extension = std::function<bool(const std::string& command, const Sender& send)>;
  void SetExtension(Extension extension);

  // Every byte received, and the received bytes split into commands by silence.
  std::string Received() const;
  std::vector<std::string> Commands() const;
  // Commands other than status requests and end-of-print CRs.
  std::vector<std::string> NonStatusCommands() const;
  int StatusRequests() const;
  void ClearLog();

  static std::string StatusRequestFor(FakeModel model);
  // The model's X-reading command; empty for a model without one.
  static std::string XReadingFor(FakeModel model);

 private:
  void Run();
  void Handle(const std::string& command);
  bool HandleByExtension(const std::string& command);
  std::string StatusAnswer();
  std::string StatusCharacters();
  void Send(const std::string& bytes);

  FakeModel model_;
  PseudoTerminal pty_;
  mutable std::mutex mutex_;
  FakeState state_;
  std::string statusText_;
  struct Answer {
    std::vector<std::string> pieces;
    std::chrono::milliseconds gap{0};
  };
  std::map<std::string, Answer> answers_;
  std::shared_ptr<Extension> extension_;
  std::function<std::string(const std::string&)> responder_;
  bool silent_ = false;
  bool commandsSilent_ = false;
  int commandsBeforeSilence_ = -1;
  std::string noise_;
  int shortStatus_ = 0;
  enum class Retida { Nao, Armada, Retendo } retida_ = Retida::Nao;
  std::optional<std::chrono::milliseconds> intervaloTardia_;
  std::string respostaRetida_;
  AfterPrintCr afterCr_ = AfterPrintCr::Answer;
  int statusRequests_ = 0;
  std::string received_;
  std::vector<std::string> commands_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testkit

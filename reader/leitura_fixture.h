// Test support of the reader's tests: the messages the callback receives, short protocol
// timings, a session for the stages, and the fake printer of a sample on COM3.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/sync.h"
#include "reader/session.h"
#include "reader/tornel.h"
#include "testing/fake_newgen_printer.h"
#include "testing/newgen_sample.h"

namespace tornel::teste {

struct Mensagem {
  int kind;
  std::string text;
};

inline std::mutex& MensagensMutex() {
  static std::mutex m;
  return m;
}
inline std::vector<Mensagem>& MensagensRecebidas() {
  static std::vector<Mensagem> m;
  return m;
}
inline void Recebe(int kind, const char* text) {
  std::lock_guard lock(MensagensMutex());
  MensagensRecebidas().push_back({kind, text});
}

// Timings short enough for tests; the receive deadlines stay as the protocol has them.
inline Timings TimingsCurtos() {
  Timings t;
  t.registerWait = Millis(20);
  t.blockWait = Millis(2);
  t.headerWait = Millis(20);
  t.speedGap = Millis(5);
  t.afterSwitch = Millis(5);
  t.speedWait = Millis(200);
  return t;
}

inline constexpr char kPorta[] = "COM3";

class LeituraTeste : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentTimings();
    CurrentTimings() = TimingsCurtos();
    EsqueceMensagens();
    DLL_SetCallbackFuncion(&Recebe);
    DLL_ConfigParameters(0);
  }
  void TearDown() override {
    printer.reset();
    DLL_SetCallbackFuncion(nullptr);
    DLL_ConfigParameters(0);
    CurrentTimings() = saved_;
  }

  // The sample's printer on COM3, answering as fast as the pseudo-terminal takes bytes
  // unless `pacing` says otherwise.
  testkit::FakeNewGenPrinter& Liga(const testkit::NewGenSample& s, double pacing = 0) {
    printer = std::make_unique<testkit::FakeNewGenPrinter>(s.config, s.memory, s.image.Bytes());
    printer->SetPacing(pacing);
    printer->AttachAs(3);
    return *printer;
  }

  // A session for calling the stages directly.
  Session Sessao(const Options& options = {}) { return Session(&Recebe, cancel_, CurrentTimings(), options); }

  // The messages received so far are forgotten: each case of a table starts with none.
  static void EsqueceMensagens() {
    std::lock_guard lock(MensagensMutex());
    MensagensRecebidas().clear();
  }
  static std::vector<Mensagem> Mensagens() {
    std::lock_guard lock(MensagensMutex());
    return MensagensRecebidas();
  }
  static std::vector<std::string> Textos(int kind) {
    std::vector<std::string> t;
    for (const auto& m : Mensagens())
      if (m.kind == kind) t.push_back(m.text);
    return t;
  }
  static bool Recebeu(int kind, const std::string& text) {
    for (const auto& m : Mensagens())
      if (m.kind == kind && m.text == text) return true;
    return false;
  }
  // Every message, for failure output.
  static std::string Todas() {
    std::string all;
    for (const auto& m : Mensagens())
      if (m.kind != kProgresso) all += std::to_string(m.kind) + ": " + platform::Cp1252ToUtf8(m.text) + "\n";
    return all;
  }

  std::unique_ptr<testkit::FakeNewGenPrinter> printer;

 private:
  Timings saved_;
  platform::CancelToken cancel_;
};

}  // namespace tornel::teste

// Test fixture of the PT8800 family: a freshly loaded library (the PT8800 keys with their
// load defaults), short link waits, and after each test no transfer thread, no open port,
// the system clock and the default thread maker.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "commands/pt8800/pt8800.h"
#include "commands/pt8800/pt8800_link.h"
#include "commands/pt8800/pt8800_transfer.h"
#include "link/config.h"
#include "platform/store.h"

namespace testkit {

using namespace std::chrono_literals;

class Pt8800Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Kestro_Util_IniciaBiblioteca();
    auto& t = kestro::pt8800::Temporizacao();
    t.ctsAck = 300ms;
    t.ctsQuadro = 600ms;
    t.ctsEnvio = 300ms;
    t.entreBytes = 200ms;
    t.pausaLinhas = 1ms;
    t.pausaCancelamento = 10ms;
    Geral("TempoEspera", "3000");
  }
  void TearDown() override {
    Kestro_PT8800_Finaliza();
    kestro::pt8800::InterrompeExecucao();
    kestro::pt8800::Temporizacao() = {};
    kestro::pt8800::DefineRelogio(nullptr);
    kestro::pt8800::DefineCriadorThread({});
  }

  static void Geral(const char* nome, const char* valor) {
    ASSERT_TRUE(platform::Registry::Write("PT8800\\GERAL", nome, valor));
  }

  // Waits (bounded) for the transfer thread to end; the progress call's answer then.
  static int EndOfTransfer(std::chrono::milliseconds bound = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (kestro::pt8800::TransferenciaAtiva() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(kestro::pt8800::TransferenciaAtiva()) << "the transfer did not end in time";
    return Kestro_PT8800_LeStatusTransferencia();
  }

  // Waits (bounded) until the progress call answers at least percent.
  static bool ProgressReaches(int percent, std::chrono::milliseconds bound = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Kestro_PT8800_LeStatusTransferencia() >= percent) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace testkit

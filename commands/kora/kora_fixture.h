// Test fixture of the KORA family: a fresh configuration with no KORA values loaded, short
// waits, the system clock and ppdev restored, and no KORA port held after each test.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "commands/kora/kora.h"
#include "commands/kora/kora_port.h"
#include "commands/kora/kora_tags.h"
#include "link/config.h"
#include "link/registry_exports.h"
#include "link/serial_link.h"
#include "testing/fake_parallel_port.h"
#include "testing/link_fixture.h"  // Bytes

namespace testkit {

class KoraFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Kestro_Util_IniciaBiblioteca();
    Reset();
    auto& t = kestro::kora::Temporizacao();
    t.prazoCts = std::chrono::milliseconds{500};
    t.leituraByte = std::chrono::milliseconds{200};
    // Waits for the fake peer are generous so a loaded machine does not fail them; the
    // cases that run them out pay them once.
    t.segundoDocumento = std::chrono::milliseconds{20};
    t.limiteParalela = std::chrono::milliseconds{300};
    t.limiteImpressora = std::chrono::milliseconds{200};
  }
  void TearDown() override {
    Kestro_KORA_FechaPorta();
    Kestro_Comunic_FecharSerial();
    Reset();
  }

  // The KORA values as an application sets them.
  static void Settings(const char* porta, const char* modo, const char* enter = "1",
                       const char* espera = "0") {
    ASSERT_EQ(Kestro_Registry_KORA_Porta(porta), 1);
    ASSERT_EQ(Kestro_Registry_KORA_ModoEscrita(modo), 1);
    ASSERT_EQ(Kestro_Registry_KORA_Enter(enter), 1);
    ASSERT_EQ(Kestro_Registry_KORA_Espera(espera), 1);
  }

  // Direct mode reaches this fake port; the LPT number asked is kept.
  FakeParallelPort& FakePort() {
    kestro::kora::DefineAberturaParalela([this](int lpt) {
      lptAsked_ = lpt;
      return port_.Open();
    });
    return port_;
  }
  int& lptAsked() { return lptAsked_; }

 private:
  static void Reset() {
    kestro::ConfigKora() = {};
    kestro::kora::Temporizacao() = {};
    kestro::kora::DefineAberturaParalela({});
    kestro::kora::DefineRelogio({});
  }
  FakeParallelPort port_;
  int lptAsked_ = 0;
};

// What every print sends first: bold, italic, widths and underline off.
inline const std::string kReset = Bytes({0x1B, 'F', 0x1B, '5', 0x14, 0x1B, '-', 0x00});

}  // namespace testkit

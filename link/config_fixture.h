// Test fixture of the driver configuration (the test main gives each test an empty system
// folder and working folder): a fixed log clock, and helpers to read the store and the log.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "link/config.h"
#include "link/driver_log.h"
#include "link/emulator_file.h"
#include "link/transport.h"
#include "platform/store.h"
#include "testing/files.h"

namespace configtest {

// 1 February 2024, 9:05:03.007.
inline kestro::MomentoLog RelogioFixo() { return {1, 2, 2024, 9, 5, 3, 7}; }
inline const std::string kCarimbo = "1/2/2024 - 9:5:3:7 ";

class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    configDir_ = std::getenv("KESTRO_CONFIG_DIR");
    kestro::DescartaArquivoRetorno();
    kestro::FechaArquivoEmulador();
    kestro::ReiniciaLog();
    Kestro_Config_Padroes();
    kestro::Config().PortaSelecionada = 0;
    kestro::ConfigKora() = {};
    kestro::DefineRelogioLog(RelogioFixo);
  }
  void TearDown() override {
    setenv("KESTRO_CONFIG_DIR", configDir_.c_str(), 1);
    kestro::FechaArquivoEmulador();
    kestro::DescartaArquivoRetorno();
    kestro::DefineRelogioLog(nullptr);
  }

  static std::optional<std::string> Guardado(const char* key, const char* name) {
    return platform::Registry::Read(key, name);
  }
  static void Guarda(const char* key, const char* name, const char* value) {
    ASSERT_TRUE(platform::Registry::Write(key, name, value));
  }
  static std::string Log(const char* nome = "KestroDec.log") {
    std::error_code ec;
    if (!std::filesystem::exists(nome, ec)) return {};
    return testkit::ReadFile(nome);
  }
  // Log lines without their time stamps and CR LF.
  static std::vector<std::string> LinhasLog() {
    std::vector<std::string> linhas;
    const std::string log = Log();
    std::size_t p = 0;
    while (p < log.size()) {
      const std::size_t fim = log.find("\r\n", p);
      std::string linha = log.substr(p, fim - p);
      if (linha.rfind(kCarimbo, 0) == 0) linha.erase(0, kCarimbo.size());
      linhas.push_back(linha);
      p = fim == std::string::npos ? log.size() : fim + 2;
    }
    return linhas;
  }

  std::string configDir_;
};

}  // namespace configtest

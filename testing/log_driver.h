// The driver log switched on for one scope of a test: its lines go to "KestroDec.log" of the
// working folder, and at the end the log is off again and its file forgotten, so the rest of
// the process runs as before. Header-only: used by tests that link the driver.
#pragma once
#include <cstring>
#include <filesystem>
#include <string>

#include "link/config.h"
#include "link/driver_log.h"
#include "testing/files.h"

namespace testkit {

class LogDriverLigado {
 public:
  LogDriverLigado() : antes_(kestro::Config().Log) {
    kestro::ReiniciaLog();
    std::strcpy(kestro::Config().Log, "1");
  }
  ~LogDriverLigado() {
    std::strcpy(kestro::Config().Log, antes_.c_str());
    kestro::ReiniciaLog();
  }
  LogDriverLigado(const LogDriverLigado&) = delete;
  LogDriverLigado& operator=(const LogDriverLigado&) = delete;

  static std::string Texto() {
    return std::filesystem::exists("KestroDec.log") ? ReadFile("KestroDec.log") : std::string();
  }

 private:
  std::string antes_;
};

}  // namespace testkit

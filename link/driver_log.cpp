// Minimal driver log until the configuration is loaded by the driver.
#include "link/driver_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/paths.h"

namespace kestro {
bool LogAtivo() { return false; }
}  // namespace kestro

KESTRO_EXPORT int Kestro_Util_Log(const char* text) {
  if (text == nullptr) return -51;
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d/%d/%d - %d:%d:%d:%d ", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  FILE* f = std::fopen(platform::ResolvePath(".\\KestroDec.log").c_str(), "ab");
  if (f == nullptr) return -51;
  std::string line = std::string(stamp) + text + "\r\n";
  const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  std::fclose(f);
  return ok ? 1 : -51;
}

// The local time as the run logs of both front ends stamp their lines.
#pragma once
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace kestro {

// "hh:mm:ss.mmm" of now.
inline std::string HoraComMilissegundos() {
  const auto agora = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(agora);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000);
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return texto;
}

}  // namespace kestro

// Message boxes through the installed handler, else a line on standard error.
#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/codepage.h"

namespace platform {
namespace {
std::mutex handlerMutex;
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}
unsigned long shown = 0;   // under handlerMutex
std::string& LastText() {  // under handlerMutex
  static std::string text;
  return text;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(handlerMutex);
  Handler() = std::move(handler);
}

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(handlerMutex);
    handler = Handler();
    ++shown;
    LastText().assign(text);
  }
  if (handler) return handler(text, caption, flags);  // called unlocked: a dialog may take long
  const std::string line = Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return kIdOk;
}

unsigned long MessageBoxCount() {
  std::lock_guard<std::mutex> lock(handlerMutex);
  return shown;
}

std::string LastMessageBoxText() {
  std::lock_guard<std::mutex> lock(handlerMutex);
  return LastText();
}

}  // namespace platform

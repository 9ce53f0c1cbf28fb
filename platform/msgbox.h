// Message boxes: a front end installs a handler (the window program a Qt dialog); with
// none installed the caption and text go to standard error.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include "platform/export.h"

namespace platform {

// Windows' MB_ flags and ID results, kept for callers that pass them on.
inline constexpr unsigned kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNoCancel = 0x3, kMbYesNo = 0x4;
// The second button is the default one (No of Yes/No and of Yes/No/Cancel).
inline constexpr unsigned kMbDefButton2 = 0x100;
inline constexpr unsigned kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30,
                          kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

// Texts are Windows-1252 bytes.
using MessageBoxHandler = std::function<int(std::string_view text, std::string_view caption, unsigned flags)>;

PLATFORM_API void SetMessageBoxHandler(MessageBoxHandler handler);
// Without a handler: "caption: text" in UTF-8 on standard error, and kIdOk whatever the flags.
PLATFORM_API int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags = kMbOk);

// How many boxes were shown so far, and the text of the last: for a log that must say what
// a library's box said.
PLATFORM_API unsigned long MessageBoxCount();
PLATFORM_API std::string LastMessageBoxText();

}  // namespace platform

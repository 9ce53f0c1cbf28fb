// Small helpers the two windows share: the system's Windows-1252 texts shown in Qt.
#pragma once
#include <string_view>

#include <QString>

#include "platform/codepage.h"

namespace brevix {

// A Windows-1252 text for display; CR LF becomes a line break.
inline QString Tela(std::string_view texto) {
  return QString::fromStdString(platform::Cp1252ToUtf8(texto)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace brevix

// What the windows share: the system's Windows-1252 texts shown in Qt and read back, the
// message boxes captioned "Ordalix" (through the platform's handler), and small builders of
// named controls.
#pragma once
#include <string>
#include <string_view>

#include <QString>

class QPushButton;
class QWidget;

namespace kestro::ordalix::janelas {

// A Windows-1252 text for display; CR LF becomes a line break.
QString T(std::string_view texto);
// A shown text as Windows-1252 bytes (line breaks as CR LF).
std::string B(const QString& texto);

// A message box captioned "Ordalix"; the button pressed (platform/msgbox.h values).
int Caixa(const std::string& texto, unsigned estilo);

QPushButton* Botao(QWidget* pai, const char* nome, std::string_view legenda, bool habilitado = true);

// Results of the modal windows besides accepted and rejected: the list changed, show again.
inline constexpr int kRepete = 4;

}  // namespace kestro::ordalix::janelas

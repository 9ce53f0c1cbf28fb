// What the windows share: the system's Windows-1252 texts shown in Qt and read back, the
// message boxes captioned "Ordalix" (through the platform's handler), and small builders of
// named controls.
#pragma once
#include <string>
#include <string_view>

#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kestro::ordalix::janelas {

// A Windows-1252 text for display; CR LF becomes a line break.
QString T(std::string_view texto);
// A shown text as Windows-1252 bytes (line breaks as CR LF).
std::string B(const QString& texto);
// A file name as the file system gives it, for display, and back to its bytes.
QString NomeArquivo(std::string_view nome);
std::string BytesDoNome(const QString& nome);

// A message box captioned "Ordalix"; the button pressed (platform/msgbox.h values).
int Caixa(const std::string& texto, unsigned estilo);

QPushButton* Botao(QWidget* pai, const char* nome, std::string_view legenda, bool habilitado = true);
// A window's bold title line.
QLabel* Titulo(QWidget* pai, std::string_view texto);

struct Coluna {
  const char* titulo;
  int largura;
};
// A read-only grid of one empty row under its column titles, whole rows selected, with the
// widths given; the last column takes the room left.
QTableWidget* NovaGrade(QWidget* pai, const char* nome, std::initializer_list<Coluna> colunas);

// Results of the modal windows besides accepted and rejected: the list changed, show again.
inline constexpr int kRepete = 4;

}  // namespace kestro::ordalix::janelas

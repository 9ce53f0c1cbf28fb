// The windows' pictures, drawn here rather than shipped as files: the four states of a step
// indicator, the three states of a sort button, and the tree's folder and record.
#pragma once
#include <QPixmap>

#include "main/componentes.h"

namespace kestro::ordalix::janelas {

QPixmap FiguraEtapa(Led estado);
enum class Seta { Neutra, Ascendente, Descendente };
QPixmap FiguraOrdem(Seta seta);
// 0 a folder, 1 an open (selected) folder, 2 a record.
QPixmap FiguraHistorico(int indice);
// The glyph of the buttons that choose a port, a file or the scanner.
QPixmap FiguraEscolha();

}  // namespace kestro::ordalix::janelas

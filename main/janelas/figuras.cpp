// Pictures of the windows.
#include "main/janelas/figuras.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace kestro::ordalix::janelas {
namespace {

// Each picture starts fully transparent, so only the painted shapes show over the widget behind.
QPixmap Vazia(int w, int h) {
  QPixmap p(w, h);
  p.fill(Qt::transparent);
  return p;
}

}  // namespace

// A 16 by 16 lamp: a circle shaded from a lighter tint at its upper left to the state's colour,
// outlined in a darker shade; Feito, Aviso and Erro get a white mark drawn on top.
QPixmap FiguraEtapa(Led estado) {
  QPixmap figura = Vazia(16, 16);
  QPainter p(&figura);
  p.setRenderHint(QPainter::Antialiasing);
  QColor cor;
  switch (estado) {
    case Led::Ocioso: cor = QColor(190, 190, 190); break;
    case Led::Atual: cor = QColor(250, 200, 0); break;
    case Led::Feito: cor = QColor(40, 170, 60); break;
    case Led::Erro: cor = QColor(220, 30, 30); break;
    case Led::Aviso: cor = QColor(240, 140, 0); break;
  }
  // The centre (6,5) lies above and left of the circle's centre (8,8), and the radius of 9 reaches
  // past its edge, placing the highlight at the upper left.
  QRadialGradient brilho(QPointF(6, 5), 9);
  brilho.setColorAt(0, cor.lighter(160));
  brilho.setColorAt(1, cor);
  p.setPen(QPen(cor.darker(150), 1));
  p.setBrush(brilho);
  // The circle spans 1.5 to 14.5 and the 1 pixel pen adds half a pixel each side, so the outline
  // stays inside the 16 pixel square.
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  if (estado == Led::Feito) {  // a tick
    p.setPen(QPen(Qt::white, 2));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
  } else if (estado == Led::Aviso) {  // an exclamation mark
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(8, 4), QPointF(8, 9));
    p.drawPoint(QPointF(8, 12));
  } else if (estado == Led::Erro) {  // a cross
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
  }
  return figura;
}

// A 10 by 10 sort mark: a near-black triangle pointing down or up for the sorted column, or a
// small grey dot for any other column.
QPixmap FiguraOrdem(Seta seta) {
  QPixmap figura = Vazia(10, 10);
  QPainter p(&figura);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(seta == Seta::Neutra ? QColor(170, 170, 170) : QColor(30, 30, 30));
  if (seta == Seta::Descendente)
    p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(9, 3), QPointF(5, 8)}));
  else if (seta == Seta::Ascendente)
    p.drawPolygon(QPolygonF({QPointF(1, 7), QPointF(9, 7), QPointF(5, 2)}));
  else
    p.drawEllipse(QRectF(3, 3, 4, 4));
  return figura;
}

// Index 2 draws a sheet with lines at y 5, 8 and 11; any other index draws a folder, and index 1
// adds a lighter front leaf.
QPixmap FiguraHistorico(int indice) {
  QPixmap figura = Vazia(16, 16);
  QPainter p(&figura);
  p.setRenderHint(QPainter::Antialiasing);
  if (indice == 2) {  // a record: a sheet with lines
    p.setPen(QPen(QColor(90, 90, 110), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    for (int y = 5; y <= 11; y += 3) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    return figura;
  }
  // Index 1 is a brighter yellow; index 0, and any index other than 1 and 2, get the darker one.
  const QColor cor = indice == 1 ? QColor(255, 210, 80) : QColor(225, 180, 60);
  p.setPen(QPen(cor.darker(140), 1));
  p.setBrush(cor);
  // The folder's outline with its tab: the top rises from 4.5 to 3 between x 6 and 7.5.
  QPainterPath pasta;
  pasta.moveTo(1.5, 4.5);
  pasta.lineTo(6, 4.5);
  pasta.lineTo(7.5, 3);
  pasta.lineTo(14.5, 3);
  pasta.lineTo(14.5, 13.5);
  pasta.lineTo(1.5, 13.5);
  pasta.closeSubpath();
  p.drawPath(pasta);
  if (indice == 1) {  // the open folder's front leaf
    p.setBrush(cor.lighter(120));
    // The leaf is a parallelogram shifted left at its bottom, reaching x 15.5 past the body's
    // right edge at 14.5, so the folder looks opened.
    p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(15.5, 7), QPointF(14, 13.5), QPointF(1.5, 13.5)}));
  }
  return figura;
}

QPixmap FiguraEscolha() {
  QPixmap figura = Vazia(16, 16);
  QPainter p(&figura);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  // Three dots at x 3, 7 and 11 near the bottom edge, forming an ellipsis.
  for (int x = 3; x <= 11; x += 4) p.drawEllipse(QRectF(x, 10, 2.5, 2.5));
  return figura;
}

}  // namespace kestro::ordalix::janelas

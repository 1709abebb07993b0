/*
 * Draws the emblem into a transparent square pixmap whose every coordinate is a fraction of its
 * side, and gathers several sizes of it into one icon.
 */
#include "ui/Logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap ZorvoEmblem(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Working in qreal lets one set of fractions serve every size: for side 100 the tile spans 4 to
  // 96 with a corner radius of 20.
  const qreal s = side;

  // A rounded tile in the program's blue.
  QPainterPath tile;
  tile.addRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
  QLinearGradient blue(0, 0, 0, s);
  blue.setColorAt(0, QColor(76, 150, 240));
  blue.setColorAt(1, QColor(24, 82, 178));
  painter.fillPath(tile, blue);

  // A photo: a white frame with a sun and two hills.
  QRectF photo(s * 0.2, s * 0.26, s * 0.6, s * 0.48);
  // The pen is at least one pixel wide, so at side 16 (0.8 by the fraction) the frame still shows.
  painter.setPen(QPen(Qt::white, std::max(1.0, s * 0.05)));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(photo, s * 0.05, s * 0.05);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 214, 90));
  painter.drawEllipse(QPointF(s * 0.64, s * 0.39), s * 0.06, s * 0.06);
  QPainterPath hills;
  // The hills start inside the frame's lower left corner, cross two peaks, reach its lower right
  // corner and close along the bottom.
  hills.moveTo(photo.left() + s * 0.03, photo.bottom() - s * 0.03);
  hills.lineTo(s * 0.38, s * 0.44);
  hills.lineTo(s * 0.5, s * 0.56);
  hills.lineTo(s * 0.58, s * 0.5);
  hills.lineTo(photo.right() - s * 0.03, photo.bottom() - s * 0.03);
  hills.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(hills);
  return pixmap;
}

QIcon ZorvoIcon() {
  QIcon icon;
  // One pixmap per common size lets the icon pick a drawn size instead of scaling a single one.
  for (int side : {16, 24, 32, 48, 64, 128}) icon.addPixmap(ZorvoEmblem(side));
  return icon;
}

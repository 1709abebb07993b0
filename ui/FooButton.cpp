/*
 * Draws a rounded push button itself: a vertical gradient or the palette's button colour, a frame
 * that greys when disabled, icon and text centred together, and a dotted focus rectangle. Hover is
 * tracked in a flag set by the enter and leave events, and each setter repaints at once. Both size
 * hints are derived from the text width, so a longer label widens the button.
 */
#include "ui/FooButton.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

FooButton::FooButton(QWidget* parent) : QPushButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

FooButton::FooButton(const QString& text, QWidget* parent) : FooButton(parent) { setText(text); }

void FooButton::SetGradient(bool on) {
  gradient_ = on;
  update();
}

void FooButton::SetFocusRect(bool on) {
  focusRect_ = on;
  update();
}

// The bottom-left corner is mapped to screen coordinates, so the menu opens just under the button
// wherever it sits.
QAction* FooButton::TrackMenu(QMenu& menu) { return menu.exec(mapToGlobal(rect().bottomLeft())); }

QSize FooButton::sizeHint() const {
  QSize hint = QPushButton::sizeHint();
  QFontMetrics metrics(font());
  int width = metrics.horizontalAdvance(text()) + 32;
  if (!icon().isNull()) width += iconSize().width() + 6;
  // Example: text 50 pixels wide with no icon gives 82, which is raised to the floor of 88; the
  // height is the font height plus 14, unless Qt's own hint is larger.
  return {std::max(hint.width(), std::max(width, 88)), std::max(hint.height(), metrics.height() + 14)};
}

QSize FooButton::minimumSizeHint() const {
  // A button can be narrower than it likes to be, never narrower than its text.
  QFontMetrics metrics(font());
  int width = metrics.horizontalAdvance(text()) + 16;
  if (!icon().isNull()) width += iconSize().width() + 6;
  return {width, metrics.height() + 8};
}

void FooButton::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QPushButton::enterEvent(event);
}

void FooButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QPushButton::leaveEvent(event);
}

void FooButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A half-pixel inset puts the 1-pixel antialiased frame on whole pixels instead of blurring it
  // across two.
  QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(frame, 4, 4);

  const bool enabled = isEnabled();
  const bool pressed = isDown() || isChecked();
  if (gradient_) {
    QLinearGradient fill(0, 0, 0, height());
    QColor bottom = (hover_ && enabled) ? QColor(220, 220, 220) : QColor(200, 200, 216);
    // Pressed or checked flips the gradient, so the button looks pushed in.
    fill.setColorAt(0, pressed ? bottom : QColor(255, 255, 255));
    fill.setColorAt(1, pressed ? QColor(255, 255, 255) : bottom);
    painter.fillPath(path, fill);
  } else {
    painter.fillPath(path, palette().button());
  }
  painter.setPen(QPen(enabled ? QColor(122, 122, 150) : QColor(180, 180, 190), 1));
  painter.drawPath(path);

  QRect content = rect().adjusted(6, 2, -6, -2);
  // Shifting the content by one pixel while pressed adds to the pushed-in look.
  if (pressed) content.translate(1, 1);
  QColor textColor = enabled ? palette().color(QPalette::ButtonText) : QColor(150, 150, 150);
  painter.setPen(textColor);
  if (!icon().isNull()) {
    QSize size = iconSize();
    QPixmap pixmap = icon().pixmap(size, enabled ? QIcon::Normal : QIcon::Disabled);
    int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 6;
    // Icon and text are centred as one block: with content 100 wide, an icon of 16 and text of 40
    // plus 6, x is left plus 19.
    int x = content.left() + (content.width() - size.width() - textWidth) / 2;
    painter.drawPixmap(x, content.top() + (content.height() - size.height()) / 2, pixmap);
    content.setLeft(x + size.width() + 6);
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
  } else {
    painter.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, text());
  }

  if (focusRect_ && hasFocus()) {
    // Antialiasing is turned off so the dotted line lands on exact pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen dotted(QColor(60, 60, 60), 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(4, 4, -5, -5));
  }
}

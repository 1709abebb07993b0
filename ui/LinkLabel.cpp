/*
 * A plain-text label that acts as a link: blue, with a hand cursor, underlined while hovered, and
 * emitting clicked() on a left-button release inside it or on Return, Enter or Space while it has
 * focus.
 */
#include "ui/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  // Tab focus lets the keyboard handler below fire.
  setFocusPolicy(Qt::TabFocus);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, QColor(0, 0, 224));
  setPalette(colours);
  setTextFormat(Qt::PlainText);
}

void LinkLabel::SetUnderline(bool on) {
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the label cancels the click, as with a button.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  SetUnderline(true);
  QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
  SetUnderline(false);
  QLabel::leaveEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

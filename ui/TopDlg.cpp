/*
 * Paints the fixed-height header band by hand. Setters store the title, the explanation and the
 * partner logos, then call update(). paintEvent lays these out from right to left: the program
 * logo, the partner column, then the title and text in the width that remains. A left-button
 * release emits clicked().
 */
#include "ui/TopDlg.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/Logo.h"

namespace {

// Each partner logo is drawn 50 by 15 in a 16-pixel slot, which leaves one pixel between logos.
// With three logos the column starts at (68 - 48) / 2 = 10, and the logos sit at 10, 26 and 42.
constexpr int kPartnerWidth = 50;
constexpr int kPartnerHeight = 15;
constexpr int kPartnerSlot = 16;

}  // namespace

CTopDlg::CTopDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CTopDlg");
  setFixedHeight(kHeight);
  setMinimumWidth(300);
  // paintEvent fills the whole rectangle with white first, so Qt need not erase the background
  // before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTopDlg::SetTitle(const QString& title) {
  title_ = title;
  update();
}

void CTopDlg::SetText(const QString& text) {
  text_ = text;
  update();
}

void CTopDlg::SetPartnerLogos(std::vector<QImage> logos) {
  partners_ = std::move(logos);
  update();
}

void CTopDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), Qt::white);

  // Right: the logo; left of it the partner logos, when there are any.
  const int logoSide = height() - 10;
  QRect logo(width() - logoSide - 10, 5, logoSide, logoSide);
  // With the fixed 68-pixel height the emblem square is 58 pixels, placed 10 from the right edge.
  // It is requested at that side times the device pixel ratio and drawn into the logical square.
  painter.drawPixmap(logo, ZorvoEmblem(logoSide * devicePixelRatio()));
  int right = logo.left() - 8;
  if (!partners_.empty()) {
    const int count = static_cast<int>(partners_.size());
    const int left = right - kPartnerWidth - 1;
    int y = (kHeight - kPartnerSlot * count) / 2;
    for (const QImage& image : partners_) {
      if (!image.isNull()) painter.drawImage(QRect(left + 1, y, kPartnerWidth, kPartnerHeight), image);
      y += kPartnerSlot;
    }
    right = left - 6;
  }

  // The title area: the title in bold, the explanation wrapped below it.
  QRect area(0, 0, right, height());
  QFont titleFont = font();
  titleFont.setPixelSize(16);
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(QColor(20, 40, 90));
  QFontMetrics titleMetrics(titleFont);
  painter.drawText(QRect(12, 5, area.width() - 12, titleMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                   titleMetrics.elidedText(title_, Qt::ElideRight, area.width() - 12));

  QFont textFont = font();
  textFont.setPixelSize(13);
  painter.setFont(textFont);
  painter.setPen(QColor(60, 60, 60));
  QRect textRect(22, 8 + titleMetrics.height(), area.width() - 26, height() - 10 - titleMetrics.height());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);

  // A soft line under the band.
  painter.setPen(QColor(210, 214, 224));
  painter.drawLine(0, height() - 1, width(), height() - 1);
}

void CTopDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
  QWidget::mouseReleaseEvent(event);
}

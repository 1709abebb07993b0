/*
 * Builds the wait window as a fixed-size label above an endless busy bar, and shows or hides that
 * one object. ShowMessage sets the wait cursor and HideMessage restores it, so the two come in
 * pairs. The user can neither escape nor close the window; only HideMessage takes it away.
 */
#include "ui/MessageDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

// With ownTaskbarEntry the dialog gets no parent, so it becomes a top-level window of its own
// instead of one owned by owner.
CMessageDlg::CMessageDlg(QWidget* owner, bool ownTaskbarEntry) : QDialog(ownTaskbarEntry ? nullptr : owner) {
  setObjectName("CMessageDlg");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(14);
  text_ = new QLabel(this);
  text_->setObjectName("text");
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignCenter);
  text_->setTextFormat(Qt::PlainText);
  text_->setMinimumWidth(300);
  layout->addWidget(text_);
  busy_ = new QProgressBar(this);
  // A range of 0 to 0 makes the bar run without end instead of showing progress.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedHeight(10);
  layout->addWidget(busy_);
  // The size is fixed at no less than 360 by 110, even when the text is short.
  setFixedSize(sizeHint().expandedTo(QSize(360, 110)));
}

QString CMessageDlg::Text() const { return text_->text(); }

void CMessageDlg::ShowMessage(const QString& caption, const QString& text, QWidget* centreOn) {
  setWindowTitle(caption);
  text_->setText(text);
  QRect area;
  if (centreOn != nullptr && centreOn->isVisible())
    area = centreOn->frameGeometry();
  else if (QScreen* screen = QApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  // cursorSet_ keeps the override cursor pushed only once, however often ShowMessage runs, so a
  // single HideMessage restores it.
  if (!cursorSet_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
  }
  show();
  raise();
  activateWindow();
  // Painted now: the caller may block right after this.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  repaint();
}

void CMessageDlg::HideMessage() {
  if (cursorSet_) {
    QApplication::restoreOverrideCursor();
    cursorSet_ = false;
  }
  hide();
}

void CMessageDlg::keyPressEvent(QKeyEvent* event) {
  // The wait is not the user's to cancel here.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

// Closing from the title bar is refused too.
void CMessageDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

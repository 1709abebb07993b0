/*
 * A modal message box with up to three buttons: an empty label hides a button, and the clicked
 * button's index becomes the result. A box with two or more visible buttons cannot be dismissed
 * without a choice; its close button, Esc and close requests are refused until a click sets the
 * result. Helper functions build one-button boxes and yes/no questions, make the caption from the
 * web host, and turn an HTML error page into readable text.
 */
#include "ui/KorvelMessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include "app/TextConvert.h"
#include "server/Hosts.h"
#include "ui/UiText.h"

namespace {

QStyle::StandardPixmap PixmapFor(CKorvelMessageBox::Icon icon) {
  switch (icon) {
    case CKorvelMessageBox::Icon::Information:
      return QStyle::SP_MessageBoxInformation;
    case CKorvelMessageBox::Icon::Question:
      return QStyle::SP_MessageBoxQuestion;
    case CKorvelMessageBox::Icon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case CKorvelMessageBox::Icon::Error:
      return QStyle::SP_MessageBoxCritical;
    case CKorvelMessageBox::Icon::None:
      break;
  }
  // Reached only for None, which the constructor filters out before asking for a pixmap.
  return QStyle::SP_CustomBase;
}

void ShowOneButtonBox(QWidget* owner, const std::string& caption, const std::string& text,
                      CKorvelMessageBox::Icon icon) {
  CKorvelMessageBox box(owner, ToQ(caption), ToQ(text), {OkLabel(), QString(), QString()}, icon, 0);
  box.Run();
}

}  // namespace

CKorvelMessageBox::CKorvelMessageBox(QWidget* parent, const QString& caption, const QString& text,
                                     const std::array<QString, 3>& labels, Icon icon, int defaultIndex)
    : QDialog(parent) {
  setObjectName("CKorvelMessageBox");
  setWindowTitle(caption);
  setModal(true);
  // Without a parent, modality covers the whole application, so no other window can be used.
  if (parent == nullptr) setWindowModality(Qt::ApplicationModal);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(18, 18, 18, 14);
  outer->setSpacing(16);
  auto* body = new QHBoxLayout;
  body->setSpacing(14);
  if (icon != Icon::None) {
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName("icon");
    int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconLabel->setPixmap(style()->standardIcon(PixmapFor(icon), nullptr, this).pixmap(side, side));
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    body->addWidget(iconLabel, 0, Qt::AlignTop);
  }
  text_ = new QLabel(text, this);
  text_->setObjectName("text");
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::PlainText);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setMinimumWidth(280);
  text_->setMaximumWidth(520);
  body->addWidget(text_, 1);
  outer->addLayout(body, 1);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (int i = 0; i < 3; ++i) {
    // Every button is created, even hidden ones, so buttons_ indexes always match labels from 0 to
    // 2.
    auto* button = new QPushButton(labels[static_cast<size_t>(i)], this);
    button->setObjectName(QString("button%1").arg(i));
    button->setMinimumWidth(88);
    buttons_[static_cast<size_t>(i)] = button;
    if (labels[static_cast<size_t>(i)].isEmpty()) {
      button->hide();
      continue;
    }
    ++visibleCount_;
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, i] {
      result_ = i;
      accept();
    });
  }
  outer->addLayout(row);

  // A default index that is out of range or points at a hidden button is ignored.
  if (defaultIndex >= 0 && defaultIndex < 3 && !labels[static_cast<size_t>(defaultIndex)].isEmpty()) {
    buttons_[static_cast<size_t>(defaultIndex)]->setDefault(true);
    buttons_[static_cast<size_t>(defaultIndex)]->setFocus();
  }
  // With a real choice offered, the title-bar close button is removed so the user must pick.
  if (visibleCount_ >= 2) setWindowFlag(Qt::WindowCloseButtonHint, false);
  setSizeGripEnabled(false);
  // A fixed size constraint keeps the dialog at its layout's size hint, so it cannot be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QString CKorvelMessageBox::Text() const { return text_->text(); }

int CKorvelMessageBox::Run() {
  // Reset so a box run again does not return a stale choice and closeEvent sees that no choice was
  // made. -1 comes back when the box closes without a click, which only a box with fewer than two
  // visible buttons allows.
  result_ = -1;
  // The arrow cursor overrides any busy cursor while the box is open and is restored once exec
  // returns.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  exec();
  QApplication::restoreOverrideCursor();
  return result_;
}

void CKorvelMessageBox::keyPressEvent(QKeyEvent* event) {
  // Esc only closes a box that offers no choice.
  if (event->key() == Qt::Key_Escape && visibleCount_ >= 2) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CKorvelMessageBox::closeEvent(QCloseEvent* event) {
  // Close requests are refused until a click has set result_ to a button index.
  if (visibleCount_ >= 2 && result_ < 0) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

std::string ReadableErrorText(const std::string& text) {
  QString page = ToQ(text);
  // Only text that looks like an HTML page is reduced; anything else is returned unchanged.
  const bool isPage = page.contains("<html", Qt::CaseInsensitive) ||
                      page.contains("<body", Qt::CaseInsensitive) ||
                      page.contains("<!doctype", Qt::CaseInsensitive);
  if (!isPage) return text;
  // What a browser would not show: the head with its title, scripts and styles.
  for (const char* element : {"head", "script", "style"}) {
    // Inverted greediness makes each match stop at the first closing tag, so two scripts are
    // removed separately instead of together with the text between them.
    QRegularExpression block(QString("<%1[^>]*>.*</%1>").arg(element),
                             QRegularExpression::CaseInsensitiveOption |
                                 QRegularExpression::DotMatchesEverythingOption |
                                 QRegularExpression::InvertedGreedinessOption);
    page.remove(block);
  }
  QString words = ToQ(HtmlToText(FromQ(page))).simplified();
  // Example: 1000 characters of page text leave the first 400 plus an ellipsis.
  if (words.size() > 400) words = words.left(400) + "...";
  return FromQ(words);
}

QString OkLabel() {
  std::string text = LocalizeText("msgOK");
  // The box that says the texts could not be loaded still needs its button.
  if (text == "?msgOK?") text = "OK";
  return ToQ(text);
}

std::string MakeBoxCaption(int kind) {
  std::string host = WebHost();
  // A trailing slash is dropped so the caption reads host, a bar, then the localized word.
  if (!host.empty() && host.back() == '/') host.pop_back();
  // Kind 0 is information, 1 is warning, and any other value is error.
  const char* key = kind == 0 ? "msgInfo" : kind == 1 ? "msgWarning" : "msgError";
  return host + " | " + LocalizeText(key);
}

void ShowErrorBox(QWidget* owner, const std::string& caption, const std::string& text) {
  ShowOneButtonBox(owner, caption, text, CKorvelMessageBox::Icon::Error);
}

void ShowWarningBox(QWidget* owner, const std::string& caption, const std::string& text) {
  ShowOneButtonBox(owner, caption, text, CKorvelMessageBox::Icon::Warning);
}

void ShowInfoBox(QWidget* owner, const std::string& caption, const std::string& text) {
  ShowOneButtonBox(owner, caption, text, CKorvelMessageBox::Icon::Information);
}

bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text,
              CKorvelMessageBox::Icon icon) {
  CKorvelMessageBox box(owner, ToQ(caption), ToQ(text), {Tr("msgYes"), Tr("msgNo"), QString()}, icon, 0);
  // Only a click on Yes, button 0 and the default, returns true.
  return box.Run() == 0;
}

/*
 * Gives a page that has no controls of its own its header texts, the footer's navigation buttons
 * and a faint emblem in its middle.
 */
#include "ui/PlaceholderPage.h"

#include <QPainter>

#include "app/LocalizeHook.h"
#include "ui/FooButton.h"
#include "ui/Logo.h"
#include "ui/UiApp.h"
#include "ui/UserDlg.h"
#include "ui/ZorvoDlg.h"

CPlaceholderPage::CPlaceholderPage(std::string pageName, Options options, QWidget* parent)
    : CZorvoDialog(std::move(pageName), parent), options_(std::move(options)) {}

// Each entry sets the header from the options and the current TextKey, and shows and enables each
// footer button only as the options say. Without a main window only the header changes.
void CPlaceholderPage::OnEnter(bool) {
  UiApp& app = UiApp::Get();
  app.SetHeaderTitle(LocalizeText(options_.titleKey));
  app.SetHeaderText(LocalizeText(TextKey()));
  if (CzorvoDlg* main = app.MainWindow()) {
    CUserDlg* footer = main->Footer();
    footer->SetNextText("navNext");
    footer->SetBackText("navBack");
    footer->NextButton()->setVisible(options_.showNext);
    footer->BackButton()->setVisible(options_.showBack);
    footer->NextButton()->setEnabled(options_.showNext);
    footer->BackButton()->setEnabled(options_.showBack);
  }
}

void CPlaceholderPage::paintEvent(QPaintEvent* event) {
  CZorvoDialog::paintEvent(event);
  // A faint emblem keeps the empty area from looking broken.
  QPainter painter(this);
  painter.setOpacity(0.08);
  // The emblem is half the smaller side, capped at 160: a page 200 wide gives 100. Below 34 pixels
  // it is not drawn at all.
  const int side = std::min(160, std::min(width(), height()) / 2);
  if (side > 16) painter.drawPixmap(rect().center() - QPoint(side / 2, side / 2), ZorvoEmblem(side));
}

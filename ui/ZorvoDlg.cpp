/*
 * Builds and runs the main window: a column of header, etched line, page frame, etched line and
 * footer, with every wizard page created into the page frame and switched by CPageManager. Start
 * restores the stored placement, shows the window and moves to the first page; RunModal wraps that
 * in a local event loop that ends when the dialog finishes. The size is kept between a minimum
 * derived from the current screen and that screen's available area. Closing goes through
 * closeEvent and CloseSequence, which may refuse, and the placement is saved once, at close or in
 * the destructor.
 */
#include "ui/ZorvoDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include "app/LocalizeHook.h"
#include "app/Settings.h"
#include "app/Trace.h"
#include "app/UserSession.h"
#include "app/Version.h"
#include "app/WindowPlacement.h"
#include "ui/AccountBeacon.h"
#include "ui/AlbumsDlg.h"
#include "ui/BusyCall.h"
#include "ui/CopyDlg.h"
#include "ui/CreateAccountDlg.h"
#include "ui/EditPhotoDetailDlg.h"
#include "ui/EditPhotosDlg.h"
#include "ui/EditUserDetailDlg.h"
#include "ui/FooButton.h"
#include "ui/KorvelMessageBox.h"
#include "ui/LoginDlg.h"
#include "ui/Logo.h"
#include "ui/PostCopyDlg.h"
#include "ui/SendEmailDlg.h"
#include "ui/TopDlg.h"
#include "ui/UiApp.h"
#include "ui/UiText.h"
#include "ui/UserDlg.h"

namespace {

const char kPlacementSection[] = "ResizableState";
const char kPlacementEntry[] = "zorvoDlgWindowPlacement";

QFrame* EtchedLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// A widget that is not yet on a screen falls back to the primary screen.
QScreen* ScreenOf(const QWidget* widget) {
  QScreen* screen = widget->screen();
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

// Notices sent to target_ are handed to HandleMessage.
CzorvoDlg::CzorvoDlg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      target_(this, [this](unsigned msg, MsgParam w, MsgParam l) { return HandleMessage(msg, w, l); }) {
  setObjectName("ZorvoNetPrivateClass");
  setWindowIcon(ZorvoIcon());
  setSizeGripEnabled(true);
  setModal(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new CTopDlg(this);
  pageFrame_ = new QWidget(this);
  pageFrame_->setObjectName("pageFrame");
  footer_ = new CUserDlg(this);
  layout->addWidget(header_);
  layout->addWidget(EtchedLine(this));
  layout->addWidget(pageFrame_, 1);
  layout->addWidget(EtchedLine(this));
  layout->addWidget(footer_);

  header_->SetTitle(Tr("title"));
  header_->SetText(Tr("text"));
  connect(header_, &CTopDlg::clicked, this, [this] {
    CZorvoDialog* page = pages_->Current();
    if (page != nullptr && page->PageName() == kEditPhotosPage) page->OnMessage(kMsgHeaderClicked, 0, 0);
  });

  auto* nextKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), this);
  connect(nextKey, &QShortcut::activated, this, [this] {
    // The shortcut does what "next" does, but only while that button is enabled and visible.
    if (footer_->NextButton()->isEnabled() && footer_->NextButton()->isVisible()) UiApp::Get().GoNext();
  });

  pages_ = std::make_unique<CPageManager>(pageFrame_);
  pages_->knownAlbumsEmpty = [] { return UiApp::Get().Albums().Count() == 0; };
  pages_->beforeLeavingLogin = [this] { footer_->RefreshUser(); };
  CreatePages();

  // The window starts at the minimum size for its screen; RestorePlacement, called from Start,
  // replaces this geometry.
  setMinimumSize(MinimumSizeFor(ScreenOf(this)->size()));
  resize(minimumSize());
  SetBusyBlockedWindow(this);
}

CzorvoDlg::~CzorvoDlg() {
  // Closing the target first keeps notices from reaching HandleMessage while the window is torn
  // down; the placement is saved here only if closeEvent did not already save it.
  target_.Close();
  if (!placementSaved_) SavePlacement();
  SetBusyBlockedWindow(nullptr);
  if (UiApp* app = UiApp::Instance()) app->DestroyWaitWindows();
}

void CzorvoDlg::CreatePages() {
  // Every page exists from here to the window's end; only one is shown.
  pages_->AddPage(new CAlbumsDlg(pageFrame_));
  pages_->AddPage(new CLoginDlg(pageFrame_));
  pages_->AddPage(new CreateAccountDlg(pageFrame_));
  pages_->AddPage(new CEditPhotosDlg(pageFrame_));
  pages_->AddPage(new CCopyDlg(pageFrame_));
  pages_->AddPage(new CEditPhotoDetailDlg(pageFrame_));
  pages_->AddPage(new CEditUserDetailDlg(pageFrame_));
  pages_->AddPage(new SendEmailDlg(pageFrame_));
  pages_->AddPage(new CPostCopyDlg(pageFrame_));
}

QString CzorvoDlg::Caption() {
  std::string caption = LocalizeText("mainTitle") + " | " + GetVersionText(true, true, true);
  const CmdLineInfo& commandLine = UiApp::Get().CommandLine();
  if (commandLine.hasFiles) caption += " - " + commandLine.label + " uploader";
  return ToQ(caption);
}

QSize CzorvoDlg::MinimumSizeFor(const QSize& screen) {
  // Both limits are strict: an 800x600 screen gets 632x524, a 1024x768 screen 914x680.
  if (screen.width() > 800 && screen.height() > 600) return {914, 680};
  return {632, 524};
}

void CzorvoDlg::Start() {
  // The placement is restored before the window is shown, so it appears at its stored place; a
  // restored maximized state is honoured by showMaximized.
  RestorePlacement();
  setWindowTitle(Caption());
  if (windowState() & Qt::WindowMaximized)
    showMaximized();
  else
    show();
  // windowHandle() exists once the window is shown, so the screen signals are connected here
  // rather than in the constructor.
  connect(windowHandle(), &QWindow::screenChanged, this, &CzorvoDlg::OnScreenChanged);
  if (QScreen* screen = ScreenOf(this)) {
    connect(screen, &QScreen::geometryChanged, this, &CzorvoDlg::OnScreenChanged);
  }
  pages_->GoNext();
}

void CzorvoDlg::RunModal() {
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  Start();
  // If Start left the window hidden, the loop is not entered and the call returns at once.
  if (isVisible()) loop.exec();
}

void CzorvoDlg::OnScreenChanged() {
  setMinimumSize(MinimumSizeFor(ScreenOf(this)->size()));
  FitToScreen();
}

void CzorvoDlg::FitToScreen() {
  QScreen* screen = ScreenOf(this);
  if (screen == nullptr || isMaximized()) return;
  const QRect area = screen->availableGeometry();
  const QSize minimum = minimumSize();
  QRect frame = geometry();
  const bool inside = area.contains(frame);
  // A window fully inside the available area and at least the minimum size is left alone.
  if (inside && frame.width() >= minimum.width() && frame.height() >= minimum.height()) return;
  // Each side is raised to the minimum but never beyond the area; for example a 600-pixel-high
  // window with minimum 680 on a 1040-pixel area becomes 680 high.
  int width = std::min(area.width(), std::max(frame.width(), minimum.width()));
  int height = std::min(area.height(), std::max(frame.height(), minimum.height()));
  int x = frame.x(), y = frame.y();
  // QRect::right() is left + width - 1, hence the + 1. Example: area 0..1919, x 1500 and width 914
  // give 2414 > 1920, so x becomes (1920 - 914) / 2 = 503, centred.
  if (x < area.left() || x + width > area.right() + 1) x = area.left() + (area.width() - width) / 2;
  if (y < area.top() || y + height > area.bottom() + 1) y = area.top() + (area.height() - height) / 2;
  setGeometry(x, y, width, height);
}

void CzorvoDlg::RestorePlacement() {
  std::optional<WindowPlacement> placement =
      ParseWindowPlacement(ReadSetting(kPlacementSection, kPlacementEntry));
  QScreen* screen = ScreenOf(this);
  // Without a stored placement the window is centred on the screen at its minimum size, shrunk to
  // the area if the screen is smaller.
  if (!placement) {
    if (screen != nullptr) {
      QRect area = screen->availableGeometry();
      QSize size = minimumSize().boundedTo(area.size());
      setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    return;
  }
  // The stored right and bottom are one past the last pixel, as SavePlacement writes them, hence
  // the - 1 for the corner form of QRect.
  setGeometry(
      QRect(QPoint(placement->left, placement->top), QPoint(placement->right - 1, placement->bottom - 1)));
  FitToScreen();
  if (placement->showState == WindowPlacement::kMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
}

void CzorvoDlg::SavePlacement() {
  placementSaved_ = true;
  // A maximized or minimized window stores its normal geometry, so the next run restores the size
  // it would return to.
  QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  if (!normal.isValid()) normal = geometry();
  WindowPlacement placement;
  placement.left = normal.left();
  placement.top = normal.top();
  placement.right = normal.left() + normal.width();
  placement.bottom = normal.top() + normal.height();
  placement.showState = isMaximized()   ? WindowPlacement::kMaximized
                        : isMinimized() ? WindowPlacement::kMinimized
                                        : WindowPlacement::kNormal;
  WriteSetting(kPlacementSection, kPlacementEntry, FormatWindowPlacement(placement, false));
}

MsgParam CzorvoDlg::HandleMessage(unsigned msg, MsgParam w, MsgParam l) {
  switch (msg) {
    case kMsgProgress: {
      // Passed on to the footer by posting: the sender is not held up.
      int percent = static_cast<int>(w);
      QMetaObject::invokeMethod(
          footer_, [this, percent] { footer_->ShowUpdateProgress(percent); }, Qt::QueuedConnection);
      return 0;
    }
    case kMsgIdleProcessing: {
      CZorvoDialog* page = pages_->Current();
      // Idle notices go only to the edit-photo-detail page, which gives the answer; every other
      // case answers 0.
      if (page != nullptr && page->PageName() == kEditPhotoDetailPage) return page->OnMessage(msg, w, l);
      return 0;
    }
    default:
      return 0;
  }
}

bool CzorvoDlg::CloseSequence() {
  UiApp& app = UiApp::Get();
  // Unsaved work: answering no keeps the window open.
  if (app.WorkingAlbum().modified &&
      !AskYesNo(this, LocalizeText("msgWarning"), LocalizeText("msgNotSavedOnExit"),
                CKorvelMessageBox::Icon::Warning))
    return false;
  // uploadRunning and stopUpload are only called when set; the wait note stays up while the upload
  // is stopped.
  if (pages_->CurrentName() == kCopyPage && app.uploadRunning && app.uploadRunning()) {
    app.ShowWait(LocalizeText("msgInfo"), LocalizeText("msgWaitForThreadEnd"));
    if (app.stopUpload) app.stopUpload();
    app.HideWait();
  }
  CUserSession& session = app.Session();
  // Settings are saved before the logout, both under RunBusy; the beacon is stopped and the
  // logged-out state published afterwards.
  if (session.loggedIn) {
    RunBusy([&session] {
      session.SaveSettings();
      session.Logout();
    });
    StopAccountBeacon();
    app.PublishUser();
  }
  if (app.TraceWindowOpen()) app.ToggleTraceWindow();
  return true;
}

void CzorvoDlg::closeEvent(QCloseEvent* event) {
  // Once a close has been accepted, any later close event is accepted at once without the
  // questions.
  if (closing_) {
    event->accept();
    return;
  }
  // While a busy call runs, or when CloseSequence refuses, the window stays open.
  if (IsBusy() || !CloseSequence()) {
    event->ignore();
    return;
  }
  closing_ = true;
  SavePlacement();
  event->accept();
  // done() emits finished, which ends the event loop in RunModal.
  done(QDialog::Accepted);
}

void CzorvoDlg::keyPressEvent(QKeyEvent* event) {
  // Enter and Esc belong to the pages, never to the window.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Does nothing, so a reject does not close the window; closing goes through closeEvent.
void CzorvoDlg::reject() {}

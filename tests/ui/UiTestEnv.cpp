/*
 * Runs one offscreen QApplication for the whole test program through a global googletest
 * environment, and gives the tests helpers that drive it: a language loaded from the build's
 * files, clicks and actions deferred to the event loop, waits on conditions or modal windows, a
 * catcher for browser opens and screenshots. WaitFor and WaitForModalWidget spin the event loop
 * themselves. ClickLater, RunLater and OnNextModalWidget only queue work, which runs once some
 * event loop turns, often a modal dialog's own.
 */
#include "tests/ui/UiTestEnv.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdlib>

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "ui/MessagePump.h"

namespace uitest {

namespace {

// One QApplication for every test of the program, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QApplication keeps argc and argv by reference, and they must stay valid for
    // as long as it lives.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    // Without this, closing a test's last window would make the application quit.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtMessagePump();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation; googletest takes ownership and calls SetUp before the
// first test.
[[maybe_unused]] ::testing::Environment* const g_qt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

std::string ProgramDir() { return std::string(ZORVO_BIN_DIR) + "/"; }

// The language source always returns the given id, so LoadAtStartup reads that language's files
// from ProgramDir.
TestLanguage::TestLanguage(int languageId) : localization_(std::make_unique<CLocalization>(ProgramDir())) {
  localization_->SetLanguageSource([languageId] { return languageId; });
  EXPECT_TRUE(localization_->LoadAtStartup());
  localization_->Install();
}

TestLanguage::~TestLanguage() { SetLocalizer({}); }

void ClickLater(QAbstractButton* button) {
  // The button is the timer's context, so if it is deleted before the timer fires, the click is
  // dropped.
  QTimer::singleShot(0, button, [button] { button->click(); });
}

void RunLater(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // The condition is checked before any waiting, so one that already holds returns true at once;
  // time runs out only after a failed check.
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Deferred deletions are sent explicitly so that objects released with deleteLater are freed
    // while the test waits here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

QWidget* WaitForModalWidget(const char* className, int timeoutMs) {
  QWidget* found = nullptr;
  WaitFor(
      [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->inherits(className) && modal->isVisible()) found = modal;
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

void OnNextModalWidget(const char* className, std::function<void(QWidget*)> handler, int timeoutMs) {
  // The timer belongs to qApp and fires in whatever event loop is running, including the modal
  // window's own exec loop.
  auto* timer = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, clock, className, handler = std::move(handler), timeoutMs] {
                     QWidget* modal = QApplication::activeModalWidget();
                     const bool found = modal != nullptr && modal->inherits(className) && modal->isVisible();
                     // Keeps polling every 20 ms until the window shows up or timeoutMs has
                     // passed.
                     if (!found && clock->elapsed() < timeoutMs) return;
                     // Stopped and released before the handler runs, so a handler that starts
                     // another event loop does not see this timer fire again.
                     timer->stop();
                     timer->deleteLater();
                     delete clock;
                     if (!found) {
                       // ADD_FAILURE records the failure without returning from the test, which
                       // this timer callback could not do.
                       ADD_FAILURE() << "no " << className << " appeared";
                       return;
                     }
                     handler(modal);
                   });
  timer->start();
}

BrowserStandIn::BrowserStandIn() {
  // QDesktopServices calls the slot by its name, so the slot "Open" must keep that name.
  QDesktopServices::setUrlHandler("http", this, "Open");
  QDesktopServices::setUrlHandler("https", this, "Open");
}

BrowserStandIn::~BrowserStandIn() {
  QDesktopServices::unsetUrlHandler("http");
  QDesktopServices::unsetUrlHandler("https");
}

void BrowserStandIn::Open(const QUrl& url) {
  opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
}

void SaveScreenshot(QWidget* widget, const std::string& name) {
  // The folder sits beside the build's program folder and is created if missing.
  std::string dir = std::string(ZORVO_BIN_DIR) + "/../screenshots/";
  QDir().mkpath(QString::fromStdString(dir));
  widget->grab().save(QString::fromStdString(dir + name + ".png"));
}

}  // namespace uitest

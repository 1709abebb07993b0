/*
 * Runs the program on the calling thread while a driver thread runs the script and then keeps
 * closing modal windows or the main window until the program's Run returns. The running_ flag
 * gates every call onto the interface thread, and Eventually and HandleModal poll through OnUi.
 */
#include "tests/ui/ProgramDriver.h"

#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>

#include "ui/KorvelMessageBox.h"
#include "ui/ZorvoDlg.h"

namespace uitest {

int ProgramDriver::Run(const std::vector<std::string>& args, const Script& script) {
  CZorvoProgram program;
  program_ = &program;
  running_ = true;
  std::atomic<bool> scriptDone{false};
  std::thread driver([&] {
    script(*this);
    // Whatever the script left open is closed, so the program always ends.
    while (running_) {
      OnUi([&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
          if (auto* box = qobject_cast<CKorvelMessageBox*>(modal)) {
            // Visible buttons are clicked from index 2 down to 0.
            for (int i = 2; i >= 0; --i)
              if (box->Button(i)->isVisible()) box->Button(i)->click();
          } else {
            modal->close();
          }
          // Returning here means the main window is closed only in a round with no modal window
          // open.
          return;
        }
        if (CzorvoDlg* main = program.Ui().MainWindow()) main->close();
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    scriptDone = true;
  });
  int code = program.Run(args);
  running_ = false;
  // Calls the driver still makes are answered until it has finished.
  while (!scriptDone) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  driver.join();
  program_ = nullptr;
  return code;
}

void ProgramDriver::PostUi(std::function<void()> action) {
  // The action is queued without waiting, so the driver is not held inside a modal loop the action
  // opens.
  if (running_) QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

bool ProgramDriver::Eventually(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running_ && std::chrono::steady_clock::now() < deadline) {
    // Evaluated on the interface thread every 30 ms; false once the deadline passes or the program
    // stops.
    if (OnUi([&] { return condition(); })) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

std::string ProgramDriver::ActiveModal() {
  return OnUi([] {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->isVisible() ? std::string(modal->metaObject()->className())
                                                  : std::string();
  });
}

bool ProgramDriver::HandleModal(const char* className, const std::function<void(QWidget*)>& handle,
                                int timeoutMs) {
  if (!Eventually(
          [&] {
            QWidget* modal = QApplication::activeModalWidget();
            return modal != nullptr && modal->isVisible() && modal->inherits(className);
          },
          timeoutMs))
    return false;
  OnUi([&] { handle(QApplication::activeModalWidget()); });
  return true;
}

}  // namespace uitest

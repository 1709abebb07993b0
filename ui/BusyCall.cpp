/*
 * Runs blocking work on a worker thread while a nested event loop keeps the interface thread
 * painting. An application-wide event filter drops input aimed at the blocked window for the
 * duration. A depth counter makes IsBusy true for the whole call, nested calls included.
 */
#include "ui/BusyCall.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <thread>

namespace {

// QPointer, so a destroyed window reads as null and the filter then lets everything through.
QPointer<QWidget> g_blocked;
int g_depth = 0;

// Swallows the user's input to the blocked window while a request runs.
class InputBlocker : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::Close:
        break;
      default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only input for the blocked window and its children is swallowed; other windows keep working.
    if (widget == nullptr || g_blocked.isNull()) return false;
    if (widget->window() != g_blocked.data()) return false;
    event->ignore();
    return true;
  }
};

}  // namespace

void SetBusyBlockedWindow(QWidget* window) { g_blocked = window; }

bool IsBusy() { return g_depth > 0; }

void RunBusy(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no loop to run, so the work runs inline.
  if (app == nullptr) {
    work();
    return;
  }
  InputBlocker blocker;
  app->installEventFilter(&blocker);
  ++g_depth;

  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // The loop may see the quit request before it starts; the flag covers that.
  if (!done) loop.exec(QEventLoop::AllEvents);
  // The worker is joined before loop and done, which it captures by reference, go out of scope.
  worker.join();

  --g_depth;
  app->removeEventFilter(&blocker);
}

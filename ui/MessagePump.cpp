#include "ui/MessagePump.h"

#include <QCoreApplication>
#include <QThread>

#include "app/MessageTarget.h"

void InstallQtMessagePump() {
  SetPumpMessagesHook([] {
    QCoreApplication* app = QCoreApplication::instance();
    // Only the interface thread has windows to serve; elsewhere waiting is enough.
    if (app == nullptr || QThread::currentThread() != app->thread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  });
}

/*
 * Lets a copy that logged in answer requests to raise its window on a local socket for the
 * account, and lets another copy send that request. StartAccountBeacon keeps the server and a
 * guarded pointer to the window in one static Beacon. A connection whose data begins with "front"
 * gets the window brought forward and an "ok" reply; every connection is closed after its first
 * data. CallAccountBeacon connects, sends the request and returns true only if an answer starting
 * with "ok" arrives in time.
 */
#include "ui/AccountBeacon.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/Trace.h"
#include "platform/SystemLock.h"

namespace {

const char kRequest[] = "front\n";

struct Beacon {
  std::unique_ptr<QLocalServer> server;
  // QPointer turns null if the window is destroyed, and BringForward then returns without doing
  // anything.
  QPointer<QWidget> window;
};

Beacon& TheBeacon() {
  static Beacon beacon;
  return beacon;
}

void BringForward(QWidget* window) {
  if (window == nullptr) return;
  // A minimized window is restored first; raising and activating do not bring it back from that
  // state.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

std::string AccountBeaconPath(const std::string& email) {
  // Without a private runtime folder there is no place only this user can reach.
  std::string lock = platform::SystemLock::LockFilePath("front:" + email);
  return lock.empty() ? std::string() : lock + ".sock";
}

void StartAccountBeacon(const std::string& email, QWidget* window) {
  // Stopping first means only one server runs at a time.
  StopAccountBeacon();
  Beacon& beacon = TheBeacon();
  beacon.window = window;
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString path = QString::fromStdString(AccountBeaconPath(email));
  if (path.isEmpty()) return;
  // This copy holds the account's lock, so a socket file left at that path
  // belongs to a copy that ended without removing it.
  QLocalServer::removeServer(path);
  if (!server->listen(path)) {
    TraceText(kTraceWarning, "Account beacon: cannot listen: " + server->errorString().toStdString());
    return;
  }
  QLocalServer* raw = server.get();
  QObject::connect(raw, &QLocalServer::newConnection, raw, [raw] {
    while (QLocalSocket* socket = raw->nextPendingConnection()) {
      // Each accepted socket frees itself once it disconnects.
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        // Only the first five bytes of the request are compared, so the line break may be missing.
        if (socket->readAll().startsWith(QByteArray(kRequest, 5))) {
          BringForward(TheBeacon().window.data());
          socket->write("ok\n");
          socket->flush();
        }
        // Any data ends the connection, whether or not it was a request.
        socket->disconnectFromServer();
      });
    }
  });
  // The server is kept only once it listens; on every earlier return the local pointer frees it.
  beacon.server = std::move(server);
}

void StopAccountBeacon() {
  Beacon& beacon = TheBeacon();
  if (beacon.server) beacon.server->close();
  beacon.server.reset();
  beacon.window.clear();
}

bool CallAccountBeacon(const std::string& email) {
  const std::string path = AccountBeaconPath(email);
  if (path.empty()) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  // Each step has its own limit (1 s to connect, 1 s to write, 2 s for the answer), so a copy that
  // hangs costs the caller at most about 4 s.
  if (!socket.waitForConnected(1000)) return false;
  socket.write(kRequest);
  if (!socket.waitForBytesWritten(1000)) return false;
  const bool answered = socket.waitForReadyRead(2000) && socket.readAll().startsWith("ok");
  socket.disconnectFromServer();
  return answered;
}

/*
 * Runs the tinyproxy program as a child process for proxy tests. The constructor finds the binary
 * in one of two fixed paths and writes a configuration into the given folder with a free loopback
 * port, a log file and an optional BasicAuth line. It spawns the program with stdout and stderr
 * sent to /dev/null and polls the port until it accepts. The destructor sends SIGTERM, escalates
 * to SIGKILL if the child has not exited, and reaps it.
 */
#include "tests/server/TinyProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/Files.h"
#include "tests/support/TestEnv.h"

extern char** environ;

namespace testsupport {

namespace {

// A successful TCP connect is taken as readiness, and the probe connection is closed at once.
bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string TinyproxyPath() {
  for (const char* path : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

}  // namespace

bool TinyProxy::Available() { return !TinyproxyPath().empty(); }

TinyProxy::TinyProxy(const std::string& folder, const std::string& user, const std::string& password) {
  std::string program = TinyproxyPath();
  if (program.empty()) return;
  // FreePort only finds a port free now; tinyproxy binds it later, from the configuration.
  port_ = FreePort();
  // folder is joined as a plain prefix, so it must end with a path separator.
  logPath_ = folder + "tinyproxy.log";
  std::string config = folder + "tinyproxy.conf";
  std::string text = "Port " + std::to_string(port_) +
                     "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" + logPath_ +
                     "\"\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\n";
  if (!user.empty()) text += "BasicAuth " + user + " " + password + "\n";
  WriteFile(config, text);

  std::string devNull = "/dev/null";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, devNull.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, devNull.c_str(), O_WRONLY, 0);
  // -d keeps tinyproxy in the foreground, so pid_ stays the process to signal and wait for; -c
  // names the configuration.
  std::string d = "-d", c = "-c";
  char* argv[] = {program.data(), d.data(), c.data(), config.data(), nullptr};
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0) return;
  // Waits up to 500 × 10 ms, about 5 s. If the port never accepts, ready_ stays false and
  // Running() reports false even though the process may be alive.
  for (int i = 0; i < 500 && !ready_; ++i) {
    ready_ = Accepts(port_);
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TinyProxy::~TinyProxy() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Allows up to 200 × 10 ms, about 2 s, for a clean exit before SIGKILL; the final blocking
  // waitpid reaps the child.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
}

std::string TinyProxy::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TinyProxy::Log() const { return ReadFile(logPath_); }

}  // namespace testsupport

/*
 * Implements the shared test helpers. TempDir makes a uniquely named folder and removes it with
 * all its contents when destroyed. IsolateEnvironment creates tmp, config, data and run under such
 * a folder, points TMPDIR and the XDG variables at them, selects the file secret store and drops
 * cached folder paths; IsolatedEnvTest does this before each test and forgets the cached paths
 * again after it. The remaining functions read and write whole files, run shell commands, find a
 * free port and quote text for the shell.
 */
#include "tests/support/TestEnv.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Files.h"
#include "app/Settings.h"

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("ZORVO_TEST_TMP");
  // An environment variable can replace /tmp as the base folder.
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zorvo-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp overwrites the X characters in place, so it needs this writable, NUL-terminated copy;
  // if it fails, the test program aborts.
  if (::mkdtemp(buf.data()) == nullptr) std::abort();
  path_ = std::string(buf.data()) + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // Uses the error_code overload, so a failed removal never throws from the destructor.
  std::filesystem::remove_all(path_, ec);
}

void IsolatedEnvTest::SetUp() { IsolateEnvironment(home); }

void IsolatedEnvTest::TearDown() { ForgetCachedFolders(); }

void IsolateEnvironment(const TempDir& home) {
  for (const char* dir : {"tmp", "config", "data", "run"})
    std::filesystem::create_directories(home / dir);
  ::chmod((home / "run").c_str(), 0700);
  ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  ::setenv("ZORVO_SECRET_STORE", "file", 1);
  // Cached folder and settings paths may still point into the previous environment, so they are
  // dropped after the variables change.
  ForgetCachedFolders();
}

void ForgetCachedFolders() {
  ResetWorkDirCache();
  SetSettingsFile("");
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[4096];
  size_t n;
  std::string text;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  int status = ::pclose(pipe);
  if (output != nullptr) *output = text;
  // A command that does not exit normally yields -1, the same value as a popen failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  // Binding to port 0 lets the kernel choose a free port, which getsockname then reads. If either
  // call fails, the function returns 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Each single quote becomes '\'' (close the quote, add an escaped quote, reopen), so it's
    // becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace testsupport

#pragma once
// Shared pieces of the test programs: a private folder per test with the
// environment pointing the program's folders into it, and small file helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Ends in "/".
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Points TMPDIR, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into
// folders under home and forgets cached folders and settings paths.
void IsolateEnvironment(const TempDir& home);
void ForgetCachedFolders();

// Points TMPDIR, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into a
// private folder, so work folder, settings, keys and locks are the test's own.
class IsolatedEnvTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TempDir home;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// Runs a command through the shell; returns its exit status and, if wanted,
// its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// A free TCP port on 127.0.0.1.
int FreePort();

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace testsupport

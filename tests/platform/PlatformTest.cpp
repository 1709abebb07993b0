// The operating-system layer: secrets, the account lock, atomic files, digests, folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Digest.h"
#include "platform/OsInfo.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/SystemLock.h"
#include "platform/Uuid.h"
#include "tests/support/TestEnv.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test runs under the home path given by testsupport::IsolatedEnvTest; the folder tests below
// expect the temp, config, data and run folders to lie beneath it.
class PlatformTest : public testsupport::IsolatedEnvTest {};

TEST_F(PlatformTest, SecretsOpenOnlyUnderTheirNameAndKey) {
  auto sealed = platform::ProtectSecret("setup/pass", "digest-value");
  ASSERT_TRUE(sealed.has_value());
  EXPECT_TRUE(platform::IsProtectedForm(*sealed));
  // The sealed string must not contain the plain text anywhere.
  EXPECT_EQ(sealed->find("digest-value"), std::string::npos);
  EXPECT_EQ(platform::UnprotectSecret("setup/pass", *sealed), "digest-value");
  // Opening under another name, such as setup/proxyuser, must fail even though the same key is
  // used.
  EXPECT_FALSE(platform::UnprotectSecret("setup/proxyuser", *sealed).has_value());

  std::string tampered = *sealed;
  // Swaps the third-to-last character between 'A' and 'B', or sets it to 'A' if it is anything
  // else, so the string always changes. Opening must then fail rather than return altered text.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(platform::UnprotectSecret("setup/pass", tampered).has_value());
  // A value starting with "zsec1:" whose body is not base64 yields nothing. Text without that
  // start comes back unchanged, as the next line expects.
  EXPECT_FALSE(platform::UnprotectSecret("setup/pass", "zsec1:not base64!").has_value());
  EXPECT_EQ(platform::UnprotectSecret("setup/pass", "plain old value"), "plain old value");

  struct stat st {};
  // Sealing created the key file in the data folder, readable and writable only by its owner (mode
  // 0600).
  ASSERT_EQ(::stat((home / "data/zorvo/secret.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A new key (the old one lost) cannot open what the old one sealed.
  ::unlink((home / "data/zorvo/secret.key").c_str());
  // With the file gone, sealing again writes a fresh key, and that key cannot open the string
  // sealed earlier.
  ASSERT_TRUE(platform::ProtectSecret("x", "y").has_value());
  EXPECT_FALSE(platform::UnprotectSecret("setup/pass", *sealed).has_value());
}

// Nothing is sealed in this test before the fork, so four children race to set up the key. The
// parent can open all four lines only if every child ended up with the same key.
TEST_F(PlatformTest, ProcessesRacingForTheKeyShareOne) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      auto sealed = platform::ProtectSecret("n", "s" + std::to_string(i));
      // A child that fails still writes a line, so the parent counts it as unopened instead of
      // missing it.
      std::string line = (sealed ? *sealed : std::string("failed")) + "\n";
      ::write(fds[1], line.data(), line.size());
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(fds[1]);
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  // The parent's write end is closed before this point, so read() returns 0 once every child has
  // exited and the data is drained.
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int opened = 0;
  // Splits the collected text at each newline. A trailing fragment without a newline is not
  // counted.
  for (size_t pos = 0, eol; (eol = all.find('\n', pos)) != std::string::npos; pos = eol + 1)
    if (platform::UnprotectSecret("n", all.substr(pos, eol - pos)).has_value()) ++opened;
  EXPECT_EQ(opened, 4);
}

TEST_F(PlatformTest, SystemLockRefusesASecondHolder) {
  const std::string name = "zorvo_net_zorvo_pruvodce_jan@example.com";
  std::string file = platform::SystemLock::LockFilePath(name);
  // The lock file name must not expose the account's address in plain form.
  EXPECT_EQ(file.find("jan@example.com"), std::string::npos);
  // The idiom rfind(prefix, 0) == 0 checks that the path starts with the isolated run folder.
  EXPECT_EQ(file.rfind(home / "run/", 0), 0u);

  platform::SystemLock first;
  ASSERT_TRUE(first.Acquire(name));
  platform::SystemLock second;
  // A second holder in the same process is refused, and InUse() tells it that someone else holds
  // the name.
  EXPECT_FALSE(second.Acquire(name));
  EXPECT_TRUE(second.InUse());

  pid_t child = ::fork();
  // The child reports through its exit status: 0 only if it was refused and also saw the lock in
  // use.
  if (child == 0) {
    platform::SystemLock other;
    ::_exit(!other.Acquire(name) && other.InUse() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another process is refused too";

  // A different name is an independent lock, even while the first one is held.
  platform::SystemLock otherAccount;
  EXPECT_TRUE(otherAccount.Acquire(name + ".cz"));
  // Once the name is released, the object that was refused before can take it.
  first.Release();
  EXPECT_TRUE(second.Acquire(name));
}

TEST_F(PlatformTest, AtomicWriteKeepsTheOldFileOnFailure) {
  std::string path = home / "f.txt";
  // The caller chooses the temporary path. The first write creates the file with the given
  // content.
  ASSERT_TRUE(platform::WriteFileAtomically(path, path + ".tmp", "one", 0600, nullptr));
  EXPECT_EQ(ReadFile(path), "one");
  // A folder where the temporary file goes makes the write fail.
  ::mkdir((path + ".tmp").c_str(), 0700);
  std::string error;
  // A directory standing at the temporary path makes the write fail. The call must then fill the
  // error text and leave the old content in place.
  EXPECT_FALSE(platform::WriteFileAtomically(path, path + ".tmp", "two", 0600, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFile(path), "one");
}

TEST_F(PlatformTest, Digests) {
  // The expected values are the MD5 digests of "abc" and of empty input.
  EXPECT_EQ(platform::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(platform::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  WriteFile(home / "abc", "abc");
  EXPECT_EQ(platform::Md5HexOfFile(home / "abc"), "900150983cd24fb0d6963f7d28e17f72");
  // A file that cannot be read gives an empty string rather than a digest.
  EXPECT_EQ(platform::Md5HexOfFile(home / "missing"), "");
  // Only the first eight hex digits of the SHA-256 of "abc" are compared.
  EXPECT_EQ(platform::Sha256Hex("abc").substr(0, 8), "ba7816bf");
  EXPECT_NE(platform::NewTimeUuid(), platform::NewTimeUuid());
  // 36 characters is the hyphenated textual UUID form; two calls in a row must also differ.
  EXPECT_EQ(platform::NewTimeUuid().size(), 36u);
}

TEST_F(PlatformTest, FoldersFollowTheEnvironment) {
  // Each folder follows the fixture's environment, lies under home and ends with a slash.
  EXPECT_EQ(platform::UserTempDir(), home / "tmp/");
  EXPECT_EQ(platform::ConfigDir(), home / "config/zorvo/");
  EXPECT_EQ(platform::DataDir(), home / "data/zorvo/");
  ::setenv("TMPDIR", (home / "does-not-exist").c_str(), 1);
  // When TMPDIR names a folder that does not exist, a per-user folder under /tmp named by the
  // numeric uid is used and created. For uid 1000 that is /tmp/zorvo-1000/.
  std::string fallback = platform::UserTempDir();
  EXPECT_EQ(fallback, "/tmp/zorvo-" + std::to_string(::getuid()) + "/");
  struct stat st {};
  // The trailing slash is dropped so that lstat examines the entry itself and does not follow a
  // symbolic link. The folder must be owned by this user and grant nothing to group or others.
  ASSERT_EQ(::lstat(fallback.substr(0, fallback.size() - 1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(PlatformTest, EnvironmentLocale) {
  ::setenv("LC_ALL", "cs_CZ.UTF-8@euro", 1);
  // The codeset after "." and the modifier after "@" are removed, leaving language and territory.
  EXPECT_EQ(platform::EnvironmentLocale(), "cs_CZ");
  ::setenv("LC_ALL", "", 1);
  ::setenv("LC_MESSAGES", "C", 1);
  // An empty LC_ALL together with LC_MESSAGES=C must give an empty result.
  EXPECT_EQ(platform::EnvironmentLocale(), "");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  // The variables are removed first so that later tests see the normal environment. The OS details
  // must then be recognised on the test machine.
  EXPECT_TRUE(platform::ReadOsInfo().known);
}

}  // namespace

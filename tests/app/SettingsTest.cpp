// The per-user settings store: values, lists, history, placement, secrets,
// damaged files, and writes interrupted by a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "app/Settings.h"
#include "app/SettingsDocument.h"
#include "app/Trace.h"
#include "app/WindowPlacement.h"
#include "platform/FileLock.h"
#include "tests/support/TestEnv.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Damaged settings files are set aside beside the original with ".corrupt-" in their names;
// SetAsideFiles lists them.
class SettingsTest : public testsupport::IsolatedEnvTest {
 protected:
  std::string File() { return SettingsFilePath(); }
  std::vector<std::string> SetAsideFiles() {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(home / "config/zorvo"))
      if (e.path().filename().string().find(".corrupt-") != std::string::npos) found.push_back(e.path());
    return found;
  }
};

// The key names the folder and the file under the home's config folder. The file is created with
// mode 0600, and a missing integer comes back as the default given.
TEST_F(SettingsTest, ValuesLiveInTheUsersConfigFolder) {
  SetSettingsKey("zorvo");
  EXPECT_EQ(File(), home / "config/zorvo/zorvo.ini");
  EXPECT_EQ(ReadSetting("setup", "email"), "");
  EXPECT_TRUE(WriteSetting("setup", "email", "jan@example.com"));
  EXPECT_EQ(ReadSetting("setup", "email"), "jan@example.com");
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadSettingInt("XFolderDialog", "ViewMode", 7), 7);
  EXPECT_TRUE(WriteSettingInt("XFolderDialog", "ViewMode", 2));
  EXPECT_EQ(ReadSettingInt("XFolderDialog", "ViewMode", 7), 2);
}

// Section names and values full of INI delimiters, line breaks, backslashes, edge spaces and a
// zero byte all come back unchanged, and the file still parses afterwards.
TEST_F(SettingsTest, AnyTextSurvivesTheFileFormat) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a=b]c[#;\\", "line1\nline2\r\n\\n literal"},
      {"jan@example.com", "  spaces kept  "},
      {"[section]", "=starts with equals"},
      {"#hash", std::string("zero\0byte", 9)},
  };
  for (const auto& [section, value] : cases) EXPECT_TRUE(WriteSetting(section, section, value));
  for (const auto& [section, value] : cases) EXPECT_EQ(ReadSetting(section, section), value) << section;
  auto reparsed = SettingsDocument::Parse(ReadFile(File()));
  ASSERT_TRUE(reparsed.has_value());
}

// Adding an existing item moves it to the end instead of duplicating it. Items are stored as tags
// named by the third argument, and ReadList skips empty items.
TEST_F(SettingsTest, HistoryPutsTheNewestLast) {
  AddToHistory("setup", "EmailHistory", "email", "a@x.cz");
  AddToHistory("setup", "EmailHistory", "email", "b@x.cz");
  EXPECT_EQ(ReadList("setup", "EmailHistory", "email"), (StringList {"a@x.cz", "b@x.cz"}));
  AddToHistory("setup", "EmailHistory", "email", "a@x.cz");
  EXPECT_EQ(ReadList("setup", "EmailHistory", "email"), (StringList {"b@x.cz", "a@x.cz"}));
  EXPECT_EQ(ReadSetting("setup", "EmailHistory"), "<email>b@x.cz</email><email>a@x.cz</email>");
  RemoveFromHistory("setup", "EmailHistory", "email", "b@x.cz");
  EXPECT_EQ(ReadList("setup", "EmailHistory", "email"), (StringList {"a@x.cz"}));

  WriteSetting("jan@x.cz", "DirHistory", "<dir>/a</dir><dir></dir><dir>/b</dir>");
  EXPECT_EQ(ReadList("jan@x.cz", "DirHistory", "dir"), (StringList {"/a", "/b"}));
}

// Parent and child each add 20 items at the same time; finding all 40 shows that each
// read-modify-write happens under a cross-process lock. The child leaves with _exit so that the
// test framework's exit handlers do not run twice.
TEST_F(SettingsTest, TwoProcessesAddingAtOnceKeepBothItems) {
  constexpr int kItems = 20;
  pid_t child = ::fork();
  if (child == 0) {
    for (int i = 0; i < kItems; ++i) AddToHistory("s", "h", "i", "child" + std::to_string(i));
    ::_exit(0);
  }
  for (int i = 0; i < kItems; ++i) AddToHistory("s", "h", "i", "parent" + std::to_string(i));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(ReadList("s", "h", "i").size(), 2u * kItems);
}

TEST_F(SettingsTest, WindowPlacement) {
  WindowPlacement p;
  p.left = 10, p.top = 20, p.right = 810, p.bottom = 620;
  p.showState = WindowPlacement::kMinimized;
  p.flags = WindowPlacement::kRestoreToMaximized | 1;
  // The second argument changes only the sixth field, from 1 to 0.
  EXPECT_EQ(FormatWindowPlacement(p, false), "10,20,810,620,1,1,0,0");
  EXPECT_EQ(FormatWindowPlacement(p, true), "10,20,810,620,1,0,0,0");
  auto back = ParseWindowPlacement("10,20,810,620,3,0,-5,-6");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->showState, 3);
  EXPECT_EQ(back->minY, -6);
  // Exactly eight integer fields are required; seven, nine, a non-number or an empty field are all
  // refused.
  for (const char* bad : {"1,2,3,4,5,6,7", "1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,x", "", "1,,3,4,5,6,7,8"})
    EXPECT_FALSE(ParseWindowPlacement(bad).has_value()) << bad;
}

// The damaged file reads as empty and is copied aside unchanged, and the trace notes it. The next
// write then starts a new file that works.
TEST_F(SettingsTest, DamagedFileIsSetAsideAndKept) {
  WriteSetting("setup", "email", "a@x.cz");
  std::string damaged = "# zorvo settings\n[setup]\nthis line has no separator\n";
  WriteFile(File(), damaged);
  EXPECT_EQ(ReadSetting("setup", "email"), "");
  std::vector<std::string> kept = SetAsideFiles();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(kept[0]), damaged);
  EXPECT_NE(RecentTraceMessages().back().find("damaged"), std::string::npos);
  EXPECT_TRUE(WriteSetting("setup", "email", "b@x.cz"));
  EXPECT_EQ(ReadSetting("setup", "email"), "b@x.cz");
}

// A folder where the file should be is reported as Unreadable, the write is refused, and the
// folder is left in place.
TEST_F(SettingsTest, UnreadableFileIsNeverOverwritten) {
  // A folder where the file should be cannot be read (even by root).
  std::filesystem::create_directories(home / "config/zorvo/zorvo.ini");
  EXPECT_EQ(ReadSetting("setup", "email"), "");
  EXPECT_EQ(CheckSettingsAccess(), SettingsAccess::Unreadable);
  EXPECT_FALSE(WriteSetting("setup", "email", "a@x.cz"));
  EXPECT_TRUE(std::filesystem::is_directory(home / "config/zorvo/zorvo.ini"));
}

// A settings path whose parent is a regular file reads as ReadOnly, and writes fail.
TEST_F(SettingsTest, UnwritableFolderFailsCleanly) {
  WriteFile(home / "blocker", "a file, not a folder");
  SetSettingsFile(home / "blocker/zorvo.ini");
  EXPECT_EQ(CheckSettingsAccess(), SettingsAccess::ReadOnly);
  EXPECT_FALSE(WriteSetting("setup", "email", "a@x.cz"));
  EXPECT_EQ(ReadSetting("setup", "email"), "");
}

// Another program that keeps the writers' lock costs one short wait, then
// every write fails at once without touching the file, until the lock is free.
TEST_F(SettingsTest, ALockKeptByAnotherProgramNeverHangsWrites) {
  ASSERT_TRUE(WriteSetting("setup", "email", "a@x.cz"));
  EXPECT_EQ(CheckSettingsAccess(), SettingsAccess::Usable);
  const std::string before = ReadFile(File());
  {
    // The test itself takes the writers' lock to act as the other program, and releases it at the
    // end of this block.
    platform::FileLock other(File() + ".lock", platform::FileLock::Mode::Try);
    ASSERT_TRUE(other.IsLocked());
    EXPECT_EQ(CheckSettingsAccess(), SettingsAccess::Locked);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(WriteSetting("setup", "email", "b@x.cz"));
    // Twenty full waits would take 40 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(ReadFile(File()), before);
    EXPECT_EQ(ReadSetting("setup", "email"), "a@x.cz");
  }
  // Once the lock is released, writes succeed again.
  EXPECT_TRUE(WriteSetting("setup", "email", "b@x.cz"));
  EXPECT_EQ(ReadSetting("setup", "email"), "b@x.cz");
}

// The protected value never appears in the file in clear. Copying the stored text to another entry
// does not decrypt there, a plain value is still accepted, and writing an empty protected value
// stores an empty setting.
TEST_F(SettingsTest, SecretsAreNeverInTheFile) {
  const std::string digest = "0cc175b9c0f1b6a831c399e269772661";
  ASSERT_TRUE(WriteProtectedSetting("setup", "pass", digest));
  EXPECT_EQ(ReadFile(File()).find(digest), std::string::npos);
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), digest);
  // A protected value copied to another entry does not open there.
  WriteSetting("setup", "proxyuser", ReadSetting("setup", "pass"));
  EXPECT_EQ(ReadProtectedSetting("setup", "proxyuser"), "");
  // A value stored in clear by an older version is still read.
  WriteSetting("setup", "pass", digest);
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), digest);
  EXPECT_TRUE(WriteProtectedSetting("setup", "pass", ""));
  EXPECT_EQ(ReadSetting("setup", "pass"), "");
}

// A child writes a large value and then a counter as fast as it can and
// reports every counter that was stored; the parent kills it at a random
// moment. The file must always parse, and hold the last reported counter or
// the one being written, with the large value written just before it whole.
TEST_F(SettingsTest, KilledWritersNeverLeaveAHalfWrittenFile) {
  // A fixed seed makes the kill moments the same on every run.
  std::mt19937 random(12345);
  const std::string filler(20000, 'f');
  int lastSeen = -1;
  for (int round = 0; round < 15; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      // Counters continue from the last value stored, so each round starts above the previous one.
      for (int i = lastSeen + 1;; ++i) {
        if (!WriteSetting("crash", "filler", filler + std::to_string(i)) ||
            !WriteSetting("crash", "counter", std::to_string(i)))
          ::_exit(2);
        // A counter is reported only after both of its writes have succeeded.
        if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(3);
      }
    }
    ::close(fds[1]);
    ::usleep(std::uniform_int_distribution<int>(2000, 40000)(random));
    ::kill(child, SIGKILL);
    // Starting from lastSeen covers a round in which the child is killed before it reports
    // anything.
    int value, acknowledged = lastSeen;
    while (::read(fds[0], &value, sizeof value) == sizeof value) acknowledged = value;
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);

    ASSERT_TRUE(SettingsDocument::Parse(ReadFile(File())).has_value()) << "round " << round;
    std::string counter = ReadSetting("crash", "counter");
    int stored = counter.empty() ? -1 : std::stoi(counter);
    // The kill may come after the counter was stored but before it was reported, which allows one
    // more than acknowledged.
    EXPECT_TRUE(stored == acknowledged || stored == acknowledged + 1)
        << "stored " << stored << " acknowledged " << acknowledged;
    std::string fill = ReadSetting("crash", "filler");
    if (stored >= 0) {
      // Because the filler for i is written before counter i, the filler may already belong to the
      // next counter.
      EXPECT_TRUE(fill == filler + std::to_string(stored) || fill == filler + std::to_string(stored + 1))
          << "round " << round << " counter " << stored << " filler ends " << fill.substr(filler.size());
    }
    lastSeen = stored;
  }
  // An interrupted write must never leave a file damaged enough to be set aside.
  EXPECT_TRUE(SetAsideFiles().empty());
}

}  // namespace

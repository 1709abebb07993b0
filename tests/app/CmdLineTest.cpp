// The command line: switches, media files, list files and the announced values.
#include <gtest/gtest.h>

#include "app/CmdLineInfo.h"
#include "tests/support/TestEnv.h"

namespace {

using testsupport::WriteFile;

// Five files with mixed-case and unsupported extensions, all with content, are created in the
// isolated home directory.
class CmdLineTest : public testsupport::IsolatedEnvTest {
 protected:
  void SetUp() override {
    IsolatedEnvTest::SetUp();
    for (const char* name : {"a.jpg", "b.JPG", "c.mp4", "d.txt", "e.nef"}) WriteFile(home / name, "x");
  }
};

// 5000 and 32766 are taken as given. Zero, 32767 and above, text and negative values all leave the
// 2000 default.
TEST_F(CmdLineTest, DelayIsTakenOnlyInRange) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"-delay:0", 2000}, {"-delay:40000", 2000}, {"-delay:5000", 5000},
      {"-delay:32766", 32766}, {"-delay:32767", 2000}, {"-delay:abc", 2000}, {"-delay:-5", 2000},
  };
  for (const auto& [arg, expected] : cases)
    EXPECT_EQ(ParseCommandLine({arg}, false).delayMillis, expected) << arg;
}

// "-" and "--" with no name set nothing, and a name in different case is not recognised.
TEST_F(CmdLineTest, SwitchesAreCaseSensitiveAndTakeAnyNumberOfMinusSigns) {
  CmdLineInfo info = ParseCommandLine({"--trace", "-noreg", "---unins"}, false);
  EXPECT_TRUE(info.trace);
  EXPECT_TRUE(info.noRegister);
  EXPECT_TRUE(info.uninstall);
  EXPECT_FALSE(ParseCommandLine({"-Trace"}, false).trace);
  EXPECT_FALSE(ParseCommandLine({"-bogus", "-", "--"}, false).trace);
}

TEST_F(CmdLineTest, AnnouncedValues) {
  CmdLineInfo info = ParseCommandLine({"-usr", "jan@x.cz", "-pwd", "secret", "-lbl", "Trip"}, false);
  EXPECT_EQ(info.userName, "jan@x.cz");
  EXPECT_EQ(info.password, "secret");
  EXPECT_EQ(info.label, "Trip");
  EXPECT_EQ(ParseCommandLine({"-usr"}, false).userName, "");
  // Switches in between leave the expectation; only a plain parameter ends it.
  CmdLineInfo other = ParseCommandLine({"-usr", "-trace", "jan@x.cz"}, false);
  EXPECT_EQ(other.userName, "jan@x.cz");
  EXPECT_TRUE(other.trace);
  // The expectation ends after one plain parameter.
  CmdLineInfo once = ParseCommandLine({"-usr", "jan", "bob"}, false);
  EXPECT_EQ(once.userName, "jan");
}

TEST_F(CmdLineTest, MediaFilesNeedToExistAndBeSupported) {
  std::vector<std::string> args = {home / "a.jpg", home / "b.JPG", home / "c.mp4", home / "d.txt",
                                   home / "missing.jpg", home / "e.nef"};
  // With video off, c.mp4 is dropped along with the text file and the missing file. Extensions
  // match without case, and .nef counts as a photo.
  CmdLineInfo noVideo = ParseCommandLine(args, false);
  EXPECT_EQ(noVideo.files, (std::vector<std::string> {home / "a.jpg", home / "b.JPG", home / "e.nef"}));
  EXPECT_TRUE(noVideo.hasFiles);
  CmdLineInfo withVideo = ParseCommandLine(args, true);
  EXPECT_EQ(withVideo.files.size(), 4u);
  EXPECT_FALSE(ParseCommandLine({home / "d.txt"}, true).hasFiles);
}

// The parameters between -lst and -end are joined with a space to form the list's path. Lines may
// end with \r\n, \n or \r; empty lines, missing files, unsupported files and, with video off,
// videos are all dropped.
TEST_F(CmdLineTest, ListFileNamedBetweenLstAndEnd) {
  std::string listDir = home / "my";
  WriteFile(listDir + " list.lst",
            home / "a.jpg" + "\r\n" + home / "c.mp4" + "\n\n" + home / "nothere.jpg" + "\r" + home / "d.txt" +
                "\r\n" + home / "e.nef");
  CmdLineInfo info = ParseCommandLine({"-lst", listDir, "list.lst", "-end"}, false);
  EXPECT_EQ(info.listFile, listDir + " list.lst");
  EXPECT_FALSE(info.listMode);
  EXPECT_EQ(info.files, (std::vector<std::string> {home / "a.jpg", home / "e.nef"}));

  WriteFile(home / "names.txt", home / "a.jpg");
  // A list named names.txt yields no files, and neither does a list that does not exist.
  EXPECT_FALSE(ParseCommandLine({"-lst", home / "names.txt", "-end"}, false).hasFiles);
  EXPECT_FALSE(ParseCommandLine({"-lst", home / "missing.lst", "-end"}, false).hasFiles);
  EXPECT_EQ(ParseCommandLine({"-lst", "-end"}, false).files.size(), 0u);
}

TEST_F(CmdLineTest, GarbageIsIgnored) {
  // Without a final -end, list mode stays on and the long parameter becomes the list path. Empty,
  // non-text and incomplete parameters are ignored without failing.
  CmdLineInfo info = ParseCommandLine({"", "\xff\xfe", "-delay:", "-end", "-lst", std::string(5000, 'z')}, true);
  EXPECT_FALSE(info.hasFiles);
  EXPECT_TRUE(info.listMode);
  EXPECT_EQ(info.listFile.size(), 5000u);
}

}  // namespace

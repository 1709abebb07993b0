// zorvo-tool: what it prints for photos, videos and folders, and how it
// refuses what it cannot read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/XmlTags.h"
#include "media/tool/ToolCommands.h"
#include "tests/media/MediaFixtures.h"

namespace {

using testsupport::TempDir;

// Exit code and both streams of one in-process run.
struct ToolRun {
  int code;
  std::string out, err;
};

// Calls RunZorvoTool directly with string streams, so no program is started and the output can be
// compared as text.
ToolRun Tool(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = RunZorvoTool(args, out, err);
  return {code, out.str(), err.str()};
}

// The accented name with a space comes out as "Dovolena_1.jpg". Orientation 6 swaps 64x48 to the
// upright 48x64. A western longitude turns negative in POINT(longitude latitude), written with
// seven decimals.
TEST(ZorvoTool, PhotoVideoAndFolder) {
  TempDir dir;
  std::string photo = dir / "Dovolená 1.jpg";
  mediatest::WritePhoto(photo, 64, 48);
  mediatest::RunExiftool({{photo, {"-Orientation#=6", "-Model=X100", "-GPSLatitude=49.5", "-GPSLatitudeRef=N",
                                   "-GPSLongitude=16.25", "-GPSLongitudeRef=W", "-ISO=200"}}});
  ToolRun item = Tool({"item", photo});
  ASSERT_EQ(item.code, 0) << item.err;
  EXPECT_EQ(GetTag(item.out, "fileName"), "Dovolena_1.jpg");
  EXPECT_EQ(GetTag(item.out, "fileFullName"), photo);
  EXPECT_EQ(GetTag(item.out, "width"), "48");  // upright
  EXPECT_EQ(GetTag(item.out, "height"), "64");
  EXPECT_EQ(GetTag(item.out, "GPS"), "POINT(-16.2500000 49.5000000)");
  std::string exif = GetTag(item.out, "exif");
  EXPECT_EQ(GetTag(exif, "CameraModel"), "X100");
  EXPECT_EQ(GetTag(exif, "Orientation"), "6");
  EXPECT_EQ(GetTag(exif, "ISO"), "200");
  EXPECT_EQ(item.out.substr(item.out.size() - 9), "</photo>\n");

  std::string video = dir / "clip.mov";
  // The path is quoted because RunFfmpeg passes a single command string.
  mediatest::RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg4 \"" + video + "\"");
  ToolRun probed = Tool({"video", video});
  ASSERT_EQ(probed.code, 0) << probed.err;
  EXPECT_EQ(GetTag(probed.out, "widthSrc"), "160");
  EXPECT_EQ(GetTag(probed.out, "vcodecSrc"), "mpeg4");
  ToolRun videoItem = Tool({"item", video});
  ASSERT_EQ(videoItem.code, 0) << videoItem.err;
  EXPECT_EQ(GetTag(videoItem.out, "type"), "video");
  EXPECT_EQ(GetTag(videoItem.out, "width"), "160");

  // The album counts the video as the second photo, lists it under a .jpg name with isVideo set,
  // and reports an albumID of -1.
  ToolRun album = Tool({"album", dir.path()});
  ASSERT_EQ(album.code, 0) << album.err;
  EXPECT_EQ(GetTag(album.out, "photoCount"), "2");
  EXPECT_EQ(GetTag(album.out, "albumID"), "-1");
  // Byte order: "D" sorts before "c".
  EXPECT_EQ(GetTag(album.out, "thumbName"), "Dovolena_1.jpg");
  StringList photos = GetTagList(GetTag(album.out, "photos"), "photo");
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(GetTag(photos[1], "fileName"), "clip.jpg");
  EXPECT_EQ(GetTag(photos[1], "isVideo"), "1");
}

// Usage errors exit with 2 and unreadable input with 1. Each case writes its message to err and
// nothing to out.
TEST(ZorvoTool, RefusesWithAMessageAndAnExitCode) {
  TempDir dir;
  testsupport::WriteFile(dir / "text.jpg", "hello");
  testsupport::WriteFile(dir / "empty.jpg", "");
  testsupport::WriteFile(dir / "fake.avi", "not a video");
  testsupport::WriteFile(dir / "notes.txt", "x");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {{}, 2, "usage"},
      {{"frobnicate", "x"}, 2, "unknown command"},
      {{"item", dir / "missing.jpg"}, 1, "no such file"},
      {{"item", dir / "text.jpg"}, 1, "not a JPEG"},
      {{"item", dir / "empty.jpg"}, 1, "not a JPEG"},
      {{"item", dir / "notes.txt"}, 1, "not a photo or video type"},
      {{"item", dir.path()}, 1, "is a folder"},
      {{"video", dir / "fake.avi"}, 1, "does not recognise a video"},
      {{"album", dir / "missing"}, 1, "no such folder"},
      {{"album", dir.path()}, 1, "no photos or videos"},
  };
  for (const Case& c : cases) {
    ToolRun run = Tool(c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // The installed program answers the same way.
  std::string output;
  // The installed binary is run through a shell with error output merged into output, so the path
  // is shell-quoted.
  int code = testsupport::RunCommand(std::string(ZORVO_BIN_DIR) + "/zorvo-tool item " +
                                         testsupport::ShellQuote(dir / "text.jpg") + " 2>&1",
                                     &output);
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("not a JPEG"), std::string::npos) << output;
}

}  // namespace

// The video tool against the real ffmpeg: probing, command lines, converting
// and still frames, plus the child process that runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/Files.h"
#include "media/ChildProcess.h"
#include "media/MediaParameters.h"
#include "media/ZorvoVideo.h"
#include "tests/media/MediaFixtures.h"

namespace {

using testsupport::TempDir;

// Shared fixture: SetUpTestSuite writes the sample clips once into a temporary directory, and
// every test in the suite reads them through Path until TearDownTestSuite frees it.
class VideoFixtures : public ::testing::Test {
 protected:
  // Five clips, each chosen for one case: plain.mp4 (160x120, 25 fps, H.264 with 48 kHz AAC),
  // silent.avi (no audio), surround.mov (odd 161x121 size, 30 fps, six-channel AC-3), rotated.mp4
  // (display rotation only) and two_seconds.avi (80x60, two seconds).
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string src = "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 ";
    // -shortest stops the output with the shorter input, so both streams end at one second.
    mediatest::RunFfmpeg(src + "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
                               "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + Path("plain.mp4"));
    mediatest::RunFfmpeg(src + "-c:v mpeg4 " + Path("silent.avi"));
    // The pan filter copies the single sine channel into all six outputs, which gives a 5.1 stream
    // from a mono source.
    mediatest::RunFfmpeg("-f lavfi -i testsrc=size=161x121:rate=30:duration=1 "
                         "-f lavfi -i sine=f=440:sample_rate=44100:duration=1 "
                         "-filter_complex \"[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]\" "
                         "-map 0:v -map \"[a]\" -c:v mpeg4 -c:a ac3 " + Path("surround.mov"));
    // Stream copy keeps the pixels of plain.mp4 and adds only the rotate tag, so this command must
    // run after plain.mp4 exists.
    mediatest::RunFfmpeg("-i " + Path("plain.mp4") + " -c copy -metadata:s:v:0 rotate=90 " + Path("rotated.mp4"));
    mediatest::RunFfmpeg("-f lavfi -i testsrc=size=80x60:rate=10:duration=2 -c:v mpeg4 " + Path("two_seconds.avi"));
  }
  // The pointer is reset to null after the delete, so it never points at a freed directory between
  // suites.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Only valid between SetUpTestSuite and TearDownTestSuite, because dir_ is null outside them.
  static std::string Path(const std::string& name) { return *dir_ / name; }
  // EXPECT rather than ASSERT, so a failed probe is reported with the file name and the test goes
  // on with whatever the object holds.
  static CZorvoVideo Probed(const std::string& name) {
    CZorvoVideo video;
    EXPECT_TRUE(video.Probe(Path(name))) << name;
    return video;
  }
  static TempDir* dir_;
};

TempDir* VideoFixtures::dir_ = nullptr;

// True when run appears in args as a contiguous slice in the same order. For example, {"-s",
// "640x480"} is found at index 1 of {"ffmpeg", "-s", "640x480"}. The bound i + run.size() <=
// args.size() uses addition, so it cannot underflow when run is longer than args. An empty run
// matches at index 0, even for empty args.
bool Contains(const std::vector<std::string>& args, const std::vector<std::string>& run) {
  for (size_t i = 0; i + run.size() <= args.size(); ++i) {
    bool all = true;
    // The inner loop stops at the first element that differs.
    for (size_t j = 0; j < run.size() && all; ++j) all = args[i + j] == run[j];
    if (all) return true;
  }
  return false;
}

// Probes real files and checks both the source fields (…Src) and the targets the probe derives
// from them.
TEST_F(VideoFixtures, ProbeReadsTheToolsDescription) {
  CZorvoVideo plain = Probed("plain.mp4");
  EXPECT_EQ(plain.vcodecSrc, "h264");
  EXPECT_EQ(plain.colorSpace, "yuv420p");
  EXPECT_EQ(plain.widthSrc, 160);
  EXPECT_EQ(plain.heightSrc, 120);
  EXPECT_EQ(plain.framerateSrc, 25);
  EXPECT_NEAR(plain.durationSrc, 1.0, 0.05);
  // With no trim, duration and end take the source duration, and the thumbnail position is placed
  // halfway through.
  EXPECT_DOUBLE_EQ(plain.duration, plain.durationSrc);
  EXPECT_DOUBLE_EQ(plain.end, plain.durationSrc);
  EXPECT_DOUBLE_EQ(plain.thumbpos, plain.durationSrc / 2);
  EXPECT_GT(plain.vbitrateSrc, 0);
  EXPECT_EQ(plain.acodecSrc, "aac");
  EXPECT_EQ(plain.asamplingRateSrc, 48000);
  // The target rate differs from the 48000 Hz source, and the sine source gives a mono layout.
  EXPECT_EQ(plain.asamplingRate, 44100);
  EXPECT_EQ(plain.achannel, "mono");
  EXPECT_EQ(plain.sampleFormat, "fltp");
  EXPECT_GT(plain.abitrateSrc, 0);
  EXPECT_EQ(plain.vcodec, "libx264");
  EXPECT_EQ(plain.acodec, "aac");
  EXPECT_DOUBLE_EQ(plain.par, 1.0);
  EXPECT_FALSE(plain.dateTime.empty());
  EXPECT_FALSE(plain.NeedsUpload());

  CZorvoVideo silent = Probed("silent.avi");
  EXPECT_EQ(silent.vcodecSrc, "mpeg4");
  // Without an audio stream, the source codec stays empty and the target sampling rate is 0.
  EXPECT_EQ(silent.acodecSrc, "");
  EXPECT_EQ(silent.asamplingRate, 0);

  CZorvoVideo surround = Probed("surround.mov");
  EXPECT_EQ(surround.widthSrc, 161);
  EXPECT_EQ(surround.heightSrc, 121);
  EXPECT_EQ(surround.framerateSrc, 30);
  EXPECT_EQ(surround.acodecSrc, "ac3");
  // Only the prefix is compared, because the layout name can carry a suffix such as the "(side)"
  // used further down.
  EXPECT_EQ(surround.achannel.substr(0, 3), "5.1");
  EXPECT_EQ(surround.abitrateSrc, 448);

  // The tool turns a video with a quarter-turn display matrix upright, so
  // its size is the upright one.
  CZorvoVideo rotated = Probed("rotated.mp4");
  EXPECT_EQ(rotated.widthSrc, 120);
  EXPECT_EQ(rotated.heightSrc, 160);

  // One object is reused for both failures: a path that does not exist, and a file whose contents
  // are not a video.
  CZorvoVideo none;
  EXPECT_FALSE(none.Probe(Path("missing.mp4")));
  std::string text = Path("text.mp4");
  testsupport::WriteFile(text, "not a video");
  EXPECT_FALSE(none.Probe(text));
}

// Hand-written probe text. A case is refused when the "Input #" header is missing, when a Video
// line comes before Duration, or when the duration is N/A. A bare Duration followed by Video is
// enough to be accepted. Overflowing numbers (1e999, 99:99:99.99) must never leave a negative
// source duration.
TEST(VideoProbe, OutputInUnexpectedShapesIsRefusedOrReadSafely) {
  struct Case {
    const char* name;
    std::string output;
    bool accepted;
  };
  // Imitates the banner and input header that the tool prints before the stream description.
  const std::string input = "ffmpeg version x\nInput #0, avi, from 'a.avi':\n";
  const std::vector<Case> cases = {
      {"nothing", "", false},
      {"no input", "Duration: 00:00:01.00\n Video: h264, yuv420p, 10x10\n", false},
      {"video before duration", input + "Video: h264\n  Duration: 00:00:01.00, start: 0, bitrate: 5 kb/s\n", false},
      {"duration N/A", input + "  Duration: N/A, start: 0, bitrate: N/A\n Video: mjpeg\n", false},
      {"bare video", input + "  Duration:\nVideo:", true},
      {"no size", input + "  Duration: 00:00:02.00, start: 0.5, bitrate: 10 kb/s\n  Video: h264\n", true},
      {"garbage numbers", input + "  Duration: 99:99:99.99, start: 1e999, bitrate: 99999999999999 kb/s\n"
                                  "  Video: x (((( [SAR 99999999999:0 ] 99999999x99999999, 1e400 tbr, kb/s\n"
                                  "  Audio: , , , , \n", true},
      {"unclosed groups", input + "  Duration: 1.5, start: 0, bitrate: 1 kb/s\n  Video: h264 (High [SAR 1:1 DAR\n", true},
  };
  // A fresh object for each case, so no field carries over from the case before.
  for (const Case& c : cases) {
    CZorvoVideo video;
    EXPECT_EQ(video.ParseProbeOutput(c.output), c.accepted) << c.name;
    EXPECT_GE(video.durationSrc, 0) << c.name;
  }
  CZorvoVideo video;
  // Worked sample: 00:01:05.50 gives 65.5 s, start 0.1 becomes begin, and the overall 900 kb/s
  // becomes the video bitrate because the Video line gives none. SAR 16:15 gives a pixel aspect of
  // about 1.0667, and 29.97 tbr rounds to 30 fps.
  ASSERT_TRUE(video.ParseProbeOutput(input + "  Duration: 00:01:05.50, start: 0.100000, bitrate: 900 kb/s\n"
                                             "    Stream #0:0: Video: mpeg2video (Main), yuv420p(tv, top first), "
                                             "720x576 [SAR 16:15 DAR 4:3], 29.97 fps, 29.97 tbr, 90k tbn\n"
                                             "    Stream #0:1: Audio: mp2, 22050 Hz, stereo, s16p, 128 kb/s\n"));
  EXPECT_DOUBLE_EQ(video.durationSrc, 65.5);
  EXPECT_DOUBLE_EQ(video.begin, 0.1);
  EXPECT_EQ(video.vbitrateSrc, 900);
  EXPECT_EQ(video.widthSrc, 720);
  EXPECT_NEAR(video.par, 16.0 / 15, 1e-12);
  EXPECT_EQ(video.framerateSrc, 30);
  // The source's 22050 Hz is kept as the target rate here, unlike the 48000 Hz source above, which
  // was given 44100.
  EXPECT_EQ(video.asamplingRate, 22050);
  EXPECT_EQ(video.abitrateSrc, 128);
  // Plain seconds are accepted as well as the hh:mm:ss form.
  EXPECT_DOUBLE_EQ(ParseDurationText("12.5"), 12.5);

  // Titles and chapter names holding the words the streams are found by.
  CZorvoVideo titled;
  // A metadata title holding "Audio:" and a chapter title holding "Video: … 1x1" must not be taken
  // for streams. Only the Stream line counts, so the width is 320, not 1, and no audio codec is
  // found.
  ASSERT_TRUE(titled.ParseProbeOutput(input + "  Metadata:\n    title           : Audio: commentary\n"
                                              "  Duration: 00:00:10.00, start: 0.000000, bitrate: 500 kb/s\n"
                                              "  Chapters:\n    Chapter #0:0: start 0.000000, end 5.000000\n"
                                              "      Metadata:\n        title           : Video: intro 1x1\n"
                                              "  Stream #0:0: Video: h264 (High), yuv420p, 320x240, 25 tbr\n"));
  EXPECT_EQ(titled.vcodecSrc, "h264");
  EXPECT_EQ(titled.widthSrc, 320);
  EXPECT_EQ(titled.acodecSrc, "");
}

// ResizeVideo takes the source size, target width, pixel aspect and a pixel cap. 1920x1080 becomes
// 736x414 (304704 pixels): it keeps 16:9 under the 307200 cap even though that is wider than 640.
// A zero or negative source falls back to the target width at 4:3, and portrait sources come out
// portrait.
TEST(VideoTargets, SizeBitrateAndRotation) {
  EXPECT_EQ(ResizeVideo(1920, 1080, 640, 1.0, 307200), (PixelSize {736, 414}));
  EXPECT_EQ(ResizeVideo(640, 480, 640, 1.0, 307200), (PixelSize {640, 480}));
  EXPECT_EQ(ResizeVideo(0, 0, 640, 1.0, 307200), (PixelSize {640, 480}));
  EXPECT_EQ(ResizeVideo(-5, 100, 800, 1.0, 307200), (PixelSize {800, 600}));
  EXPECT_EQ(ResizeVideo(1080, 1920, 640, 1.0, 307200), (PixelSize {414, 736}));
  // The 16:15 pixel aspect widens 720x576 to a 4:3 display shape. A 400000 cap allows 720x540; a
  // 307200 cap gives 640x480.
  EXPECT_EQ(ResizeVideo(720, 576, 640, 16.0 / 15, 400000), (PixelSize {720, 540}));
  EXPECT_EQ(ResizeVideo(720, 576, 640, 16.0 / 15, 307200), (PixelSize {640, 480}));
  EXPECT_EQ(ResizeVideo(0, 0, 0, 1.0, 307200), (PixelSize {0, 0}));
  // The bitrate is base*2/3 scaled by pixels over the cap, plus base/3, in integer steps. For
  // 640x480 at a 307200 cap that is 373 + 186 = 559, one below the 560 base. A zero dimension
  // returns the base unchanged.
  EXPECT_EQ(TargetVideoBitrate(640, 480, 560, 307200), 559);
  EXPECT_EQ(TargetVideoBitrate(0, 480, 560, 307200), 560);
  // Traced: 6400*2073600/5760000 = 2304, plus 1066 (3200/3 truncated), gives 3370.
  EXPECT_EQ(TargetVideoBitrate(1920, 1080, 3200, 1920000), 3200 * 2 * 1920 * 1080LL / (1920000LL * 3) + 1066);
  // 90 maps to transpose=2 (a quarter turn counter-clockwise) and -90 to transpose=1. 540 reduces
  // to a half turn done with two flips. Angles that are not multiples of 90, and 0, add no filter.
  EXPECT_EQ(RotationFilter(90), (std::vector<std::string> {"-vf", "transpose=2"}));
  EXPECT_EQ(RotationFilter(-90), (std::vector<std::string> {"-vf", "transpose=1"}));
  EXPECT_EQ(RotationFilter(540), (std::vector<std::string> {"-vf", "vflip,hflip"}));
  EXPECT_TRUE(RotationFilter(45).empty());
  EXPECT_TRUE(RotationFilter(0).empty());
}

// The command is an argument vector. A path holding spaces, a semicolon, $HOME and quotes must
// arrive as a single "file:"-prefixed element, so the tool reads it as a file rather than as an
// option or protocol.
TEST(VideoCommands, ArgumentsFollowTheSourceAndNeverPassThroughAShell) {
  // Defaults are restored first, so the expected preset and bitrates do not depend on other tests.
  MediaParameters().Reset();
  CZorvoVideo video;
  ASSERT_TRUE(video.ParseProbeOutput(
      "x\nInput #0, avi, from 'a':\n  Duration: 00:00:10.00, start: 0.000000, bitrate: 6000 kb/s\n"
      "  Video: mpeg4 (Simple), yuv420p, 640x480 [SAR 1:1 DAR 4:3], 5000 kb/s, 25 tbr\n"
      "  Audio: pcm_s16le, 48000 Hz, stereo, s16, 1536 kb/s\n"));
  video.path = "/tmp/a b; rm -rf $HOME \"q\".avi";
  std::vector<std::string> args = video.ConvertCommand("/usr/bin/ffmpeg", "/out/x.mp4", 640, 0, false, true);
  EXPECT_EQ(args[0], "/usr/bin/ffmpeg");
  EXPECT_TRUE(Contains(args, {"-i", "file:" + video.path}));
  // 559k is TargetVideoBitrate(640, 480, 560, 307200) from above. 640x480 already fits the cap, so
  // the size is unchanged.
  EXPECT_TRUE(Contains(args, {"-c:v", "libx264", "-preset", "fast", "-b:v", "559k", "-vsync", "2", "-s", "640x480",
                              "-c:a", "aac", "-ar", "44100", "-b:a", "512k"}));
  // A source bitrate far above the target caps the audio lower.
  video.vbitrateSrc = 20000;
  EXPECT_TRUE(Contains(video.ConvertCommand("ffmpeg", "o.mp4", 640, 0, false, true), {"-b:a", "384k"}));
  // args still holds the first command, because the one built above was checked in place. The
  // output path comes last, with the same "file:" prefix.
  EXPECT_EQ(args.back(), "file:/out/x.mp4");
  // A begin of 0 adds no seek.
  EXPECT_FALSE(Contains(args, {"-ss"}));

  // Trimmed, turned a quarter, without the source's audio bitrate.
  video.duration = 4;
  video.begin = 2;
  video.end = 6;
  args = video.ConvertCommand("ffmpeg", "o.mp4", 640, 90, false, false);
  EXPECT_TRUE(Contains(args, {"-s", "480x640"}));
  EXPECT_TRUE(Contains(args, {"-aq", "100", "-ss", "2.00", "-t", "4.00", "-vf", "transpose=2", "-f", "mp4",
                              "-threads", "4"}));
  // The test conversion takes a tenth of a second from the start.
  args = video.ConvertCommand("ffmpeg", "o.mp4", 640, 0, true, false);
  // The test run ignores begin: no -ss, and only 0.10 s is converted.
  EXPECT_TRUE(Contains(args, {"-t", "0.10"}));
  EXPECT_FALSE(Contains(args, {"-ss"}));

  // Six channels keep their rate; odd sizes become even.
  video.achannel = "5.1(side)";
  video.widthSrc = 161;
  video.heightSrc = 121;
  // 161x121 comes out as 160x120, and a channel layout starting with "5.1" drops the -ar option.
  args = video.ConvertCommand("ffmpeg", "o.mp4", 640, 0, false, true);
  EXPECT_FALSE(Contains(args, {"-ar"}));
  EXPECT_TRUE(Contains(args, {"-s", "160x120"}));

  // -ss comes before -i, so the seek happens on the input. 270 maps to transpose=1 like -90. The
  // still keeps the odd source size, only swapped to 121x161; unlike the conversion, it is not
  // rounded to even.
  std::vector<std::string> thumb = video.ThumbCommand("ffmpeg", "/o/t.jpg", 640, 1.25, 270, true);
  EXPECT_EQ(thumb, (std::vector<std::string> {"ffmpeg", "-y", "-ss", "1.25", "-i", "file:" + video.path, "-s",
                                              "121x161", "-f", "image2", "-vframes", "1", "-vf", "transpose=1",
                                              "file:/o/t.jpg"}));
  // A shape that shrinks to nothing, or no resolution at all: no size asked.
  video.widthSrc = 1;
  video.heightSrc = 999999;
  // A 1x999999 source scaled to width 640 leaves a zero dimension, so -s is left out rather than
  // asking for an empty size.
  EXPECT_FALSE(Contains(video.ThumbCommand("ffmpeg", "/o/t.jpg", 640, 0, 0, false), {"-s"}));
  video.widthSrc = video.heightSrc = 0;
  EXPECT_FALSE(Contains(video.ThumbCommand("ffmpeg", "/o/t.jpg", 0, 0, 0, true), {"-s"}));
  std::vector<std::string> play = video.PlayCommand("ffplay", "/v/a.mp4", "Title");
  EXPECT_TRUE(Contains(play, {"-autoexit", "-exitonmousedown", "file:/v/a.mp4"}));
}

// The short test conversion runs first, then the full one, both into the same output, which is
// then probed again. surround.mov shows the even rounding, rotated.mp4 shows that the display
// matrix is honoured, and silent.avi turns by the rotation argument.
TEST_F(VideoFixtures, ConversionsRunWithTheRealTool) {
  struct Case {
    const char* source;
    int rotation;
    int width, height;  // of the result
  };
  const Case cases[] = {
      {"plain.mp4", 0, 160, 120},
      {"surround.mov", 0, 160, 120},  // odd size, six channels
      {"rotated.mp4", 0, 120, 160},   // display matrix
      {"silent.avi", 90, 120, 160},   // user's quarter turn
  };
  for (const Case& c : cases) {
    CZorvoVideo video = Probed(c.source);
    std::string out = Path(std::string("out_") + c.source + ".mp4");
    ChildProcess process;
    int exitCode = -1;
    std::string output;
    bool keepAudio = true;
    // keepAudio is passed in as true and is expected to stay true, so none of these sources makes
    // the conversion drop audio.
    ASSERT_TRUE(video.ConvertVideo(process, true, exitCode, out, 640, c.rotation, output, true, keepAudio)) << c.source;
    EXPECT_EQ(exitCode, 0) << c.source << output;
    EXPECT_TRUE(keepAudio) << c.source;
    ASSERT_TRUE(video.ConvertVideo(process, true, exitCode, out, 640, c.rotation, output, false, keepAudio)) << c.source;
    EXPECT_EQ(exitCode, 0) << c.source << output;
    CZorvoVideo result = Probed(std::string("out_") + c.source + ".mp4");
    EXPECT_EQ(result.vcodecSrc, "h264") << c.source;
    EXPECT_EQ(result.widthSrc, c.width) << c.source;
    EXPECT_EQ(result.heightSrc, c.height) << c.source;
    EXPECT_GT(result.vbitrateSrc, 0) << c.source;
    // Sources without audio, like silent.avi, are not checked for an audio codec.
    if (!video.acodecSrc.empty()) {
      EXPECT_EQ(result.acodecSrc, "aac") << c.source;
    }
  }
}

// A position of -1 uses the probed thumbnail position. The rotation of 90 makes the 160x120 source
// a 120x160 image.
TEST_F(VideoFixtures, StillFrameWithRetryAndTemporaryFile) {
  CZorvoVideo video = Probed("plain.mp4");
  fipImage image;
  std::string still = Path("still.jpg");
  ASSERT_TRUE(video.MakeVideoThumb(still, image, 640, -1, 90, false));
  EXPECT_EQ(image.getWidth(), 120u);
  EXPECT_EQ(image.getHeight(), 160u);
  EXPECT_TRUE(FileExists(still));

  // The default position past the real end finds no frame; the still is
  // then taken at one second.
  CZorvoVideo retry = Probed("two_seconds.avi");
  // Pretends the clip is 30 s long, so the default position of 20 s lies past the real two-second
  // end.
  retry.durationSrc = 30;
  retry.thumbpos = 20;
  std::string retried = Path("retried.jpg");
  fipImage again;
  EXPECT_TRUE(retry.MakeVideoThumb(retried, again, 640, -1, 0, true));
  EXPECT_EQ(again.getWidth(), 80u);
  EXPECT_TRUE(FileExists(retried));

  // An explicit position is not retried; a failed still leaves no file.
  fipImage none;
  std::string failed = Path("failed.jpg");
  // The same position given explicitly fails outright, leaving the image invalid and no file on
  // disk.
  EXPECT_FALSE(retry.MakeVideoThumb(failed, none, 640, 20, 0, true));
  EXPECT_FALSE(none.isValid());
  EXPECT_FALSE(FileExists(failed));

  // Without a path the still goes through a temporary file that is removed.
  fipImage temp;
  // An empty path goes through a temporary file. The 160-pixel source is not enlarged to the
  // requested 320.
  EXPECT_TRUE(video.MakeVideoThumb("", temp, 320, 0.5, 0, false));
  EXPECT_EQ(temp.getWidth(), 160u);
}

// ToXml writes times with one decimal, so 10.25 becomes "10.2" and 5.55 becomes "5.5". FromXml
// does not read end back, so the 99 set before reading survives.
TEST(VideoXml, RoundTripAndFallbacks) {
  CZorvoVideo video;
  video.dateTime = "2020-01-02 03:04:05";
  video.widthSrc = 640;
  video.heightSrc = 480;
  video.vcodecSrc = "h264";
  video.duration = 10.25;
  video.durationSrc = 12;
  video.begin = 1;
  video.end = 11;
  video.thumbpos = 5.55;
  video.abitrateSrc = 128;
  video.achannel = "stereo";
  std::string xml = video.ToXml();
  // 48 is the length of the expected prefix, the root tag followed by dateTime.
  EXPECT_EQ(xml.substr(0, 48), "<video> <dateTime>2020-01-02 03:04:05</dateTime>");
  EXPECT_NE(xml.find(" <duration>10.2</duration> <durationSrc>12.0</durationSrc> <begin>1.0</begin> <end>11.0</end>"
                     " <thumbpos>5.5</thumbpos>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.substr(xml.size() - 9), "</video>\n");
  CZorvoVideo read;
  read.end = 99;
  read.FromXml(xml);
  EXPECT_EQ(read.widthSrc, 640);
  EXPECT_EQ(read.vcodecSrc, "h264");
  EXPECT_DOUBLE_EQ(read.durationSrc, 12);
  EXPECT_DOUBLE_EQ(read.end, 99);  // not read back
  EXPECT_EQ(read.achannel, "stereo");
  // The tag spelled "DateTime" is also read into dateTime.
  read.FromXml("<video> <DateTime>2001-01-01 00:00:00</DateTime></video>");
  EXPECT_EQ(read.dateTime, "2001-01-01 00:00:00");
}

// Start runs the program directly, without a shell, so "$(touch …)" reaches echo as text and the
// marker file never appears.
TEST(ChildProcess, RunsArgumentVectorsAndCollectsOutput) {
  TempDir dir;
  std::string marker = dir / "marker";
  ChildProcess process;
  // Shell syntax in an argument stays text.
  ASSERT_TRUE(process.Start({"/bin/echo", "a b", "$(touch " + marker + ")", ";", "|"}, true));
  int code = -1;
  EXPECT_EQ(process.ReadOutput(true, code), "a b $(touch " + marker + ") ; |\n");
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(FileExists(marker));

  // Error output is collected together with standard output, and the child's exit status comes
  // back through code.
  ASSERT_TRUE(process.Start({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, true));
  std::string output = process.ReadOutput(true, code);
  EXPECT_EQ(code, 3);
  EXPECT_NE(output.find("out"), std::string::npos);
  EXPECT_NE(output.find("err"), std::string::npos);

  // Start refuses both a program that does not exist and an empty argument vector.
  EXPECT_FALSE(process.Start({dir / "no-such-program"}, true));
  EXPECT_FALSE(process.Start({}, true));
}

// fd is opened without close-on-exec. The child only prints "inherited" if it sees that descriptor
// under /proc/self/fd, so the empty output shows it was closed for the child.
TEST(ChildProcess, ChildGetsOnlyItsPipesAndItsOutputIsNeverStuck) {
  TempDir dir;
  std::string file = dir / "open-in-parent";
  testsupport::WriteFile(file, "x");
  // Opened as other parts of the program may: without close-on-exec.
  int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ChildProcess process;
  ASSERT_TRUE(process.Start({"/bin/sh", "-c", "test -e /proc/self/fd/" + std::to_string(fd) + " && echo inherited"},
                            true));
  int code = -1;
  EXPECT_EQ(process.ReadOutput(true, code), "");
  ::close(fd);

  // More error output than a pipe holds, as the video tool writes on long
  // work: read while waiting, none of it lost.
  ASSERT_TRUE(process.Start({"/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' x >&2; exit 4"}, true));
  std::string output = process.ReadOutput(true, code);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(output, std::string(300000, 'x'));

  // The same when the caller only polls the state and reads at the end.
  ASSERT_TRUE(process.Start({"/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' y >&2; exit 5"}, true));
  // The deadline bounds the loop, so a child stuck on a full pipe fails the test instead of
  // hanging it. Output has to be drained while IsRunning is polled, because nothing else reads it
  // before the loop ends.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (process.IsRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(process.IsRunning());
  output = process.ReadOutput(false, code);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(output, std::string(300000, 'y'));
}

// ReadOutput without waiting reports kStillActive for a running child. Close must end the
// 30-second sleep within 5 s.
TEST(ChildProcess, StillRunningChildIsReportedAndKilledOnClose) {
  ChildProcess process;
  ASSERT_TRUE(process.Start({"/bin/sleep", "30"}, true));
  int code = 0;
  process.ReadOutput(false, code);
  EXPECT_EQ(code, ChildProcess::kStillActive);
  EXPECT_TRUE(process.IsRunning());
  pid_t pid = process.Pid();
  auto started = std::chrono::steady_clock::now();
  process.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // kill(pid, 0) still succeeds for an unreaped zombie, so its failure shows the child was both
  // killed and reaped.
  EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
}

}  // namespace

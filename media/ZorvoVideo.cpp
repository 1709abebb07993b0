/*
 * Describes one video file for the external tool ffmpeg, and builds and runs the tool's command
 * lines. Probe must come first: it runs the tool on the source and, through ParseProbeOutput,
 * fills the source fields (size, pixel aspect, durations, codecs, rates) that ConvertCommand and
 * ThumbCommand read. Those commands size the output with ResizeVideo and TargetVideoBitrate from
 * the process-wide media parameters, and turn it with RotationFilter. ToXml and FromXml keep the
 * description as XML, and RecordDateTime and NeedsUpload compare the file's time with the recorded
 * one.
 */
#include "media/ZorvoVideo.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/SizeTime.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "app/XmlTags.h"
#include "media/ChildProcess.h"
#include "media/ImageLibrary.h"
#include "media/MediaParameters.h"
#include "media/NumberText.h"
#include "platform/Paths.h"

const char kTargetVideoCodec[] = "libx264";
// The built-in AAC encoder; the older "libvo_aacenc" no longer exists in
// the video tool.
const char kTargetAudioCodec[] = "aac";

namespace {

const char kRetiredAudioCodec[] = "libvo_aacenc";

// The tool takes "file:" names as plain files: no other protocol, no
// option, whatever the name looks like.
std::string FileArgument(const std::string& path) { return "file:" + path; }

// Works for negative angles too: -90 gives ((-90) + 360) % 180 = 90, and 270 gives 90.
bool IsQuarterTurn(int rotation) { return ((rotation % 180) + 360) % 180 == 90; }

// "5.1", "5.1(side)" and "5:1" are six-channel layouts.
bool IsSixChannels(const std::string& layout) {
  // Compares the part before any "(" with trailing blanks removed, so "5.1(side)" counts.
  std::string base = layout.substr(0, layout.find('('));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return base == "5.1" || base == "5:1";
}

// Seconds for -ss and -t, always with a decimal point and two digits, such as 12.50.
std::string Seconds(double value) { return FixedText(value, 2); }


}  // namespace

CZorvoVideo::CZorvoVideo() : vcodec(kTargetVideoCodec), acodec(kTargetAudioCodec) {}

// Returns the output frame for a width x height source. An unknown size gives maxResolution by
// three quarters of it, and a source larger than maxArea is scaled down keeping its shape. Any
// changed size has its longer side cut to a multiple of 16 and both sides made even.
PixelSize ResizeVideo(int width, int height, int maxResolution, double par, int maxArea) {
  const int sourceWidth = width, sourceHeight = height;
  // A pixel aspect other than 1 corrects the height to square pixels: 480 with par 4/3 becomes
  // 360, rounded down to even.
  if (par != 0 && par != 1 && std::isfinite(par) && par > 0) {
    double corrected = std::trunc(height / par);
    height = corrected > 0 && corrected < 1e6 ? static_cast<int>(corrected) & ~1 : height;
  }
  int w, h;
  if (width <= 0 || height <= 0) {
    w = maxResolution;
    h = (maxResolution * 3) >> 2;
  } else if (static_cast<int64_t>(width) * height > maxArea) {
    // Example: 1920x1080 with maxArea 307200 gives w = trunc(sqrt(307200 * 1920 / 1080)) = 739 and
    // h = 416 after rounding; both are then raised by one, to 740x417.
    w = static_cast<int>(std::trunc(std::sqrt(static_cast<double>(maxArea) * width / height)));
    h = static_cast<int>((static_cast<int64_t>(w) * height + width / 2) / width);
    w += 1;
    h += 1;
  } else {
    w = width;
    h = height;
  }
  // A source already inside maxArea with square pixels keeps its exact size, odd sides included.
  if (w != width || h != height) {
    int& longer = w >= h ? w : h;
    int& other = w >= h ? h : w;
    if (longer > 0) {
      // Continuing the example, 740 is cut to 736 and the other side scales with it: (417 * 736 +
      // 370) / 740 = 415, made even, gives 736x414. The 640 default gives 640x480 unchanged.
      int longer16 = longer & ~15;
      other = static_cast<int>((static_cast<int64_t>(other) * longer16 + longer / 2) / longer);
      longer = longer16;
    }
    w &= ~1;
    h &= ~1;
    WriteTrace(kTraceNotice, 0, "ResizeVideo: (%d x %d, PAR %f) => (%d x %d)\n", sourceWidth, sourceHeight, par, w,
               h);
  }
  return {w, h};
}

// Scales the base rate between one third (area near 0) and about the full rate (area equal to
// maxArea). For example, 736x414 with base 560 and maxArea 307200 gives 370 + 186 = 556 kb/s. An
// empty area or maxArea returns the base unchanged.
int TargetVideoBitrate(int width, int height, int baseBitrate, int maxArea) {
  int64_t area = static_cast<int64_t>(width) * height;
  if (area <= 0 || maxArea <= 0) return baseBitrate;
  int64_t b = baseBitrate;
  return static_cast<int>(b * 2 * area / (static_cast<int64_t>(maxArea) * 3) + b / 3);
}

// Normalises the angle to 0..359, so -90 acts as 270. 90 uses transpose=2, 270 uses transpose=1,
// 180 flips both ways, and any other angle adds no filter.
std::vector<std::string> RotationFilter(int angle) {
  switch (((angle % 360) + 360) % 360) {
    case 90: return {"-vf", "transpose=2"};
    case 180: return {"-vf", "vflip,hflip"};
    case 270: return {"-vf", "transpose=1"};
    default: return {};
  }
}

std::vector<std::string> CZorvoVideo::ProbeCommand(const std::string& program) const {
  return {program, "-i", FileArgument(path)};
}

std::vector<std::string> CZorvoVideo::ConvertCommand(const std::string& program, const std::string& outPath,
                                                     int maxResolution, int rotation, bool testOnly,
                                                     bool keepAudio) const {
  // Read once so that resizing and the bitrate use the same area limit.
  const int maxArea = MediaParameters().VideoMaxArea();
  PixelSize size = ResizeVideo(widthSrc, heightSrc, maxResolution, par, maxArea);
  // The H.264 encoder refuses odd frame sizes.
  size.width &= ~1;
  size.height &= ~1;

  double trimBegin = 0, trimEnd = 0;
  // begin and end trim the output only when duration was set shorter than the source's duration.
  if (durationSrc > duration) {
    trimBegin = begin;
    trimEnd = end;
  }
  if (testOnly) {
    trimBegin = 0;
    // A test run converts just the first tenth of a second.
    trimEnd = 0.1;
  }
  const int bitrate = TargetVideoBitrate(size.width, size.height, MediaParameters().VideoBitrate(), maxArea);
  // Only the -s size is swapped for a quarter turn; the bitrate was computed just before from the
  // unturned size, which has the same area.
  if (IsQuarterTurn(rotation)) std::swap(size.width, size.height);

  // The source audio bitrate is used only for a test run or when keepAudio is set; otherwise the
  // command gets -aq 100 instead of a bitrate.
  int audioBitrate = testOnly || keepAudio ? abitrateSrc : 0;
  // An empty codec or the retired encoder name falls back to the built-in AAC encoder.
  const std::string audioCodec = acodec.empty() || acodec == kRetiredAudioCodec ? kTargetAudioCodec : acodec;

  std::vector<std::string> args = {program, "-y", "-i", FileArgument(path), "-c:v", vcodec.empty() ? kTargetVideoCodec : vcodec,
                                   "-preset", "fast", "-b:v", FormatString("%dk", bitrate)};
  // Sources whose codec name contains "mpeg4" get -vsync 2.
  if (vcodecSrc.find("mpeg4") != std::string::npos) args.insert(args.end(), {"-vsync", "2"});
  if (size.width > 0 && size.height > 0)
    args.insert(args.end(), {"-s", FormatString("%dx%d", size.width, size.height)});
  args.insert(args.end(), {"-c:a", audioCodec});
  // The target sampling rate is passed unless the layout is 5.1 or 5:1, or there is no audio rate.
  if (!IsSixChannels(achannel) && asamplingRate > 0)
    args.insert(args.end(), {"-ar", FormatString("%d", asamplingRate)});
  if (audioBitrate <= 0) {
    args.insert(args.end(), {"-aq", "100"});
  } else {
    if (audioCodec != acodecSrc) {
      // When the audio codec changes, its rate is capped at 512 kb/s if the source video rate is
      // at most ten times the target rate, and at 384 otherwise: 5000 / 556 is 8, so the cap is
      // 512.
      int cap = bitrate > 0 && vbitrateSrc / bitrate <= 10 ? 512 : 384;
      if (audioBitrate > cap) audioBitrate = cap;
    }
    args.insert(args.end(), {"-b:a", FormatString("%dk", audioBitrate)});
  }
  if (trimBegin > 0) args.insert(args.end(), {"-ss", Seconds(trimBegin)});
  // -t takes the length, not the end: begin 2.5 and end 10 give -ss 2.50 -t 7.50.
  if (trimEnd > 0 && trimBegin < trimEnd) args.insert(args.end(), {"-t", Seconds(trimEnd - trimBegin)});
  for (std::string& part : RotationFilter(rotation)) args.push_back(std::move(part));
  // The output is always forced to MP4 with four threads.
  args.insert(args.end(), {"-f", "mp4", "-threads", "4", FileArgument(outPath)});
  return args;
}

std::vector<std::string> CZorvoVideo::ThumbCommand(const std::string& program, const std::string& outPath,
                                                   int maxResolution, double position, int rotation,
                                                   bool seekFirst) const {
  // Sized as for a conversion, but without ConvertCommand's extra even rounding.
  PixelSize size = ResizeVideo(widthSrc, heightSrc, maxResolution, par, MediaParameters().VideoMaxArea());
  if (IsQuarterTurn(rotation)) std::swap(size.width, size.height);
  // A size that came out empty (a source of extreme shape, no resolution)
  // is left to the tool, which keeps the source's own.
  std::vector<std::string> sizeArgs;
  if (size.width > 0 && size.height > 0) sizeArgs = {"-s", FormatString("%dx%d", size.width, size.height)};
  std::vector<std::string> args = {program, "-y"};
  // With seekFirst, -ss comes before -i so the tool seeks in the input before decoding; otherwise
  // it comes after the size, as an output option.
  if (seekFirst) {
    args.insert(args.end(), {"-ss", Seconds(position), "-i", FileArgument(path)});
    args.insert(args.end(), sizeArgs.begin(), sizeArgs.end());
  } else {
    args.insert(args.end(), {"-i", FileArgument(path)});
    args.insert(args.end(), sizeArgs.begin(), sizeArgs.end());
    args.insert(args.end(), {"-ss", Seconds(position)});
  }
  // image2 with -vframes 1 writes a single frame to the output file.
  args.insert(args.end(), {"-f", "image2", "-vframes", "1"});
  for (std::string& part : RotationFilter(rotation)) args.push_back(std::move(part));
  args.push_back(FileArgument(outPath));
  return args;
}

std::vector<std::string> CZorvoVideo::PlayCommand(const std::string& program, const std::string& playPath,
                                                  const std::string& title) const {
  return {program, "-window_title", LocalizeText("helpVideoPlayer") + " " + title, "-autoexit", "-exitonmousedown",
          FileArgument(playPath)};
}

bool CZorvoVideo::Probe(const std::string& sourcePath) {
  std::string program = FindProgram("ffmpeg");
  if (program.empty()) {
    TraceText(kTraceError, "Probe: the video tool ffmpeg was not found");
    return false;
  }
  // Works on a copy so that a failed start or unreadable output leaves this object as it was.
  CZorvoVideo probe = *this;
  probe.path = sourcePath;
  ChildProcess process;
  if (!process.Start(probe.ProbeCommand(program), true)) return false;
  int exitCode = 0;
  std::string output = process.ReadOutput(true, exitCode);
  process.Close();
  // The exit code is not checked; only whether the text can be parsed decides.
  if (!probe.ParseProbeOutput(output)) {
    WriteTrace(kTraceNotice, static_cast<int>(sourcePath.size()), "Probe: %s is not a video the tool can read\n",
               sourcePath.c_str());
    return false;
  }
  probe.path = sourcePath;
  // The file time is recorded with the description, for NeedsUpload to compare against later.
  probe.RecordDateTime();
  *this = probe;
  return true;
}

bool CZorvoVideo::ConvertVideo(ChildProcess& process, bool wait, int& exitCode, const std::string& outPath,
                               int maxResolution, int rotation, std::string& output, bool testOnly, bool& keepAudio) {
  exitCode = 0;
  output.clear();
  std::string program = FindProgram("ffmpeg");
  if (program.empty()) {
    TraceText(kTraceError, "ConvertVideo: the video tool ffmpeg was not found");
    return false;
  }
  std::vector<std::string> args = ConvertCommand(program, outPath, maxResolution, rotation, testOnly, keepAudio);
  if (!process.Start(args, true)) return false;
  output = process.ReadOutput(wait, exitCode);
  TraceText(kTraceNotice, "ConvertVideo: (" + process.CommandLine() + ")\n " + output);
  // On return, keepAudio tells whether the tool's exit code was 0.
  keepAudio = exitCode == 0;
  return true;
}

bool CZorvoVideo::MakeVideoThumb(const std::string& outPath, fipImage& image, int maxResolution, double position,
                                 int rotation, bool seekFirst) {
  EnsureImageLibrary();
  std::string out = outPath;
  bool temporary = false;
  // Without an output path, the still goes to a fresh temporary file, made by mkstemps with its
  // 4-character ".jpg" suffix kept, and removed before returning.
  if (out.empty()) {
    std::string pattern = platform::UserTempDir() + "zorvo-still-XXXXXX.jpg";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
      TraceText(kTraceError, "MakeVideoThumb: no temporary file: " + SystemErrorText(0));
      return false;
    }
    ::close(fd);
    out = name.data();
    temporary = true;
  }
  std::string program = FindProgram("ffmpeg");
  if (program.empty()) {
    TraceText(kTraceError, "MakeVideoThumb: the video tool ffmpeg was not found");
    if (temporary) ::unlink(out.c_str());
    return false;
  }

  // Each attempt runs the tool and then loads the file into image. Unless FileSize reports more
  // than 0 bytes and the load succeeds, the attempt fails. Only the first 1024 characters of the
  // tool's output are traced.
  auto run = [&](double at, bool retry) {
    auto started = std::chrono::steady_clock::now();
    ChildProcess process;
    std::string output;
    std::vector<std::string> args = ThumbCommand(program, out, maxResolution, at, rotation, seekFirst);
    if (process.Start(args, true)) {
      int exitCode = 0;
      output = process.ReadOutput(true, exitCode);
    }
    process.Close();
    image.clear();
    bool loaded = FileSize(out) > 0 && image.load(out.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string head = output.substr(0, 1024);
    std::string command = CommandLineText(args);
    if (retry) {
      WriteTrace(loaded ? kTraceNotice : kTraceError, static_cast<int>(command.size() + head.size()),
                 "  MakeVideoThumb: (%s)\n %s\n", command.c_str(), head.c_str());
    } else {
      WriteTrace(loaded ? kTraceNotice : kTraceError, static_cast<int>(command.size() + head.size()),
                 "  MakeVideoThumb (%d in %5.3f s): (%s)\n %s\n", loaded ? 1 : 0, seconds, command.c_str(),
                 head.c_str());
    }
    return loaded;
  };

  // A negative position means the stored thumbpos. The time is kept at least 0.1 s before the end
  // and never below 0, so a video of length 0 uses 0.
  double at = position < 0 ? thumbpos : position;
  if (at > durationSrc - 0.1) at = durationSrc - 0.1;
  if (at < 0) at = 0;
  bool loaded = run(at, false);
  // A failed attempt at the default position is retried once at 1 second, after its partial file
  // is removed; an explicit position is not retried.
  if (!loaded && position < 0) {
    ::unlink(out.c_str());
    TraceText(kTraceNotice, "Retrying ...");
    loaded = run(1.0, true);
  }
  // A failed still is never left at outPath, and a temporary one is always removed once image
  // holds it.
  if (temporary || !loaded) ::unlink(out.c_str());
  return loaded;
}

bool CZorvoVideo::Play(const std::string& playPath, const std::string& title) {
  std::string program = FindProgram("ffplay");
  if (program.empty()) {
    TraceText(kTraceError, "Play: the player ffplay was not found");
    return false;
  }
  ChildProcess process(false);
  // The player runs on its own; closing our side leaves it running.
  return process.Start(PlayCommand(program, playPath, title), false, title);
}

std::string CZorvoVideo::ToXml() const {
  // Each field is written as a tag preceded by a space, and reals get one decimal digit, so 12.345
  // is stored as 12.3.
  auto text = [](const char* name, const std::string& value) { return " " + MakeTag(name, value); };
  auto number = [&](const char* name, int value) { return text(name, FormatString("%d", value)); };
  auto real = [&](const char* name, double value) { return text(name, FixedText(value, 1)); };
  std::string xml = "<video>";
  xml += text("dateTime", dateTime);
  xml += number("widthSrc", widthSrc);
  xml += number("heightSrc", heightSrc);
  xml += text("vcodec", vcodec);
  xml += text("vcodecSrc", vcodecSrc);
  xml += text("colorSpace", colorSpace);
  xml += real("duration", duration);
  xml += real("durationSrc", durationSrc);
  xml += real("begin", begin);
  xml += real("end", end);
  xml += real("thumbpos", thumbpos);
  xml += number("framerate", framerate);
  xml += number("framerateSrc", framerateSrc);
  xml += number("vbitrate", vbitrate);
  xml += number("vbitrateSrc", vbitrateSrc);
  xml += text("acodec", acodec);
  xml += text("acodecSrc", acodecSrc);
  xml += number("asamplingRate", asamplingRate);
  xml += number("asamplingRateSrc", asamplingRateSrc);
  xml += text("achannel", achannel);
  xml += number("abitrate", abitrate);
  xml += number("abitrateSrc", abitrateSrc);
  xml += "</video>\n";
  return xml;
}

void CZorvoVideo::FromXml(std::string_view xml) {
  dateTime = GetTag(xml, "dateTime");
  // The capitalised tag name is read when the lower-case one is absent or empty.
  if (dateTime.empty()) dateTime = GetTag(xml, "DateTime");
  widthSrc = GetTagInt(xml, "widthSrc");
  heightSrc = GetTagInt(xml, "heightSrc");
  vcodec = GetTag(xml, "vcodec");
  vcodecSrc = GetTag(xml, "vcodecSrc");
  colorSpace = GetTag(xml, "colorSpace");
  duration = ParseNumber(GetTag(xml, "duration"));
  durationSrc = ParseNumber(GetTag(xml, "durationSrc"));
  begin = ParseNumber(GetTag(xml, "begin"));
  thumbpos = ParseNumber(GetTag(xml, "thumbpos"));
  framerate = GetTagInt(xml, "framerate");
  framerateSrc = GetTagInt(xml, "framerateSrc");
  vbitrate = GetTagInt(xml, "vbitrate");
  vbitrateSrc = GetTagInt(xml, "vbitrateSrc");
  acodec = GetTag(xml, "acodec");
  // Albums described by older versions name an encoder the tool no longer has.
  if (acodec == kRetiredAudioCodec) acodec = kTargetAudioCodec;
  acodecSrc = GetTag(xml, "acodecSrc");
  asamplingRate = GetTagInt(xml, "asamplingRate");
  asamplingRateSrc = GetTagInt(xml, "asamplingRateSrc");
  achannel = GetTag(xml, "achannel");
  abitrate = GetTagInt(xml, "abitrate");
  abitrateSrc = GetTagInt(xml, "abitrateSrc");
}

// True when no time was recorded, when the file's time cannot be read, or when it differs from the
// recorded text.
bool CZorvoVideo::NeedsUpload() const {
  if (dateTime.empty()) return true;
  std::string current;
  if (FileTimeText(path, false, &current) < 0) return true;
  return current != dateTime;
}

void CZorvoVideo::RecordDateTime() {
  std::string current;
  // A file whose time cannot be read keeps the previous dateTime.
  if (FileTimeText(path, false, &current) >= 0) dateTime = current;
}

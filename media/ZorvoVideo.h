#pragma once
// What is known about one video: its source properties as the video tool
// reports them, and the targets chosen for its conversion. Builds the video
// tool's command lines (as argument vectors) and the video XML.
#include <FreeImagePlus.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/Geometry.h"

class ChildProcess;

class CZorvoVideo {
 public:
  CZorvoVideo();
  virtual ~CZorvoVideo() = default;
  CZorvoVideo(const CZorvoVideo&) = default;
  CZorvoVideo& operator=(const CZorvoVideo&) = default;

  std::string path;
  std::string vcodec;
  std::string vcodecSrc;
  std::string colorSpace;
  double duration = 0;
  double durationSrc = 0;
  double begin = 0;
  double end = 0;
  double thumbpos = 0;
  double par = 1.0;
  int widthSrc = 0;
  int heightSrc = 0;
  int framerate = 0;
  int framerateSrc = 0;
  int vbitrate = 0;
  int vbitrateSrc = 0;
  std::string acodec;
  std::string acodecSrc;
  int asamplingRate = 0;
  int asamplingRateSrc = 0;
  std::string achannel;
  std::string sampleFormat;
  int abitrate = 0;
  int abitrateSrc = 0;
  std::string dateTime;
  bool resend = false;
  bool resendEdited = false;
  // Degrees the source's display matrix turns the picture (0 when none).
  // The tool turns such videos upright itself; the source size above is
  // then the upright size.
  int sourceRotation = 0;

  // Runs the tool on the file and reads its properties. False when the
  // tool cannot run or does not recognise a video.
  bool Probe(const std::string& sourcePath);
  // The parsing half of Probe: fills the source properties from the tool's
  // output. False when the output does not describe a video.
  bool ParseProbeOutput(std::string_view output);

  // Starts the conversion of the source into outPath (MP4). keepAudio is
  // read as "keep the source's audio bitrate" and set afterwards to whether
  // the tool ended with exit code 0 (only known when waiting). The result is
  // whether the tool could be started.
  bool ConvertVideo(ChildProcess& process, bool wait, int& exitCode, const std::string& outPath, int maxResolution,
                    int rotation, std::string& output, bool testOnly, bool& keepAudio);
  // Grabs the still frame at position (negative: thumbpos, retried once at
  // 1 s on failure) into outPath (a temporary file when empty) and loads it.
  bool MakeVideoThumb(const std::string& outPath, fipImage& image, int maxResolution, double position,
                      int rotation, bool seekFirst);
  // Starts the player on path without waiting.
  bool Play(const std::string& playPath, const std::string& title);

  std::string ToXml() const;
  void FromXml(std::string_view xml);

  // True unless the source's modification time equals dateTime.
  bool NeedsUpload() const;
  void RecordDateTime();

  // The argument vectors (program path first).
  std::vector<std::string> ProbeCommand(const std::string& program) const;
  std::vector<std::string> ConvertCommand(const std::string& program, const std::string& outPath, int maxResolution,
                                          int rotation, bool testOnly, bool keepAudio) const;
  std::vector<std::string> ThumbCommand(const std::string& program, const std::string& outPath, int maxResolution,
                                        double position, int rotation, bool seekFirst) const;
  std::vector<std::string> PlayCommand(const std::string& program, const std::string& playPath,
                                       const std::string& title) const;
};

// Target size of a conversion: the source size, shrunk to the maximum area
// and kept even (see the definition for the exact steps).
PixelSize ResizeVideo(int width, int height, int maxResolution, double par, int maxArea);
// Target video bitrate in kb/s for a target size.
int TargetVideoBitrate(int width, int height, int baseBitrate, int maxArea);
// The filter arguments for a rotation in degrees ({"-vf", ...} or none).
std::vector<std::string> RotationFilter(int angle);
// Seconds of a duration text: "hh:mm:ss.ff" or a decimal number.
double ParseDurationText(std::string_view text);

// The target encoders.
extern const char kTargetVideoCodec[];
extern const char kTargetAudioCodec[];

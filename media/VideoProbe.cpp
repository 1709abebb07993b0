// Reading the video tool's description of an input file.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/TextFormat.h"
#include "media/NumberText.h"
#include "media/ZorvoVideo.h"

namespace {

// Returns the line that starts at pos, up to but not including the next CR or LF, or the rest of
// the text when there is none.
std::string_view LineAt(std::string_view text, size_t pos) {
  size_t end = text.find_first_of("\r\n", pos);
  return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// The tool's lines are ASCII around the values read here; bytes of any
// other coding in them pass through untouched.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

// NaN fails both comparisons and gives 0, as do values outside int's range; other values are
// truncated toward zero.
int ClampToInt(double v) {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int>(v);
}

// The text after key up to the next "," on the same line.
std::string FieldAfter(std::string_view line, std::string_view key) {
  size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = line.substr(at + key.size());
  // When there is no comma, rest.find(',') gives npos and the whole rest of the line is kept.
  return Trim(rest.substr(0, rest.find(',')));
}

// Splits at any run of whitespace and drops empty words, so " h264  yuv420p " gives two words.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Accepts only digits on both sides of one 'x', with one to six digits per side. "1920x1080" gives
// 1920 and 1080, while "0x1a" fails on its letter.
bool ParseSizeWord(const std::string& word, int& width, int& height) {
  size_t x = word.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (i != x && !std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  if (x > 6 || word.size() - x - 1 > 6) return false;
  width = std::atoi(word.substr(0, x).c_str());
  height = std::atoi(word.substr(x + 1).c_str());
  return true;
}

// Removes "(...)" groups (nesting counted) and "[...]" groups from the
// stream line; an aspect group such as "[SAR 4:3 DAR 16:9]" gives the
// pixel aspect ratio.
std::string StripGroups(std::string_view line, double& par) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '(') {
      // depth counts from the opening parenthesis, so "(tv, (x))" is removed as one group; an
      // unclosed group runs to the end of the line.
      int depth = 0;
      for (; i < line.size(); ++i) {
        if (line[i] == '(') ++depth;
        else if (line[i] == ')' && --depth == 0) break;
      }
      // Steps past the closing parenthesis; each removed group leaves one space so the words
      // around it stay apart.
      ++i;
      out += ' ';
    } else if (c == '[') {
      size_t close = line.find(']', i);
      std::string_view group = line.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i + 1);
      // Groups of up to ten characters carry no aspect ratio and are simply removed.
      if (group.size() > 10) {
        size_t at = group.find("PAR ");
        if (at == std::string_view::npos) at = group.find("SAR ");
        if (at != std::string_view::npos) {
          std::string ratio(group.substr(at + 4));
          int n = 0, d = 0;
          char* end = nullptr;
          // Example: "[SAR 4:3 DAR 16:9]" gives 4 and 3 and so par 4/3. A numerator or denominator
          // outside 1..99999 leaves par unchanged.
          long ln = std::strtol(ratio.c_str(), &end, 10);
          if (end != nullptr && *end == ':') {
            long ld = std::strtol(end + 1, nullptr, 10);
            n = ln > 0 && ln < 100000 ? static_cast<int>(ln) : 0;
            d = ld > 0 && ld < 100000 ? static_cast<int>(ld) : 0;
          }
          if (n > 0 && d > 0) par = static_cast<double>(n) / d;
        }
      }
      i = close == std::string_view::npos ? line.size() : close + 1;
      out += ' ';
    } else {
      // Commas become spaces so that Words sees the fields separately.
      out += c == ',' ? ' ' : c;
      ++i;
    }
  }
  return out;
}

// Splits at commas that lie outside parentheses.
std::vector<std::string> SplitParts(std::string_view text) {
  std::vector<std::string> parts;
  int depth = 0;
  size_t start = 0;
  // The pass runs one step past the end so the last part is taken too. Empty text gives one empty
  // part, and a comma inside parentheses such as "(LC, x)" does not split.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (text[i] == ',' && depth == 0)) {
      parts.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && depth > 0) {
      --depth;
    }
  }
  return parts;
}

// The rotation the video stream's display matrix (or an older "rotate"
// metadata line) asks for, in the lines that follow the stream line up to
// the next stream.
int StreamRotation(std::string_view output, size_t videoPos) {
  // The block begins at the end of the stream line itself, so that line's own words are not
  // searched.
  size_t lineEnd = output.find('\n', videoPos);
  if (lineEnd == std::string_view::npos) return 0;
  size_t nextStream = output.find("Stream #", lineEnd);
  std::string_view block = output.substr(lineEnd, nextStream == std::string_view::npos ? std::string_view::npos
                                                                                         : nextStream - lineEnd);
  size_t at = block.find("displaymatrix: rotation of ");
  // 27 is the length of "displaymatrix: rotation of "; the number after it, such as -90.00, is
  // rounded to -90.
  if (at != std::string_view::npos)
    return ClampToInt(std::round(ParseNumber(block.substr(at + 27))));
  at = block.find("rotate ");
  if (at != std::string_view::npos) {
    size_t colon = block.find(':', at);
    // The colon must be on the same line as "rotate ", so a word "rotate" elsewhere is not read as
    // a value.
    if (colon != std::string_view::npos && colon < block.find('\n', at))
      return ClampToInt(std::round(ParseNumber(block.substr(colon + 1))));
  }
  return 0;
}

// Where kind ("Video:" or "Audio:") stands in the first stream line of
// that kind after from. Titles and chapter names may hold the same words,
// so a line counts only when it starts with "Stream #"; output without any
// such line is searched as a whole.
size_t StreamKindPos(std::string_view output, size_t from, std::string_view kind) {
  bool anyStream = false;
  for (size_t at = output.find("Stream #", from); at != std::string_view::npos; at = output.find("Stream #", at + 1)) {
    size_t lineStart = output.find_last_of("\r\n", at);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    // Skips a "Stream #" that has anything but blanks before it on its line.
    if (output.substr(lineStart, at - lineStart).find_first_not_of(" \t") != std::string_view::npos) continue;
    anyStream = true;
    size_t found = LineAt(output, at).find(kind);
    if (found != std::string_view::npos) return at + found;
  }
  // When lines starting with "Stream #" exist but none holds kind, there is no such stream. Only
  // output with no such line is searched as plain text.
  return anyStream ? std::string_view::npos : output.find(kind, from);
}

}  // namespace

// Reads "HH:MM:SS.ss" when the colons are at positions 2 and 5, and a plain number otherwise:
// "00:01:30.50" gives 60 + 30.5 = 90.5 seconds.
double ParseDurationText(std::string_view text) {
  std::string s = Trim(text);
  if (s.size() >= 8 && s[2] == ':' && s[5] == ':') {
    int hours = std::atoi(s.substr(0, 2).c_str());
    int minutes = std::atoi(s.substr(3, 2).c_str());
    return hours * 3600.0 + minutes * 60.0 + ParseNumber(std::string_view(s).substr(6));
  }
  return ParseNumber(s);
}

bool CZorvoVideo::ParseProbeOutput(std::string_view output) {
  // An unknown duration or bitrate anywhere in the output returns false and leaves the object
  // unchanged.
  if (output.find("Duration: N/A") != std::string_view::npos ||
      output.find("bitrate: N/A") != std::string_view::npos)
    return false;
  size_t input = output.find("Input #0");
  if (input == std::string_view::npos) return false;
  // The duration line must follow "Input #0", and the video stream must follow the duration line;
  // the audio stream is looked for from "Input #0" on.
  size_t durationPos = output.find("Duration:", input);
  if (durationPos == std::string_view::npos) return false;
  size_t videoPos = StreamKindPos(output, durationPos, "Video:");
  if (videoPos == std::string_view::npos) return false;
  size_t audioPos = StreamKindPos(output, input, "Audio:");

  // The fields are filled on a copy, reset first so that no value of an earlier probe survives,
  // and the copy is assigned back only at the end.
  CZorvoVideo v = *this;
  v.vcodecSrc.clear();
  v.colorSpace.clear();
  v.acodecSrc.clear();
  v.achannel.clear();
  v.sampleFormat.clear();
  v.widthSrc = v.heightSrc = 0;
  v.framerateSrc = v.vbitrateSrc = v.asamplingRateSrc = v.abitrateSrc = 0;
  v.par = 1.0;
  v.sourceRotation = 0;

  std::string_view durationLine = LineAt(output, durationPos);
  v.durationSrc = ParseDurationText(FieldAfter(durationLine, "Duration:"));
  v.begin = ParseNumber(FieldAfter(durationLine, "start:"));
  v.vbitrateSrc = ClampToInt(ParseNumber(FieldAfter(durationLine, "bitrate:")));

  // A stream line such as "Video: h264 (High), yuv420p(tv, bt709), 1920x1080 [SAR 1:1 DAR 16:9],
  // 4500 kb/s, 29.97 tbr" becomes the words Video:, h264, yuv420p, 1920x1080, 4500, kb/s, 29.97,
  // tbr, with par 1.
  std::string videoLine = StripGroups(LineAt(output, videoPos), v.par);
  std::vector<std::string> words = Words(videoLine);
  size_t next = 1;
  if (words.size() > 1) v.vcodecSrc = words[1];
  // The size is looked for in words 2 to 5; when it is found at word 3 or later, word 2 is the
  // color space. In the example 1920x1080 is word 3, so colorSpace is yuv420p and next is 3.
  for (size_t i = 2; i < words.size() && i <= 5; ++i) {
    int w = 0, h = 0;
    if (ParseSizeWord(words[i], w, h)) {
      v.widthSrc = w;
      v.heightSrc = h;
      if (i >= 3) v.colorSpace = words[2];
      next = i;
      break;
    }
  }
  // Scans up to 20 words after the size for the value before "tbr" (29.97 rounds to 30) and the
  // value before "kb/s" (4500). That bitrate replaces the container's only when it is positive.
  for (size_t i = next + 1; i < words.size() && i <= next + 20; ++i) {
    if (words[i] == "tbr") v.framerateSrc = ClampToInt(std::round(ParseNumber(words[i - 1])));
    if (words[i] == "kb/s") {
      int rate = ClampToInt(ParseNumber(words[i - 1]));
      if (rate > 0) v.vbitrateSrc = rate;
    }
  }
  v.sourceRotation = StreamRotation(output, videoPos);
  // For a quarter turn the source size is swapped to the size as displayed, so 1920x1080 with
  // rotation -90 becomes 1080x1920.
  if (std::abs(v.sourceRotation) % 180 == 90) std::swap(v.widthSrc, v.heightSrc);

  if (audioPos != std::string_view::npos) {
    // audioPos + 6 skips "Audio:". A line " aac (LC), 48000 Hz, stereo, fltp, 128 kb/s" splits
    // into codec, rate, layout, sample format and bitrate in that order, and ParseNumber reads
    // 48000 and 128 from their parts.
    std::vector<std::string> parts = SplitParts(LineAt(output, audioPos + 6));
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    std::vector<std::string> first = Words(part(0));
    v.acodecSrc = first.empty() ? std::string() : first[0];
    v.asamplingRateSrc = ClampToInt(ParseNumber(part(1)));
    v.achannel = part(2);
    v.sampleFormat = part(3);
    v.abitrateSrc = ClampToInt(ParseNumber(part(4)));
  }

  if (v.durationSrc < 0 || !std::isfinite(v.durationSrc)) v.durationSrc = 0;
  v.duration = v.durationSrc;
  // A start beyond the duration is dropped. The trim end is the whole duration, and the thumbnail
  // position is its middle.
  if (v.durationSrc < v.begin) v.begin = 0;
  v.end = v.durationSrc;
  v.thumbpos = v.duration / 2;
  v.framerate = v.framerateSrc;
  // The target sampling rate is 22050 for sources below 25000 Hz and 44100 otherwise, so 48000
  // gives 44100; with no audio rate it stays 0.
  v.asamplingRate = v.asamplingRateSrc == 0 ? 0 : v.asamplingRateSrc < 25000 ? 22050 : 44100;
  v.vcodec = kTargetVideoCodec;
  v.acodec = kTargetAudioCodec;
  *this = v;
  return true;
}

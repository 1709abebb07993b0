/*
 * Makes pictures with zlib and an external program. A small PNG writer uses zlib's compress2 and
 * crc32, the watermark template is drawn through it once, and sample JPEGs come from ffmpeg
 * started with a lavfi test source. EncodePng writes the signature, then IHDR, a single IDAT
 * holding the deflated rows, and IEND, each framed by Chunk. MakeSampleJpeg needs ffmpeg to be
 * found, and it counts a run as successful only on a zero exit with a non-empty output file.
 */
#include "service/SampleImages.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "app/Files.h"
#include "app/TextFormat.h"

// posix_spawn is passed this pointer so ffmpeg inherits the service's current environment.
extern char** environ;

namespace service {

namespace {

// PNG stores lengths, sizes and CRCs most significant byte first, so 160 is written as 00 00 00
// A0.
void PutBig32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  PutBig32(png, static_cast<uint32_t>(data.size()));
  // The CRC covers the four type bytes plus the data but not the length, so type and data are
  // joined before hashing.
  std::string typed = std::string(type, 4) + data;
  png += typed;
  PutBig32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                            static_cast<uInt>(typed.size()))));
}

std::string Deflated(const std::string& raw) {
  // compressBound gives the largest output compress2 can produce, so the buffer is sized before
  // the call; compress2 then writes the real length back into size.
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

}  // namespace

std::string EncodePng(int width, int height, const std::string& rgba) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBig32(header, static_cast<uint32_t>(width));
  PutBig32(header, static_cast<uint32_t>(height));
  header += '\x08';  // bit depth
  header += '\x06';  // colour type RGBA
  // Compression, filter and interlace methods are all zero, meaning deflate, the standard filter
  // set and no interlacing.
  header += std::string(3, '\0');
  Chunk(png, "IHDR", header);
  std::string raw;
  // Each row is one filter byte plus width*4 pixel bytes; for 160x48 that is 48 * 641 = 30768
  // bytes.
  raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 4 + 1));
  for (int y = 0; y < height; ++y) {
    // Filter type 0 leaves the row bytes as they are, so a decoder reads back the RGBA values
    // unchanged.
    raw += '\0';  // no filter
    raw.append(rgba, static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
  }
  Chunk(png, "IDAT", Deflated(raw));
  Chunk(png, "IEND", "");
  return png;
}

std::string WatermarkPng() {
  // Drawn once, on the first request.
  static const std::string png = [] {
    const int w = kWatermarkWidth, h = kWatermarkHeight;
    std::string rgba(static_cast<size_t>(w) * h * 4, '\0');
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        size_t p = (static_cast<size_t>(y) * w + x) * 4;
        // The frame is 3 pixels wide at alpha 170. The stripes lie inside an 8-pixel margin at
        // alpha 90: (x+y)/6 advances every 6 pixels along the diagonal and % 4 == 0 keeps one band
        // in four, so the bands where x+y is 24..29, 48..53 and so on are filled.
        bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
        bool stripe = ((x + y) / 6) % 4 == 0 && x > 8 && x < w - 8 && y > 8 && y < h - 8;
        unsigned char alpha = frame ? 170 : stripe ? 90 : 0;
        // Every pixel is white, and only alpha varies, so alpha 0 makes the rest fully
        // transparent.
        rgba[p] = rgba[p + 1] = rgba[p + 2] = static_cast<char>(255);
        rgba[p + 3] = static_cast<char>(alpha);
      }
    }
    return EncodePng(w, h, rgba);
  }();
  return png;
}

bool MakeSampleJpeg(const std::string& path, int width, int height, int pattern, std::string* error) {
  std::string ffmpeg = FindProgram("ffmpeg");
  if (ffmpeg.empty()) {
    if (error != nullptr) *error = "The ffmpeg program is not installed; sample pictures cannot be drawn.";
    return false;
  }
  std::string size = IntToString(width) + "x" + IntToString(height);
  static const char* const sources[] = {"testsrc2", "mandelbrot", "smptehdbars", "rgbtestsrc", "testsrc"};
  // pattern % 5 picks the source; for example, pattern 7 picks index 2, smptehdbars.
  std::string source = std::string(sources[pattern % 5]) + "=size=" + size + ":rate=1";
  std::vector<std::string> args = {ffmpeg, "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source,
                                   "-frames:v", "1", "-q:v", "4", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error != nullptr) *error = "The ffmpeg program could not be started.";
    return false;
  }
  int status = 0;
  // The wait is retried only on EINTR, so a signal that arrives during the wait does not cut it
  // short.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A zero exit alone is not enough; the output file must also exist with some bytes in it.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || FileSize(path) <= 0) {
    if (error != nullptr) *error = "The ffmpeg program could not draw " + path + ".";
    return false;
  }
  return true;
}

}  // namespace service

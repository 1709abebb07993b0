// Reads the metadata of a few hundred photos with ReadExifBlock (header only,
// with the embedded preview) and with "exiv2 -pa", on the same files in the
// same run, and prints both times and their ratio. The photos are large
// enough (1600 x 1200) that decoding their pixels would dominate.
#include <FreeImage.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/ExifReader.h"
#include "media/ImageLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wraps text in single quotes for the shell; each quote inside becomes '\'' (close, escaped quote,
// reopen), so "it's" becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out(1, '\'');
  for (char c : text) {
    if (c == '\'') {
      out.append("'\\''");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

// Writes one JPEG with EXIF tags and an embedded preview, then copies it, so every file carries
// the same metadata; the total is count files, the first included.
bool MakePhotos(const std::string& dir, int count) {
  EnsureImageLibrary();
  FIBITMAP* dib = FreeImage_Allocate(1600, 1200, 24);
  if (dib == nullptr) return false;
  unsigned seed = 7;
  for (unsigned y = 0; y < 1200; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, y);
    for (unsigned x = 0; x < 1600 * 3; ++x) {
      // A linear congruential generator with a fixed seed, so each run makes the same noisy
      // pixels; its top byte is XORed with a diagonal gradient.
      seed = seed * 1103515245 + 12345;
      line[x] = static_cast<BYTE>((x / 3 + y) ^ (seed >> 24));
    }
  }
  // The 160 x 120 copy is saved and then read by exiftool as the EXIF preview image.
  FIBITMAP* thumb = FreeImage_Rescale(dib, 160, 120, FILTER_BOX);
  FreeImage_Save(FIF_JPEG, thumb, (dir + "/thumb.jpg").c_str(), 80);
  FreeImage_Unload(thumb);
  std::string first = dir + "/photo0000.jpg";
  bool ok = FreeImage_Save(FIF_JPEG, dib, first.c_str(), 90);
  FreeImage_Unload(dib);
  if (!ok) return false;
  std::string command =
      "exiftool -q -q -overwrite_original -Make=Bench -Model=Camera -ISO=200 -FNumber=4 -ExposureTime=1/125 "
      "-Orientation#=6 -GPSLatitude=49.2 -GPSLatitudeRef=N -GPSLongitude=16.6 -GPSLongitudeRef=E "
      "-UserComment=Benchmark -DateTimeOriginal='2020:01:02 03:04:05' ";
  // Quoted because the "<" in the argument would otherwise be taken by the shell as a redirection.
  command.append(Quote("-ThumbnailImage<=" + dir + "/thumb.jpg")).append(" ").append(Quote(first));
  if (std::system(command.c_str()) != 0) return false;
  // Removed before the folder is listed, so the list holds only the photos.
  std::filesystem::remove(dir + "/thumb.jpg");
  for (int i = 1; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/photo%04d.jpg", i);
    std::filesystem::copy_file(first, dir + name);
  }
  return true;
}

// present counts the files for which ReadExifBlock returns true; creating the block and the
// preview on each pass is part of the measured time.
double TimeOurs(const std::vector<std::string>& files, int& present) {
  auto start = Clock::now();
  present = 0;
  for (const std::string& file : files) {
    ExifBlock block;
    fipImage preview;
    if (ReadExifBlock(file, block, &preview)) ++present;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One exiv2 process reads all files, so its start-up is paid once; its output and errors are
// discarded.
double TimeExiv2(const std::vector<std::string>& files) {
  std::string command = "exiv2 -pa";
  for (const std::string& file : files) command.append(" ").append(Quote(file));
  command.append(" > /dev/null 2>&1");
  auto start = Clock::now();
  int rc = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // -1 when std::system fails or the shell did not end by exiting; the exit code itself is not
  // checked.
  if (rc == -1 || !WIFEXITED(rc)) return -1;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which ends in the usage message.
  int count = argc > 1 ? std::atoi(argv[1]) : 300;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (count < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: bench_exif [photos] [rounds]\n");
    return 2;
  }
  char pattern[] = "/tmp/zorvo-bench-exif-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  std::string dir = pattern;
  if (!MakePhotos(dir, count)) {
    std::fprintf(stderr, "could not make the photos (exiftool missing?)\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().string());

  // The minimum over the rounds is kept for each reader; present holds the last round's count.
  double best = 1e9, bestExiv2 = 1e9;
  int present = 0;
  for (int r = 0; r < rounds; ++r) {
    best = std::min(best, TimeOurs(files, present));
    double e = TimeExiv2(files);
    if (e < 0) {
      std::fprintf(stderr, "exiv2 did not run (is it installed?)\n");
      std::filesystem::remove_all(dir);
      return 1;
    }
    bestExiv2 = std::min(bestExiv2, e);
  }
  // files.size() equals count, since the folder holds only the photos.
  std::printf("photos: %zu (1600x1200 JPEG with EXIF and a preview), best of %d rounds\n", files.size(), rounds);
  std::printf("ReadExifBlock: %.3f s (%.3f ms per photo, %d with metadata)\n", best, best * 1000 / files.size(),
              present);
  std::printf("exiv2 -pa:     %.3f s (%.3f ms per photo)\n", bestExiv2, bestExiv2 * 1000 / files.size());
  std::printf("ratio exiv2 / ReadExifBlock: %.2f\n", bestExiv2 / best);
  std::filesystem::remove_all(dir);
  return 0;
}

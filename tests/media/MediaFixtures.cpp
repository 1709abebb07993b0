/*
 * Builds the media these tests read. WritePhoto draws a gradient through FreeImage, RunExiftool
 * tags many files in a single exiftool process, and ExiftoolTable reads numeric tag values back as
 * rows of text cells. ExifSegment appends TIFF fields in its chosen byte order, and
 * JpegWithSegments splices such segments in right after the start marker of a plain JPEG. That
 * plain JPEG is written once per process and cached. DifferingBytes lets the tests check which
 * bytes an in-place write touched.
 */
#include "tests/media/MediaFixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

#include "media/ImageLibrary.h"

namespace mediatest {

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ShellQuote;

void WritePhoto(const std::string& path, int width, int height) {
  EnsureImageLibrary();
  FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
  ASSERT_NE(dib, nullptr);
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < width; ++x) {
      // The first two bytes of each pixel rise with x and y, and are read back elsewhere as blue
      // and green. The third byte is constant. The largest values (63 * 4 and 47 * 5) still fit in
      // a byte.
      line[3 * x] = static_cast<BYTE>(x * 4);
      line[3 * x + 1] = static_cast<BYTE>(y * 5);
      line[3 * x + 2] = 128;
    }
  }
  // Only a ".tif" ending selects TIFF. Any other name, ".tiff" included, is saved as JPEG.
  bool tiff = path.size() > 4 && path.substr(path.size() - 4) == ".tif";
  // TIFF is saved uncompressed. For JPEG the flag is the quality, 90.
  bool ok = FreeImage_Save(tiff ? FIF_TIFF : FIF_JPEG, dib, path.c_str(), tiff ? TIFF_NONE : 90);
  // The bitmap is unloaded before the assertion, because a failing ASSERT returns from the
  // function.
  FreeImage_Unload(dib);
  ASSERT_TRUE(ok) << path;
}

void RunExiftool(const std::vector<ExifJob>& jobs) {
  testsupport::TempDir dir;
  std::string argsFile = dir / "args.txt";
  {
    std::ofstream out(argsFile);
    // exiftool reads one argument per line. Each job is its tag arguments followed by its file.
    for (size_t i = 0; i < jobs.size(); ++i) {
      for (const std::string& arg : jobs[i].args) out << arg << "\n";
      out << jobs[i].file << "\n";
      // "-execute" separates jobs, so there is none after the last one.
      if (i + 1 < jobs.size()) out << "-execute\n";
    }
  }
  std::string output;
  // -@ reads the arguments file, and -common_args applies the UTF-8 EXIF charset to every job.
  // Stderr is merged so that the failure message shows it.
  int rc = RunCommand("exiftool -q -q -overwrite_original -m -@ " + ShellQuote(argsFile) +
                          " -common_args -charset exif=utf8 2>&1",
                      &output);
  ASSERT_EQ(rc, 0) << output;
}

std::vector<std::vector<std::string>> ExiftoolTable(const std::vector<std::string>& files,
                                                    const std::vector<std::string>& tags) {
  // -T prints one tab-separated line per file, and -n gives numeric values instead of printed
  // names.
  std::string command = "exiftool -T -n -charset exif=utf8";
  for (const std::string& tag : tags) command += " -" + tag;
  for (const std::string& file : files) command += " " + ShellQuote(file);
  std::string output;
  // The return code is not checked. The callers compare the row count against the number of files.
  RunCommand(command, &output);
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  // Output ending in a newline yields no extra empty row, and empty output yields no rows. For
  // example, "1\tMaker\t100\n" becomes one row of three cells.
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? output.size() : end + 1;
    std::vector<std::string> row;
    size_t cell = 0;
    for (;;) {
      size_t tab = line.find('\t', cell);
      row.push_back(line.substr(cell, tab == std::string::npos ? std::string::npos : tab - cell));
      // The cell after the last tab is pushed before stopping, so a line without any tabs is a
      // single cell.
      if (tab == std::string::npos) break;
      cell = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

void RunFfmpeg(const std::string& args) {
  std::string output;
  int rc = RunCommand("ffmpeg -nostdin -y -v error " + args + " 2>&1", &output);
  ASSERT_EQ(rc, 0) << args << "\n" << output;
}

void ExifSegment::Put16(uint16_t v) {
  // For example, 42 becomes 00 2A in big-endian and 2A 00 in little-endian.
  if (bigEndian_) {
    tiff_ += static_cast<char>(v >> 8);
    tiff_ += static_cast<char>(v & 0xFF);
  } else {
    tiff_ += static_cast<char>(v & 0xFF);
    tiff_ += static_cast<char>(v >> 8);
  }
}

void ExifSegment::Put32(uint32_t v) {
  // Put16 already orders each half's bytes, so only the order of the halves has to follow the byte
  // order here.
  if (bigEndian_) {
    Put16(static_cast<uint16_t>(v >> 16));
    Put16(static_cast<uint16_t>(v & 0xFFFF));
  } else {
    Put16(static_cast<uint16_t>(v & 0xFFFF));
    Put16(static_cast<uint16_t>(v >> 16));
  }
}

void ExifSegment::PutBytes(const std::string& bytes) { tiff_ += bytes; }

void ExifSegment::Header(uint32_t firstOffset) {
  // The default first offset of 8 puts IFD0 directly after this 8-byte header.
  tiff_ += bigEndian_ ? "MM" : "II";
  Put16(42);
  Put32(firstOffset);
}

void ExifSegment::Entry(uint16_t tag, uint16_t format, uint32_t count, uint32_t value) {
  Put16(tag);
  Put16(format);
  Put32(count);
  // For a single SHORT, the value comes first even in big-endian order. Orientation 6 becomes 00
  // 06 00 00, not 00 00 00 06.
  if (format == 3 && count == 1) {
    // A single SHORT sits in the first two value bytes.
    Put16(static_cast<uint16_t>(value));
    Put16(0);
  } else {
    Put32(value);
  }
}

void ExifSegment::EntryBytes(uint16_t tag, uint16_t format, uint32_t count, const std::string& four) {
  Put16(tag);
  Put16(format);
  Put32(count);
  // Longer input is cut to 4 bytes, and shorter input is padded with NUL bytes.
  tiff_ += four.substr(0, 4);
  for (size_t i = four.size(); i < 4; ++i) tiff_ += '\0';
}

// The offset counts from the TIFF header, not from "Exif\0\0". offset + 2 must not exceed Size(),
// or substr throws.
void ExifSegment::Patch16(size_t offset, uint16_t v) {
  std::string saved = tiff_.substr(offset + 2);
  tiff_.resize(offset);
  Put16(v);
  tiff_ += saved;
}

void ExifSegment::Patch32(size_t offset, uint32_t v) {
  std::string saved = tiff_.substr(offset + 4);
  tiff_.resize(offset);
  Put32(v);
  tiff_ += saved;
}

std::string JpegWithSegments(const std::vector<Segment>& segments) {
  // The plain 16x16 JPEG is written and read only once, on first use, and is then shared by every
  // call.
  static std::once_flag once;
  static std::string plain;
  std::call_once(once, [] {
    testsupport::TempDir dir;
    WritePhoto(dir / "plain.jpg", 16, 16);
    plain = ReadFile(dir / "plain.jpg");
  });
  std::string out = plain.substr(0, 2);
  for (const Segment& s : segments) {
    // The JPEG length field is 16-bit and big-endian, and counts its own two bytes. For example,
    // 30 bytes of data give 00 20.
    size_t length = s.data.size() + 2;
    out += static_cast<char>(0xFF);
    out += static_cast<char>(s.marker);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out += s.data;
  }
  // Everything after the plain JPEG's start marker follows the inserted segments unchanged.
  out += plain.substr(2);
  return out;
}

void WriteJpegWithSegments(const std::string& path, const std::vector<Segment>& segments) {
  testsupport::WriteFile(path, JpegWithSegments(segments));
}

std::vector<size_t> DifferingBytes(const std::string& a, const std::string& b) {
  std::vector<size_t> out;
  // Only the common length is compared. Extra bytes in the longer text are not reported.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

}  // namespace mediatest

#include "media/ImageLibrary.h"

#include <FreeImage.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "app/Trace.h"

namespace {

void TraceLibraryMessage(FREE_IMAGE_FORMAT fif, const char* message) {
  const char* format = fif == FIF_UNKNOWN ? "?" : FreeImage_GetFormatFromFIF(fif);
  WriteTrace(kTraceWarning, 0, "Image library (%s): %s\n", format != nullptr ? format : "?",
             message != nullptr ? message : "");
}

// The TIFF reader under the image library prints its complaints (about
// EXIF tags it does not know, for one) to the standard error stream; they
// belong in the trace. Its handler setters are looked up at run time, as the
// image library brings that reader in.
using TiffHandler = void (*)(const char* module, const char* format, va_list args);
using TiffSetHandler = TiffHandler (*)(TiffHandler);

void TraceTiffMessage(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  WriteTrace(kTraceNotice, 0, "TIFF reader (%s): %s\n", module != nullptr ? module : "", text);
}

void RouteTiffMessages() {
  for (const char* name : {"TIFFSetErrorHandler", "TIFFSetWarningHandler"}) {
    if (void* symbol = ::dlsym(RTLD_DEFAULT, name)) reinterpret_cast<TiffSetHandler>(symbol)(TraceTiffMessage);
  }
}

}  // namespace

void EnsureImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(TraceLibraryMessage);
    RouteTiffMessages();
  });
}

int DetectImageType(const std::string& path) {
  EnsureImageLibrary();
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
  // Camera RAW files are not all recognisable by their first bytes; for them
  // the name decides. JPEG and TIFF always carry their signature, so a text
  // file named ".jpg" stays unknown.
  if (fif == FIF_UNKNOWN && FreeImage_GetFIFFromFilename(path.c_str()) == FIF_RAW) fif = FIF_RAW;
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) return kImageTypeUnknown;
  return static_cast<int>(fif);
}

bool ReadImageSize(const std::string& path, int type, int& width, int& height) {
  width = height = 0;
  if (type == kImageTypeUnknown) type = DetectImageType(path);
  if (type == kImageTypeUnknown) return false;
  EnsureImageLibrary();
  FIBITMAP* dib = FreeImage_Load(static_cast<FREE_IMAGE_FORMAT>(type), path.c_str(), FIF_LOAD_NOPIXELS);
  if (dib == nullptr) return false;
  width = static_cast<int>(FreeImage_GetWidth(dib));
  height = static_cast<int>(FreeImage_GetHeight(dib));
  FreeImage_Unload(dib);
  return width > 0 && height > 0;
}

bool IsPhotoImageType(int type) {
  return type == kImageTypeJpeg || type == kImageTypeTiff || type == kImageTypeRaw;
}

bool ApplyRotationCode(fipImage& image, int code) {
  if (!image.isValid()) return false;
  int quarter = ((code % 4) + 4) % 4;
  if (quarter != 0 && !image.rotate(-90.0 * quarter)) return false;
  if (code > 3 && !image.flipHorizontal()) return false;
  return true;
}

int OrientationToRotationCode(int orientation) {
  static const int kCodes[9] = {0, 0, 4, 2, 6, 5, 1, 7, 3};
  return orientation >= 1 && orientation <= 8 ? kCodes[orientation] : 0;
}

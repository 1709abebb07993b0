#pragma once
// The image library as the media code uses it: one-time set-up that routes
// its messages to the trace, and file-type detection.
#include <FreeImagePlus.h>

#include <string>

// The image library's file types the program takes as photos.
enum ImageType : int {
  kImageTypeUnknown = -1,
  kImageTypeJpeg = 2,
  kImageTypeTiff = 18,
  kImageTypeRaw = 34,
};

// Sets up the image library once per process; safe from any thread.
void EnsureImageLibrary();

// The image library's file type of the file, by its content first and its
// name second; kImageTypeUnknown when it cannot be told.
int DetectImageType(const std::string& path);

// Width and height from the file's header, without decoding pixels. type may
// be kImageTypeUnknown to detect it. False when the file cannot be read.
bool ReadImageSize(const std::string& path, int type, int& width, int& height);

// True for the types a photo item may have: JPEG, TIFF and camera RAW.
bool IsPhotoImageType(int type);

// Turns an image by a rotation code: -90 degrees x (code mod 4) in the image
// library's counter-clockwise convention (so a clockwise quarter turn per
// step), then a horizontal mirror for codes above 3. False when a step failed.
bool ApplyRotationCode(fipImage& image, int code);

// The rotation code that turns a photo with this EXIF orientation upright
// (1 -> 0, 2 -> 4, 3 -> 2, 4 -> 6, 5 -> 5, 6 -> 1, 7 -> 7, 8 -> 3); 0 for
// values outside 1..8.
int OrientationToRotationCode(int orientation);

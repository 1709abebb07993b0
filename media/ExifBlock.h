#pragma once
// The EXIF values the program keeps for a photo, as read from its metadata.
// Texts have the capacities of the fields they are copied into; every field
// is zero in a new or cleared block.
#include <string>

struct ExifBlock {
  char version[5] = {};
  char make[32] = {};
  char model[40] = {};
  char dateTime[20] = {};
  char dateTimeOriginal[20] = {};
  int height = 0;
  int width = 0;
  int orientation = 0;  // 1..8, 0 when missing or out of range
  int flash = 0;        // 255 = unknown
  double focalLength = 0;
  double exposureTime = 0;
  double apertureFNumber = 0;
  double distance = 0;
  double exposureBias = 0;
  int lightSource = 0;
  int meteringMode = 0;
  int exposureProgram = 0;
  int iso = 0;
  double compressedBitsPerPixel = 0;
  double focalPlaneXResolution = 0;
  double focalPlaneYResolution = 0;
  double focalPlaneUnit = 0;
  double xResolution = 0;
  double yResolution = 0;
  double resolutionUnit = 0;
  double brightness = 0;
  std::string title;
  std::string comment;
  char latitudeRef = 0;
  double latitude = 0;  // unsigned degrees; latitudeRef tells the hemisphere
  char longitudeRef = 0;
  double longitude = 0;
  int thumbnailOffset = 0;
  int thumbnailLength = 0;
  bool present = false;

  void Clear() { *this = ExifBlock {}; }
};

constexpr int kExifFlashUnknown = 255;

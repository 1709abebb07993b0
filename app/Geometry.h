#pragma once
// Fitting picture sizes into limits.

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Scales so that the longer side equals limit (only down unless alsoEnlarge).
PixelSize FitLongSide(int width, int height, int limit, bool alsoEnlarge);
// Scales down (never up) to fit inside the box, keeping the aspect ratio.
PixelSize FitInBox(int width, int height, int boxWidth, int boxHeight);

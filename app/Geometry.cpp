/*
 * Computes scaled picture sizes; each derived side is truncated toward zero.
 */
#include "app/Geometry.h"

PixelSize FitLongSide(int width, int height, int limit, bool alsoEnlarge) {
  if (height < width && width > 0) {
    if (width > limit || alsoEnlarge)
      return {limit, static_cast<int>(static_cast<double>(height) / width * limit)};
    return {width, height};
  }
  if (height < 1) return {limit, limit};
  if (height > limit || alsoEnlarge)
    return {static_cast<int>(static_cast<double>(limit) * width / height), limit};
  return {width, height};
}

PixelSize FitInBox(int width, int height, int boxWidth, int boxHeight) {
  if (boxWidth <= 0 || boxHeight <= 0) return {width, height};
  double rw = static_cast<double>(width) / boxWidth;
  double rh = static_cast<double>(height) / boxHeight;
  // The larger ratio decides: 1920x1080 in an 800x600 box gives ratios 2.4 and 1.8, so 800x450.
  double r = rh < rw ? rw : rh;
  if (r >= 1) return {static_cast<int>(width / r), static_cast<int>(height / r)};
  return {width, height};
}

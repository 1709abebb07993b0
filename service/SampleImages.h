#pragma once
// Pictures the service makes itself: the demo album's photos, partner logos
// and banners (JPEG, drawn by the ffmpeg program's test sources) and the
// watermark template (PNG with transparency, compressed by zlib).
#include <string>

namespace service {

// Draws pattern (0..4) into a JPEG of the given size. False with a reason
// when the ffmpeg program is missing or fails.
bool MakeSampleJpeg(const std::string& path, int width, int height, int pattern, std::string* error);

// The watermark template: a translucent white frame with a diagonal mark,
// kWatermarkWidth x kWatermarkHeight pixels.
constexpr int kWatermarkWidth = 160;
constexpr int kWatermarkHeight = 48;
std::string WatermarkPng();

// An RGBA image (width * height * 4 bytes) as a PNG file's bytes.
std::string EncodePng(int width, int height, const std::string& rgba);

}  // namespace service

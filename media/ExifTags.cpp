/*
 * Converts the first value of an image-library metadata tag into an int, a double or text. TagInt
 * and TagDouble each read their own kinds of type directly and hand the other's kinds across,
 * which ends after one step because each only delegates types the other reads itself. Every reader
 * checks the tag's byte count before copying, so a short or valueless tag gives a zero result and
 * false.
 */
#include "media/ExifTags.h"

#include <cstdint>
#include <cstring>

namespace {

// The number of value bytes the tag really holds.
size_t TagBytes(FITAG* tag) {
  // A tag without a value buffer counts as holding no bytes, whatever length it reports.
  if (FreeImage_GetTagValue(tag) == nullptr) return 0;
  return FreeImage_GetTagLength(tag);
}

template <typename T>
bool FirstValue(FITAG* tag, T& out) {
  if (TagBytes(tag) < sizeof(T)) return false;
  // Copied with memcpy rather than through a cast pointer, so a value at any alignment can be
  // read.
  std::memcpy(&out, FreeImage_GetTagValue(tag), sizeof(T));
  return true;
}

}  // namespace

bool TagInt(FITAG* tag, int& value) {
  // value stays 0 on every failing path.
  value = 0;
  if (tag == nullptr) return false;
  switch (FreeImage_GetTagType(tag)) {
    case FIDT_BYTE: {
      uint8_t v;
      if (!FirstValue(tag, v)) return false;
      value = v;
      return true;
    }
    case FIDT_SHORT: {
      uint16_t v;
      if (!FirstValue(tag, v)) return false;
      value = v;
      return true;
    }
    case FIDT_LONG: {
      uint32_t v;
      if (!FirstValue(tag, v)) return false;
      value = static_cast<int>(v);
      return true;
    }
    case FIDT_SBYTE: {
      int8_t v;
      if (!FirstValue(tag, v)) return false;
      value = v;
      return true;
    }
    case FIDT_SSHORT: {
      int16_t v;
      if (!FirstValue(tag, v)) return false;
      value = v;
      return true;
    }
    case FIDT_SLONG: {
      int32_t v;
      if (!FirstValue(tag, v)) return false;
      value = v;
      return true;
    }
    case FIDT_RATIONAL:
    case FIDT_SRATIONAL:
    case FIDT_FLOAT:
    case FIDT_DOUBLE: {
      double d = 0;
      if (!TagDouble(tag, d)) return false;
      // Values outside the int range (a corrupt tag) become 0 rather than
      // an undefined conversion.
      if (!(d > -2147483648.0 && d < 2147483648.0)) return false;
      value = static_cast<int>(d);
      return true;
    }
    default:
      return false;
  }
}

bool TagDouble(FITAG* tag, double& value) {
  value = 0;
  if (tag == nullptr) return false;
  switch (FreeImage_GetTagType(tag)) {
    case FIDT_RATIONAL: {
      uint32_t v[2];
      if (!FirstValue(tag, v)) return false;
      value = v[1] == 0 ? 0.0 : static_cast<double>(v[0]) / static_cast<double>(v[1]);
      return true;
    }
    case FIDT_SRATIONAL: {
      int32_t v[2];
      if (!FirstValue(tag, v)) return false;
      value = v[1] == 0 ? 0.0 : static_cast<double>(v[0]) / static_cast<double>(v[1]);
      return true;
    }
    case FIDT_FLOAT: {
      float v;
      if (!FirstValue(tag, v)) return false;
      value = v;
      return true;
    }
    case FIDT_DOUBLE: {
      double v;
      if (!FirstValue(tag, v)) return false;
      value = v;
      return true;
    }
    case FIDT_BYTE:
    case FIDT_SHORT:
    case FIDT_LONG:
    case FIDT_SBYTE:
    case FIDT_SSHORT:
    case FIDT_SLONG: {
      int i = 0;
      if (!TagInt(tag, i)) return false;
      value = i;
      return true;
    }
    default:
      return false;
  }
}

void TagText(FITAG* tag, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  out[0] = '\0';
  if (tag == nullptr) return;
  std::string text = TagString(tag);
  // With capacity 5 and text "02300", n is 4 and out holds "0230".
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

std::string TagString(FITAG* tag) {
  if (tag == nullptr) return {};
  size_t length = TagBytes(tag);
  const char* bytes = static_cast<const char*>(FreeImage_GetTagValue(tag));
  if (length == 0) return {};
  // UNDEFINED tags keep all their bytes, embedded zeros included.
  if (FreeImage_GetTagType(tag) != FIDT_UNDEFINED) {
    const void* zero = std::memchr(bytes, 0, length);
    if (zero != nullptr) length = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
  }
  return std::string(bytes, length);
}

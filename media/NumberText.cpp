/*
 * Converts numbers to and from text with std::to_chars and std::from_chars, which never consult
 * the locale; a failed conversion gives "0" from FixedText and 0 from ParseNumber.
 */
#include "media/NumberText.h"

#include <charconv>
#include <cmath>

std::string FixedText(double value, int precision) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

double ParseNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  // from_chars takes no leading "+", so one is skipped here.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

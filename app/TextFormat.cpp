/*
 * Basic text tools the rest of the program builds on: printf-style formatting, substring and
 * character replacement, trimming, and number conversion with clamping. Functions that work per
 * character decode UTF-8 into code points, change them and encode again, so a multibyte letter
 * counts as one. FormatWithArgs fills format strings from outside by copying argument texts
 * instead of passing them to printf.
 */
#include "app/TextFormat.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "app/Utf8.h"

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf call consumes the list it reads, so it gets a copy and the original stays
  // for the second call; a failing or empty format leaves the result empty.
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string result;
  if (needed > 0) {
    // One extra byte holds vsnprintf's terminating zero, then the size drops back to the text's
    // length.
    result.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(result.data(), result.size(), format, args);
    result.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  if (result.size() > 2047) result = Utf8Prefix(result, 2047);
  return result;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  size_t pos = text.find(from);
  if (pos == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  size_t last = 0;
  for (; pos != std::string::npos; pos = text.find(from, last)) {
    out.append(text, last, pos - last);
    out.append(to);
    last = pos + from.size();
  }
  out.append(text, last, std::string::npos);
  return out;
}

std::string ReplaceAllRepeated(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  // Guard against a replacement that re-creates what it replaces.
  if (to.find(from) != std::string_view::npos) return ReplaceAll(std::move(text), from, to);
  // Restarting from the beginning finds nothing new before the last replacement
  // when "to" is shorter than or unrelated to "from", except where the inserted
  // text joins what precedes it; backing up by from.size() covers that.
  size_t pos = text.find(from);
  while (pos != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Example: "a___" with "__" -> "_": the match at 1 gives "a__", the search restarts at 0 and
    // finds the new pair at 1, giving "a_".
    size_t back = pos >= from.size() ? pos - from.size() : 0;
    pos = text.find(from, back);
  }
  return text;
}

std::string TranslateChars(std::string_view text, std::string_view fromChars, std::string_view toChars) {
  std::u32string from = DecodeUtf8(fromChars), to = DecodeUtf8(toChars);
  // Code points, not bytes, are matched, so a two-byte "č" maps to the single "c" at the same
  // index.
  if (from.size() != to.size()) return std::string(text);
  std::u32string chars = DecodeUtf8(text);
  for (char32_t& c : chars) {
    size_t i = from.find(c);
    if (i != std::u32string::npos) c = to[i];
  }
  return EncodeUtf8(chars);
}

std::string TrimRight(std::string_view text, std::string_view chars) {
  if (chars.empty()) return std::string(text);
  std::u32string t = DecodeUtf8(text), set = DecodeUtf8(chars);
  size_t end = t.size();
  while (end > 0 && set.find(t[end - 1]) != std::u32string::npos) --end;
  return EncodeUtf8(std::u32string_view(t).substr(0, end));
}

std::string TrimLeft(std::string_view text, std::string_view chars) {
  if (chars.empty()) return std::string(text);
  std::u32string t = DecodeUtf8(text), set = DecodeUtf8(chars);
  size_t begin = 0;
  while (begin < t.size() && set.find(t[begin]) != std::u32string::npos) ++begin;
  return EncodeUtf8(std::u32string_view(t).substr(begin));
}

std::string IntToString(long long n) { return std::to_string(n); }

// The precision pads the digits with zeros: ZeroPad(7, 3) gives "007".
std::string ZeroPad(long long n, int width) { return FormatString("%.*lld", width, n); }

std::string FloatToString1(double x) { return FormatString("%.1f", x); }

int RoundToInt(double x) {
  double v = x + 0.5;
  // Adding 0.5 and truncating rounds positive halves up, so 2.5 gives 3; values beyond the int
  // range are clamped to its limits.
  if (!(v > INT_MIN - 1.0)) return INT_MIN;  // also catches NaN
  if (v >= INT_MAX + 1.0) return INT_MAX;
  return static_cast<int>(v);
}

long long ParseDecimal64(std::string_view text) {
  constexpr unsigned long long kLimit = 1ULL << 63;  // the magnitude of LLONG_MIN
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    unsigned digit = static_cast<unsigned>(text[i] - '0');
    // The check stops before value * 10 + digit would pass 2^63; value then saturates at kLimit,
    // which the sign turns into LLONG_MIN or, for a positive text, LLONG_MAX.
    if (value > (kLimit - digit) / 10) {
      value = kLimit;
      break;
    }
    value = value * 10 + digit;
  }
  if (negative) return value >= kLimit ? LLONG_MIN : -static_cast<long long>(value);
  return value >= kLimit ? LLONG_MAX : static_cast<long long>(value);
}

int ParseDecimal(std::string_view text) {
  long long value = ParseDecimal64(text);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string FormatWithArgs(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags, width, precision and length modifiers, then the conversion letter.
    size_t j = i + 1;
    while (j < format.size() && std::string_view("-+ #0123456789.*hlLqjzt").find(format[j]) != std::string_view::npos) ++j;
    // An unknown letter keeps the "%" and the loop goes on from the next character, so "%y" stays
    // "%y"; arguments left over are ignored.
    if (j >= format.size() || std::string_view("diouxXeEfFgGaAcsp").find(format[j]) == std::string_view::npos) {
      out += format[i];  // not a conversion: keep the "%"
      continue;
    }
    // Example: "%5.2f of %s%%" with {"1", "x"} gives "1 of x%".
    if (next != args.end()) out += *next++;
    i = j;
  }
  return out;
}

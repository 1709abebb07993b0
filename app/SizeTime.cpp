/*
 * Turns byte counts, second counts and times into display text, and reads file times with statx.
 * Local-time conversions go through localtime_r, and a failed conversion gives an empty string.
 */
#include "app/SizeTime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "app/TextFormat.h"

std::string FormatSize(double bytes, int digits) {
  // 64-bit rounding: sizes of several GB do not fit an int.
  double h = std::floor(std::fabs(bytes) + 0.5);
  // The negated test also sends NaN to "0 B".
  if (!(h >= 1)) return "0 B";
  static const char* const kUnits[] = {" B", " kB", " MB", " GB", " TB"};
  // Each unit is 2^10 times the last. 1536 bytes with 3 digits gives unit 1, v 1.5, d 2 and "1.50
  // kB"; 1,000,000 gives v 976.56, d 0 and "977.00 kB".
  int unit = static_cast<int>(std::floor(std::log2(h) / 10));
  if (unit > 4) unit = 4;
  double v = h / std::pow(1024.0, unit);
  int d = digits - 1 - static_cast<int>(std::floor(std::log10(v)));
  v = std::floor(v * std::pow(10.0, d) + 0.5) * std::pow(10.0, -d);
  return FormatString("%.2f%s", v, kUnits[unit]);
}

std::string FormatDuration(long long seconds) {
  // Below a minute only seconds show, so -30 gives "-30 s". 125 gives "2:05 min", and -90 gives
  // "-1:30 min".
  if (seconds / 60 == 0) return FormatString("%lld s", seconds);
  return FormatString("%lld:%.2lld min", seconds / 60, std::llabs(seconds % 60));
}

std::string FormatClock(std::time_t time) {
  std::tm local {};
  if (::localtime_r(&time, &local) == nullptr) return {};
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

std::string FormatUnixTime(long long seconds) {
  if (seconds <= 0) return {};
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local {};
  if (::localtime_r(&t, &local) == nullptr) return {};
  return FormatString("%2d-%.2d-%.2d %.2d:%.2d:%.2d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string DisplayDate(std::string_view text, std::time_t* outTime) {
  // Only the 19-character form YYYY-MM-DD hh:mm:ss is rearranged, into " DD.MM.YYYY hh:mm" with a
  // leading space; other text comes back unchanged.
  if (text.size() != 19) return std::string(text);
  auto field = [&](size_t pos, size_t length) { return ParseDecimal(text.substr(pos, length)); };
  int year = field(0, 4), month = field(5, 2), day = field(8, 2);
  if (outTime != nullptr && year >= 1970 && year <= 3000 && month >= 1 && month <= 12 && day >= 1 &&
      day <= 31) {
    std::tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = field(11, 2);
    local.tm_min = field(14, 2);
    local.tm_sec = field(17, 2);
    // isdst -1 lets mktime decide daylight saving, and mktime normalises a day past the month's
    // end.
    local.tm_isdst = -1;
    *outTime = std::mktime(&local);
  }
  std::string out = " ";
  out.append(text.substr(8, 2)).append(".").append(text.substr(5, 2)).append(".");
  out.append(text.substr(0, 4)).append(text.substr(10, 6));
  return out;
}

std::string NormalizeExifDate(std::string_view text) {
  std::string out(text);
  // Only the first 8 characters are changed, so "YYYY:MM:DD hh:mm:ss" becomes "YYYY-MM-DD
  // hh:mm:ss" with the time's colons kept.
  for (size_t i = 0; i < out.size() && i < 8; ++i)
    if (out[i] == ':') out[i] = '-';
  if (out.size() > 9) {
    int year = ParseDecimal(std::string_view(out).substr(0, 4));
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    int currentYear = local.tm_year + 1900;
    // Years before 1970 or after this year are clamped into that range.
    if (year < 1970) out.replace(0, 4, "1970");
    else if (year > currentYear) out.replace(0, 4, std::to_string(currentYear));
  }
  return out;
}

long long FileTimeText(const std::string& path, bool useCreation, std::string* outText) {
  if (path.empty()) return -1;
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0) return -1;
  long long seconds = sx.stx_mtime.tv_sec;
  // Birth time is used only when asked for and reported by the file system; otherwise the
  // modification time is used.
  if (useCreation && (sx.stx_mask & STATX_BTIME) != 0) seconds = sx.stx_btime.tv_sec;
  if (outText != nullptr) *outText = FormatClock(static_cast<std::time_t>(seconds));
  return seconds;
}

#pragma once
// Sizes, durations and dates as the program shows them.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// "1.50 kB", "120.00 MB": digits significant digits, units up to TB.
std::string FormatSize(double bytes, int digits);
// "59 s" or "1:01 min".
std::string FormatDuration(long long seconds);
// "%Y-%m-%d %H:%M:%S" of a local time.
std::string FormatClock(std::time_t time);
// Local time as "YYYY-MM-DD HH:MM:SS"; "" for 0 or less.
std::string FormatUnixTime(long long seconds);
// "YYYY-MM-DD HH:MM:SS" -> " DD.MM.YYYY HH:MM"; other texts unchanged.
std::string DisplayDate(std::string_view text, std::time_t* outTime = nullptr);
// "2010:05:07 12:00:00" -> "2010-05-07 12:00:00" with the year kept within 1970..now.
std::string NormalizeExifDate(std::string_view text);
// Creation (birth, where the file system keeps it) or modification time in
// seconds since 1970, with its FormatClock text; -1 when unreadable.
long long FileTimeText(const std::string& path, bool useCreation, std::string* outText = nullptr);

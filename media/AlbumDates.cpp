// The album's date interval and its text.
#include "app/LocalizeHook.h"
#include "app/SizeTime.h"
#include "app/TextFormat.h"
#include "media/Album.h"

namespace {

struct DateParts {
  int year = 0, month = 0, day = 0;
};

// Reads year, month and day from fixed offsets, so "2010-05-07 12:00:00" gives 2010, 5 and 7; only
// texts that IsValidDateText accepted are passed in.
DateParts PartsOf(const std::string& text) {
  return {ParseDecimal(std::string_view(text).substr(0, 4)), ParseDecimal(std::string_view(text).substr(5, 2)),
          ParseDecimal(std::string_view(text).substr(8, 2))};
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text, " \t\r\n"), " \t\r\n"); }

}  // namespace

void Album::UpdateDateInterval(bool force) {
  // Without force, an interval whose ends are both valid is left unchanged.
  if (!force && IsValidDateText(startDateInterval) && IsValidDateText(endDateInterval)) return;
  std::string earliest, latest;
  std::time_t earliestTime = 0, latestTime = 0;
  for (const auto& item : items) {
    if (!item->isPublic) continue;
    std::string date;
    std::time_t time = 0;
    {
      CAutoLock hold(item->lock);
      date = item->dateTime;
    }
    // An item without a valid EXIF date falls back to its source file's time and is skipped when
    // that cannot be read either; IsValidDateText also supplies the time_t used for ordering.
    if (!IsValidDateText(date, &time)) {
      date.clear();
      if (!item->localFilePresent || FileTimeText(item->path, false, &date) < 0 || !IsValidDateText(date, &time))
        continue;
    }
    if (earliest.empty() || time < earliestTime) {
      earliest = date;
      earliestTime = time;
    }
    if (latest.empty() || time > latestTime) {
      latest = date;
      latestTime = time;
    }
  }
  // With no dated public item, both ends fall back to createDate, which is still checked before it
  // is used.
  if (earliest.empty()) earliest = latest = createDate;
  if (IsValidDateText(earliest) && (force || !IsValidDateText(startDateInterval))) startDateInterval = earliest;
  if (IsValidDateText(latest) && (force || !IsValidDateText(endDateInterval))) endDateInterval = latest;
}

std::string Album::DateIntervalText() {
  // The localized names are a comma-separated list read once; fewer than twelve names give an
  // empty text, and loading is tried again on the next call.
  if (monthNames.size() < 12) {
    monthNames.clear();
    std::string names = LocalizeText("monthNames");
    size_t start = 0;
    for (;;) {
      size_t comma = names.find(',', start);
      monthNames.push_back(Trim(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (monthNames.size() < 12) {
      monthNames.clear();
      return {};
    }
  }
  bool startValid = IsValidDateText(startDateInterval);
  bool endValid = IsValidDateText(endDateInterval);
  if (!startValid && !endValid) return {};
  DateParts s = PartsOf(startValid ? startDateInterval : endDateInterval);
  DateParts e = PartsOf(endValid ? endDateInterval : startDateInterval);
  auto month = [this](int m) { return m >= 1 && m <= 12 ? monthNames[m - 1] : std::string(); };
  // An invalid end is replaced by the other. Examples: 2010-05-07 to 2010-05-07 gives "7. 5.
  // 2010"; 2010-05-07 to 2010-08-01 gives the fifth and eighth month names and 2010; 2009 to 2010
  // gives "2009 - 2010".
  if (s.year == e.year && s.month == e.month && s.day == e.day)
    return FormatString("%d. %d. %d", s.day, s.month, s.year);
  if (s.year == e.year && s.month == e.month) return month(s.month) + " " + IntToString(s.year);
  if (s.year == e.year) return month(s.month) + " - " + month(e.month) + " " + IntToString(s.year);
  return IntToString(s.year) + " - " + IntToString(e.year);
}

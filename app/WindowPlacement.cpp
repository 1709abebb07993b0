/*
 * Converts a WindowPlacement to and from eight comma-separated decimals; parsing accepts only
 * exactly eight integers split by single commas, with nothing before, between or after them.
 */
#include "app/WindowPlacement.h"

#include <charconv>

#include "app/TextFormat.h"

std::string FormatWindowPlacement(const WindowPlacement& p, bool rectOnly) {
  if (rectOnly)
    return FormatString("%d,%d,%d,%d,%d,%d,%d,%d", p.left, p.top, p.right, p.bottom, 1, 0, 0, 0);
  // Example: showState 2 with flags 0x3 is written as show 1 and flags 0x1.
  int show = p.showState == WindowPlacement::kMinimized ? WindowPlacement::kNormal : p.showState;
  int flags = p.flags & ~WindowPlacement::kRestoreToMaximized;
  return FormatString("%d,%d,%d,%d,%d,%d,%d,%d", p.left, p.top, p.right, p.bottom, show, flags,
                      p.minX, p.minY);
}

std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text) {
  int values[8];
  const char* pos = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 8; ++i) {
    if (i > 0) {
      if (pos == end || *pos != ',') return std::nullopt;
      ++pos;
    }
    // from_chars takes an optional minus sign but no plus sign or spaces, so "1, 2" fails at the
    // space and the whole text gives nullopt.
    auto [next, ec] = std::from_chars(pos, end, values[i]);
    if (ec != std::errc()) return std::nullopt;
    pos = next;
  }
  if (pos != end) return std::nullopt;
  WindowPlacement p;
  p.left = values[0], p.top = values[1], p.right = values[2], p.bottom = values[3];
  p.showState = values[4], p.flags = values[5], p.minX = values[6], p.minY = values[7];
  return p;
}

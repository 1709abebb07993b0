#pragma once
// The main window's placement as the settings store keeps it:
// "left,top,right,bottom,showState,flags,minX,minY".
#include <optional>
#include <string>
#include <string_view>

struct WindowPlacement {
  enum ShowState { kHidden = 0, kNormal = 1, kMinimized = 2, kMaximized = 3 };
  static constexpr int kRestoreToMaximized = 0x2;

  int left = 0, top = 0, right = 0, bottom = 0;
  int showState = kNormal;
  int flags = 0;
  int minX = 0, minY = 0;
};

// rectOnly writes the rectangle with "1,0,0,0" after it. Otherwise a minimised
// window is stored as normal and the restore-to-maximised flag is dropped.
std::string FormatWindowPlacement(const WindowPlacement& placement, bool rectOnly);
// All eight numbers must be present; otherwise nullopt (default placement).
std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text);

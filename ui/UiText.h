#pragma once
// Text at the boundary between the program (UTF-8 std::string) and Qt.
#include <QString>
#include <string>
#include <string_view>

#include "app/LocalizeHook.h"

inline QString ToQ(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQ(const QString& text) { return text.toStdString(); }

// The localized text of key, for a widget.
inline QString Tr(const std::string& key) { return ToQ(LocalizeText(key)); }

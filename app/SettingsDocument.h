#pragma once
// The text form of the per-user settings file: sections of named text values.
//
//   # zorvo settings
//   [setup]
//   email=jan@example.com
//
// Names and values are stored exactly; a backslash, line breaks and, in
// names, the characters that the syntax uses are written as escapes.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsDocument {
 public:
  // nullopt when the text is not a settings file (a line that fits no form,
  // a broken escape, an entry before the first section).
  static std::optional<SettingsDocument> Parse(std::string_view text);
  std::string Serialize() const;

  const std::string* Find(std::string_view section, std::string_view entry) const;
  // Returns false when the entry already held this value.
  bool Set(std::string_view section, std::string_view entry, std::string_view value);

 private:
  std::string* FindValue(std::string_view section, std::string_view entry);

  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  std::vector<Section> sections_;
};

/*
 * Reads and writes the settings text as an ordered list of sections, each an ordered list of name
 * and value pairs. Parse accepts comment lines, section headers and name=value lines, unescaping
 * both sides, and fails on the first line that fits none. Serialize writes the fixed header line
 * and then every section with escapes. Comment lines are not kept, so a rewrite drops them.
 */
#include "app/SettingsDocument.h"

#include <cstdio>

namespace {

constexpr std::string_view kHeader = "# zorvo settings\n";

// Characters escaped in names: those that would read as syntax.
bool IsNameSyntax(char c) { return c == '=' || c == '[' || c == ']' || c == '#' || c == ';'; }

// For example, the name a=b becomes a\x3db, while a value may keep its '=' because only the first
// unescaped '=' on a line separates.
std::string Escape(std::string_view text, bool isName) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\0' || (isName && IsNameSyntax(c))) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    } else out += c;
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash at the very end of a line is an error.
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x': {
        // Both hex digits must be present, so a line ending in \x4 fails.
        if (i + 2 >= text.size()) return std::nullopt;
        unsigned value = 0;
        for (int k = 1; k <= 2; ++k) {
          char h = text[i + k];
          value <<= 4;
          if (h >= '0' && h <= '9') value |= h - '0';
          else if (h >= 'a' && h <= 'f') value |= h - 'a' + 10;
          else if (h >= 'A' && h <= 'F') value |= h - 'A' + 10;
          else return std::nullopt;
        }
        out += static_cast<char>(value);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// Position of the first "=" that is not part of an escape.
size_t FindSeparator(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    // Skips the character after a backslash, so an escaped backslash right before '=' is not taken
    // as escaping the '='.
    if (line[i] == '\\') ++i;
    else if (line[i] == '=') return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<SettingsDocument> SettingsDocument::Parse(std::string_view text) {
  SettingsDocument doc;
  Section* current = nullptr;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // "[]" gives a section with an empty name; a header line must end exactly in ']'.
      if (line.back() != ']') return std::nullopt;
      auto name = Unescape(line.substr(1, line.size() - 2));
      if (!name) return std::nullopt;
      // A repeated header adds another section of the same name instead of reopening the first.
      doc.sections_.push_back({std::move(*name), {}});
      current = &doc.sections_.back();
      continue;
    }
    size_t eq = FindSeparator(line);
    // An entry needs an open section and a non-empty name before the '='.
    if (current == nullptr || eq == std::string_view::npos || eq == 0) return std::nullopt;
    auto name = Unescape(line.substr(0, eq));
    auto value = Unescape(line.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    current->entries.emplace_back(std::move(*name), std::move(*value));
  }
  return doc;
}

std::string SettingsDocument::Serialize() const {
  std::string out(kHeader);
  for (const Section& section : sections_) {
    out += "[" + Escape(section.name, true) + "]\n";
    for (const auto& [name, value] : section.entries)
      out += Escape(name, true) + "=" + Escape(value, false) + "\n";
  }
  return out;
}

std::string* SettingsDocument::FindValue(std::string_view section, std::string_view entry) {
  // The last occurrence wins, as a later line overrides an earlier one.
  std::string* found = nullptr;
  for (Section& s : sections_) {
    if (s.name != section) continue;
    for (auto& [name, value] : s.entries)
      if (name == entry) found = &value;
  }
  return found;
}

const std::string* SettingsDocument::Find(std::string_view section, std::string_view entry) const {
  // Reuses the non-const lookup, which only reads.
  return const_cast<SettingsDocument*>(this)->FindValue(section, entry);
}

bool SettingsDocument::Set(std::string_view section, std::string_view entry, std::string_view value) {
  // An existing entry, the last of that name, is changed in place.
  if (std::string* old = FindValue(section, entry); old != nullptr) {
    if (*old == value) return false;
    *old = value;
    return true;
  }
  // A new entry goes into the first section of that name; otherwise a new section is appended at
  // the end.
  for (Section& s : sections_) {
    if (s.name == section) {
      s.entries.emplace_back(entry, value);
      return true;
    }
  }
  sections_.push_back({std::string(section), {{std::string(entry), std::string(value)}}});
  return true;
}

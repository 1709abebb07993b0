/*
 * Keeps id lists as one text. Every edit splits the text on ";" after normalizing, drops empty
 * parts, changes the parts and joins them back with ",", so the stored text always comes out
 * ","-separated. Matching is by text.
 */
#include "server/IdList.h"

#include <algorithm>

#include "app/TextFormat.h"

namespace {

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ",";
    out += part;
  }
  return out;
}

}  // namespace

std::string NormalizeIdList(std::string_view text, bool removeBlanks) {
  std::string out = TranslateChars(text, ",", ";");
  if (removeBlanks) out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
  return out;
}

std::vector<std::string> SplitIdList(std::string_view text, bool removeBlanks) {
  std::string normalized = NormalizeIdList(text, removeBlanks);
  std::vector<std::string> parts;
  size_t pos = 0;
  // The "<=" takes the part after the last ";"; empty parts are skipped, so "5;;7;" gives
  // {"5","7"}.
  while (pos <= normalized.size()) {
    size_t semi = normalized.find(';', pos);
    if (semi == std::string::npos) semi = normalized.size();
    if (semi > pos) parts.push_back(normalized.substr(pos, semi - pos));
    pos = semi + 1;
  }
  return parts;
}

bool IdListContains(std::string_view text, int id) {
  std::vector<std::string> parts = SplitIdList(text, false);
  // Compared as text: " 5" or "05" is not the id 5.
  return std::find(parts.begin(), parts.end(), std::to_string(id)) != parts.end();
}

int IdListCount(std::string_view text) { return static_cast<int>(SplitIdList(text, false).size()); }

void IdListAdd(std::string& text, int id) {
  std::vector<std::string> parts = SplitIdList(text, false);
  std::string value = std::to_string(id);
  if (std::find(parts.begin(), parts.end(), value) == parts.end()) parts.push_back(value);
  // A duplicate id is not added; "3;;4" plus 4 becomes "3,4".
  text = Join(parts);
}

void IdListRemove(std::string& text, int id) {
  std::vector<std::string> parts = SplitIdList(text, false);
  parts.erase(std::remove(parts.begin(), parts.end(), std::to_string(id)), parts.end());
  text = Join(parts);
}

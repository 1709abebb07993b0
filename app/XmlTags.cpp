/*
 * Reads and writes the service's attribute-free XML by plain string search. FindTag finds an
 * element by counting nested opening and closing tags of the same name; the single-value getters,
 * GetTagList and ParseTagMap build on it, while the writers only concatenate the opening tag, the
 * value and the closing tag.
 */
#include "app/XmlTags.h"

#include <algorithm>

#include "app/TextFormat.h"

namespace {

struct TagSpan {
  size_t contentBegin = 0;
  size_t contentEnd = 0;  // position of the matching closing tag
  size_t end = 0;         // just after the matching closing tag
};

// Scanning starts at the first opening tag and counts depth, so a nested element of the same name
// stays inside; e.g. for "<a><a>x</a></a>" contentBegin is 3, contentEnd 11 and end 15, and the
// content is "<a>x</a>".
bool FindTag(std::string_view xml, std::string_view name, TagSpan& span) {
  std::string open = "<" + std::string(name) + ">";
  std::string close = "</" + std::string(name) + ">";
  size_t pos = xml.find(open);
  if (pos == std::string_view::npos || xml.size() < open.size()) return false;
  int depth = 0;
  bool opened = false;
  while (pos < xml.size() - open.size()) {
    if (xml.compare(pos, close.size(), close) == 0) {
      --depth;
      if (depth == 0) {
        span.contentEnd = pos;
        span.end = pos + close.size();
        return true;
      }
      pos += close.size();
    } else if (xml.compare(pos, open.size(), open) == 0) {
      if (!opened) {
        opened = true;
        span.contentBegin = pos + open.size();
      }
      ++depth;
      pos += open.size();
    } else {
      ++pos;
    }
  }
  return false;
}

}  // namespace

std::string GetTag(std::string_view xml, std::string_view name, bool* found) {
  TagSpan span;
  bool ok = FindTag(xml, name, span);
  if (found != nullptr) *found = ok;
  if (!ok) return {};
  // An element that is present but empty also gives "" here, with *found true.
  return std::string(xml.substr(span.contentBegin, span.contentEnd - span.contentBegin));
}

int GetTagInt(std::string_view xml, std::string_view name) { return ParseDecimal(GetTag(xml, name)); }

long long GetTagInt64(std::string_view xml, std::string_view name) { return ParseDecimal64(GetTag(xml, name)); }

bool GetTagBool(std::string_view xml, std::string_view name, bool defaultValue) {
  std::string value = GetTag(xml, name);
  // An empty or missing element gives defaultValue; any other text is true when it parses to a
  // non-zero number.
  return value.empty() ? defaultValue : ParseDecimal(value) != 0;
}

bool GetTagEquals(std::string_view xml, std::string_view name, std::string_view expected, bool defaultValue) {
  // A mismatch returns defaultValue, so with defaultValue true the answer is true either way.
  return GetTag(xml, name) == expected ? true : defaultValue;
}

std::string MakeTag(std::string_view name, std::string_view value) {
  std::string out;
  // Five extra characters are needed for "<", ">", "</" and ">".
  out.reserve(name.size() * 2 + value.size() + 5);
  out.append("<").append(name).append(">").append(value).append("</").append(name).append(">");
  return out;
}

std::string RemoveTag(std::string_view xml, std::string_view name) {
  std::string open = "<" + std::string(name) + ">";
  std::string close = "</" + std::string(name) + ">";
  // The first opening and the first closing tag are searched separately, so with nested same-named
  // elements only the part up to the inner closing tag is removed; e.g. "a<x>1</x>b" becomes "ab".
  size_t begin = xml.find(open);
  size_t end = xml.find(close);
  if (begin == std::string_view::npos || end == std::string_view::npos || begin >= end)
    return std::string(xml);
  std::string out(xml.substr(0, begin));
  out.append(xml.substr(end + close.size()));
  return out;
}

StringList GetTagList(std::string_view xml, std::string_view name) {
  StringList list;
  std::string_view rest = xml;
  // The round limit caps the list at 10000 searches.
  for (int round = 0; round < 10000; ++round) {
    TagSpan span;
    if (!FindTag(rest, name, span)) break;
    if (span.contentEnd > span.contentBegin)
      list.emplace_back(rest.substr(span.contentBegin, span.contentEnd - span.contentBegin));
    // The next search starts after this element's closing tag, so the same element is never found
    // twice.
    rest = rest.substr(span.end);
  }
  return list;
}

std::string MakeTagList(const StringList& list, std::string_view name) {
  std::string out;
  for (const std::string& item : list) out += MakeTag(name, item);
  return out;
}

void ParseTagMap(std::string_view xml, std::map<std::string, std::string>& map) {
  std::string_view rest = xml;
  for (;;) {
    size_t lt = rest.find('<');
    size_t gt = rest.find('>');
    if (lt == std::string_view::npos || gt == std::string_view::npos || gt <= lt + 1) break;
    std::string name(rest.substr(lt + 1, gt - lt - 1));
    std::string content = GetTag(rest, name);
    // An empty or unclosed element ends the whole parse, not just that entry.
    if (content.empty()) break;
    map.emplace(name, content);
    // Skips the opening tag, the content and the closing tag; e.g. for "<a>1</a><b>2</b>" next is
    // 2 + 1 + 1 + 4 = 8, the start of "<b>".
    size_t next = gt + content.size() + name.size() + 4;
    if (next >= rest.size()) break;
    rest = rest.substr(next);
  }
}

bool ListContains(const StringList& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool ListRemove(StringList& list, std::string_view text) {
  auto it = std::find(list.begin(), list.end(), text);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

#include "server/ValueSet.h"

#include "app/XmlTags.h"

void ParseValueSet(std::string_view text, ValueSet& set) {
  set.clear();
  for (const std::string& item : GetTagList(GetTag(text, "valueSet"), "item")) {
    std::string key = GetTag(item, "key");
    if (!key.empty()) set.emplace(key, GetTag(item, "value"));
  }
}

std::string WriteValueSet(const ValueSet& set) {
  std::string out = "<valueSet>";
  for (const auto& [key, value] : set)
    out += "<item>" + MakeTag("key", key) + MakeTag("value", value) + "</item>";
  return out + "</valueSet>";
}

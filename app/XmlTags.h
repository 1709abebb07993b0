#pragma once
// The small XML texts that the service exchanges are read by exact search for
// "<name>" and "</name>" (no attributes, no white space inside the brackets)
// and written by concatenation. Values are not escaped.
#include <map>
#include <string>
#include <string_view>
#include <vector>

using StringList = std::vector<std::string>;

// Content of the first element name; nested elements of the same name stay in
// the content. "" with *found false when the element or its end is missing.
std::string GetTag(std::string_view xml, std::string_view name, bool* found = nullptr);
int GetTagInt(std::string_view xml, std::string_view name);
long long GetTagInt64(std::string_view xml, std::string_view name);
bool GetTagBool(std::string_view xml, std::string_view name, bool defaultValue);
bool GetTagEquals(std::string_view xml, std::string_view name, std::string_view expected, bool defaultValue);

std::string MakeTag(std::string_view name, std::string_view value);
std::string RemoveTag(std::string_view xml, std::string_view name);

// Contents of successive elements name; empty ones are skipped.
StringList GetTagList(std::string_view xml, std::string_view name);
std::string MakeTagList(const StringList& list, std::string_view name);

// A flat sequence of elements into a map; a repeated name keeps its first value.
void ParseTagMap(std::string_view xml, std::map<std::string, std::string>& map);

bool ListContains(const StringList& list, std::string_view text);
bool ListRemove(StringList& list, std::string_view text);

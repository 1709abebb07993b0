#pragma once
// The answers of one category form: key -> value, written as
// "<valueSet><item><key>k</key><value>v</value></item>...</valueSet>".
#include <map>
#include <string>
#include <string_view>

using ValueSet = std::map<std::string, std::string>;

// Clears set and reads the items; a key met again keeps its first value.
void ParseValueSet(std::string_view text, ValueSet& set);
std::string WriteValueSet(const ValueSet& set);

#pragma once
// The way core code reaches the active language table before and after it is
// loaded. The localization installs itself here; until then every key reads as
// "?key?", the form of a missing text.
#include <functional>
#include <string>

using Localizer = std::function<std::string(const std::string& key)>;

void SetLocalizer(Localizer localizer);
std::string LocalizeText(const std::string& key);

#pragma once
#include <string>

constexpr int kVersionParts[4] = {1, 59, 52, 267};

// "1.59.52.267" (full) or "59"; with a prefix: the localized "msgBuild"
// (withLabel) or "ver.", then a space.
std::string GetVersionText(bool full, bool withLabel, bool withPrefix);

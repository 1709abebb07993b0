#pragma once
// Replacing a file so that readers and crashes only ever see the old or the
// new content in full: write a temporary file beside it, flush it to disk,
// rename it over the target, then flush the folder entry.
#include <string>
#include <string_view>

namespace platform {

// tempPath must lie in the same folder as path. The caller serialises writers
// that share a tempPath (the settings store holds a lock file around it).
// On failure returns false with a readable reason; the old file is untouched.
bool WriteFileAtomically(const std::string& path, const std::string& tempPath,
                         std::string_view content, unsigned mode, std::string* error);

// Reads a whole file. False when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string& content);

}  // namespace platform

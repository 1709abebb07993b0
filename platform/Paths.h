#pragma once
// Folders the program needs from the operating system. Every returned folder
// ends with "/" so callers can append names directly; "" means unavailable.
#include <string>

namespace platform {

// Full path of the running executable (from /proc/self/exe).
std::string ExecutablePath();

// The user's home folder ($HOME, else the password database).
std::string HomeDir();

// A temporary folder that belongs to the current user: $TMPDIR when it names an
// existing folder, otherwise /tmp/zorvo-<uid>/ created with mode 0700. A shared
// /tmp folder is never used directly, so other users cannot plant files there.
std::string UserTempDir();

// $XDG_CONFIG_HOME/zorvo/ (default ~/.config/zorvo/); not created here.
std::string ConfigDir();

// $XDG_DATA_HOME/zorvo/ (default ~/.local/share/zorvo/); not created here.
std::string DataDir();

// $XDG_RUNTIME_DIR when set and usable, else /tmp/zorvo-<uid>/ (mode 0700).
std::string RuntimeDir();

// Creates the folder and its parents with the given mode; true when it exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode = 0755);

// Makes sure a private per-user folder exists, is a real folder (not a link)
// owned by the current user and not accessible to others.
bool EnsurePrivateDir(const std::string& path);

}  // namespace platform

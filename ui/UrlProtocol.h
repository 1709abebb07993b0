#pragma once
// The program's "zorvo:" address scheme: a desktop entry that opens the
// program with the address, made the desktop's default handler for the
// scheme. Registration checks, writes when the check fails, and checks again.
#include <string>

inline constexpr char kUrlScheme[] = "zorvo";
inline constexpr char kUrlDesktopFile[] = "zorvo-url.desktop";

// The entry's text for the program at programPath.
std::string UrlProtocolDesktopEntry(const std::string& programPath);
// $XDG_DATA_HOME/applications/zorvo-url.desktop (default under ~/.local/share).
std::string UrlProtocolDesktopPath();
// $XDG_CONFIG_HOME/mimeapps.list (default under ~/.config).
std::string MimeAppsListPath();

// The entry exists with exactly the expected text and is the scheme's default handler.
bool CheckUrlProtocol(const std::string& programPath);
bool WriteUrlProtocol(const std::string& programPath);
// Check, then write and check again; true when registered.
bool RegisterUrlProtocol(const std::string& programPath);

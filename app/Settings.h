#pragma once
// The per-user settings store: sections and entries of text values, kept in
// one file under the user's configuration folder. Nothing is cached: every
// read looks at the file and every write replaces it atomically, so several
// copies of the program see each other's changes and a crash never leaves a
// half-written file.
#include <string>
#include <string_view>

#include "app/XmlTags.h"

// Chooses the file: <config home>/<key>/<key>.ini ("zorvo" at start-up).
void SetSettingsKey(const std::string& key);
// Uses this exact file (tests).
void SetSettingsFile(const std::string& path);
std::string SettingsFilePath();

// Whether the settings can be read and changed; checked once at start-up so
// the user learns why nothing will be remembered. Changes nothing.
enum class SettingsAccess { Usable, Unreadable, Locked, ReadOnly };
SettingsAccess CheckSettingsAccess();

// A failed write returns false and leaves a trace line; the file keeps its old content.
bool WriteSetting(std::string_view section, std::string_view entry, std::string_view value);
// "" when missing or unreadable.
std::string ReadSetting(std::string_view section, std::string_view entry);
int ReadSettingInt(std::string_view section, std::string_view entry, int defaultValue);
bool WriteSettingInt(std::string_view section, std::string_view entry, int value);

// Lists are stored as repeated elements: "<dir>/a</dir><dir>/b</dir>".
StringList ReadList(std::string_view section, std::string_view entry, std::string_view element);
bool WriteList(std::string_view section, std::string_view entry, std::string_view element,
               const StringList& list);
// Moves item to the end of the list (the newest is last).
bool AddToHistory(std::string_view section, std::string_view entry, std::string_view element,
                  std::string_view item);
bool RemoveFromHistory(std::string_view section, std::string_view entry, std::string_view element,
                       std::string_view item);

// Secrets (the remembered password digest, proxy credentials) are stored
// protected for the current user and never in clear. An empty secret clears
// the entry. A value that an older version stored in clear is still read.
bool WriteProtectedSetting(std::string_view section, std::string_view entry, std::string_view secret);
std::string ReadProtectedSetting(std::string_view section, std::string_view entry);

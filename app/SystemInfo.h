#pragma once
// Descriptions of the system for the trace, bug reports and the runtime locale.
#include <string>

// One line such as "6.1.0, platform ID 3, Linux Debian GNU/Linux 12 (bookworm) x86_64 (6.1.0-18-amd64)";
// "unknown OS" when the version cannot be read. major and minor receive the
// kernel's version numbers (0 when unknown).
std::string GetOsDescription(int* major = nullptr, int* minor = nullptr);

// The runtime locale name for a language identifier (a Windows-style locale
// number such as 1029), e.g. "cs_CZ.UTF-8"; "" for an unknown identifier.
std::string GetLocaleName(int languageId);

// The language identifier for a POSIX locale such as "cs_CZ" or "de";
// anything unknown means English (1033).
int LanguageIdFromLocale(const std::string& locale);

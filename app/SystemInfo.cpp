/*
 * Describes the running system and maps between Windows-style language numbers and POSIX locale
 * names. GetOsDescription turns the platform's OS record into one trace line. The two lookups
 * share the kLocales table: one searches it by number, the other by language code.
 */
#include "app/SystemInfo.h"

#include "app/TextFormat.h"
#include "platform/OsInfo.h"

namespace {

// Windows reported platform IDs 0..2; 3 marks this program's POSIX build.
constexpr int kPlatformId = 3;

struct LanguageLocale {
  int id;
  const char* language;  // ISO 639 code as it starts a POSIX locale
  const char* locale;
};

constexpr LanguageLocale kLocales[] = {
    {1029, "cs", "cs_CZ.UTF-8"}, {1033, "en", "en_US.UTF-8"}, {1031, "de", "de_DE.UTF-8"},
    {1040, "it", "it_IT.UTF-8"}, {1045, "pl", "pl_PL.UTF-8"}, {1051, "sk", "sk_SK.UTF-8"},
    {1058, "uk", "uk_UA.UTF-8"},
};

}  // namespace

std::string GetOsDescription(int* major, int* minor) {
  platform::OsInfo info = platform::ReadOsInfo();
  if (major != nullptr) *major = info.known ? info.major : 0;
  if (minor != nullptr) *minor = info.known ? info.minor : 0;
  if (!info.known) return "unknown OS";
  std::string product = info.kernel;
  if (!info.distribution.empty()) product += " " + info.distribution;
  return FormatString("%d.%d.%d, platform ID %d, %s %s (%s)", info.major, info.minor, info.patch,
                      kPlatformId, product.c_str(), info.machine.c_str(), info.release.c_str());
}

std::string GetLocaleName(int languageId) {
  for (const LanguageLocale& entry : kLocales)
    if (entry.id == languageId) return entry.locale;
  return {};
}

int LanguageIdFromLocale(const std::string& locale) {
  // The language is the text before the first '_', '.', '@' or '-', so "de_DE.UTF-8" gives "de"
  // and hence 1031; a locale with none of these is compared whole.
  std::string language = locale.substr(0, locale.find_first_of("_.@-"));
  for (const LanguageLocale& entry : kLocales)
    if (language == entry.language) return entry.id;
  return 1033;
}

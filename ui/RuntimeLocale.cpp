/*
 * Points the C runtime's collation and character classes at the locale named for a language id.
 */
#include "ui/RuntimeLocale.h"

#include <clocale>
#include <string>

#include "app/SystemInfo.h"

void SetRuntimeLocale(int languageId) {
  std::string name = GetLocaleName(languageId);
  if (name.empty()) return;
  std::setlocale(LC_COLLATE, name.c_str());
  std::setlocale(LC_CTYPE, name.c_str());
}

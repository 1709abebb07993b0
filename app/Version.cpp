/*
 * Builds the version text from kVersionParts: all four parts joined by dots, or only the second
 * part, optionally preceded by the localized label or "ver." and a space.
 */
#include "app/Version.h"

#include "app/LocalizeHook.h"
#include "app/TextFormat.h"

std::string GetVersionText(bool full, bool withLabel, bool withPrefix) {
  std::string version = full ? FormatString("%d.%d.%d.%d", kVersionParts[0], kVersionParts[1],
                                            kVersionParts[2], kVersionParts[3])
                             : std::to_string(kVersionParts[1]);
  if (!withPrefix) return version;
  return (withLabel ? LocalizeText("msgBuild") : std::string("ver.")) + " " + version;
}

/*
 * Keeps one installed lookup in a mutex-guarded global; LocalizeText copies it out before calling,
 * so the lookup runs unlocked.
 */
#include "app/LocalizeHook.h"

#include <mutex>

namespace {
std::mutex g_mutex;
Localizer g_localizer;
}  // namespace

void SetLocalizer(Localizer localizer) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_localizer = std::move(localizer);
}

std::string LocalizeText(const std::string& key) {
  Localizer localizer;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    localizer = g_localizer;
  }
  return localizer ? localizer(key) : "?" + key + "?";
}

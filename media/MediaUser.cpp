/*
 * Holds the one installed user source under a mutex; CurrentMediaUser copies it under the lock and
 * calls the copy after releasing it, so a source always runs without the lock held.
 */
#include "media/MediaUser.h"

#include <mutex>

#include "app/Files.h"

namespace {

std::mutex g_mutex;
MediaUserSource g_source;

}  // namespace

void SetMediaUserSource(MediaUserSource source) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_source = std::move(source);
}

MediaUser CurrentMediaUser() {
  MediaUserSource source;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    source = g_source;
  }
  return source ? source() : MediaUser {};
}

std::string CurrentUserDir() {
  MediaUser user = CurrentMediaUser();
  if (!user.loggedIn || user.name.empty()) return {};
  return GetUserDir(user.name);
}

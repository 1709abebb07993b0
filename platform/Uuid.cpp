/*
 * Formats a new time-based UUID as 36 lower-case characters plus a terminator.
 */
#include "platform/Uuid.h"

#include <uuid/uuid.h>

namespace platform {

std::string NewTimeUuid() {
  uuid_t id;
  uuid_generate_time(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return text;
}

}  // namespace platform

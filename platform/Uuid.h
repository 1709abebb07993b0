#pragma once
#include <string>

namespace platform {

// A new time-based UUID in its usual lower-case text form.
std::string NewTimeUuid();

}  // namespace platform

#pragma once
// Small queries about the running process and its user.
#include <cstdint>
#include <string>

namespace platform {

// Milliseconds from a steady clock; only differences are meaningful.
uint64_t TickCount();

// The kernel's id of the calling thread.
uint32_t ThreadId();

// The login name of the current user ("" when it cannot be found).
std::string UserName();

// "Administrator" here means an effective user id of 0.
bool IsAdministrator();

// Text of a system error number (errno); 0 means the current errno.
std::string ErrorText(int code = 0);

}  // namespace platform

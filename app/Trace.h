#pragma once
// The one diagnostic channel. Every message goes to "trace.log" in the work
// folder, to the list of the four most recent messages (sent with bug
// reports), and to the trace window while one is open.
#include <cstdint>
#include <string>
#include <vector>

class MessageTarget;

enum TraceLevel { kTraceError = 1, kTraceWarning = 5, kTraceNotice = 10 };

// printf-style. sizeHint is the length of the longest text argument (0 or less
// when unknown); output longer than the room it makes is cut.
void WriteTrace(int level, int sizeHint, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Convenience for the common "%s\n" call with one text.
void TraceText(int level, const std::string& text);

// level << 28 | the calling thread's id (low 28 bits).
uint32_t MakeTraceTag(int level);
// "(LL) (tid) YYYY-MM-DD HH:MM:SS.hh " where seconds and hundredths come from
// the tick counter, the rest from the clock.
std::string MakeTracePrefix(uint32_t tag);

// The trace window while it is open (nullptr when closed). Messages are posted
// to it as kMsgTraceText with a CKorvelBuffer that the window owns.
void SetTraceWindow(MessageTarget* window);
MessageTarget* TraceWindow();

// The most recent messages, oldest first (at most four).
std::vector<std::string> RecentTraceMessages();

std::string TraceFilePath();
// At start-up: a trace file above 5 MB is deleted.
void TrimTraceFileAtStartup();

constexpr int64_t kTraceStartupLimit = 0x500000;
constexpr int64_t kTraceWriteLimit = 0xa00000;

// The trace log: file lines, prefix, recent list, window delivery, size rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include "app/Files.h"
#include "app/KorvelBuffer.h"
#include "app/MessageQueue.h"
#include "app/Trace.h"
#include "platform/FileLock.h"
#include "platform/Process.h"
#include "tests/support/TestEnv.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test below counts lines from the start of the trace file and reads the recent list, so it
// relies on this fixture's base to give every test its own environment.
class TraceTest : public testsupport::IsolatedEnvTest {};

// Splits text at each CR LF pair. For example, "a\r\nb\r\n" gives {"a", "b"} and leaves pos at 6,
// equal to the size. Any text after the last pair is dropped, and the check below flags it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // Each search starts at pos, and pos then moves past the two-byte terminator, so pairs are never
  // counted twice.
  for (size_t eol; (eol = text.find("\r\n", pos)) != std::string::npos; pos = eol + 2)
    lines.push_back(text.substr(pos, eol - pos));
  EXPECT_EQ(pos, text.size()) << "every line ends with CR LF";
  return lines;
}

TEST_F(TraceTest, LinesCarryPrefixAndFlattenLineBreaks) {
  // The embedded CR LF must not start a new line in the file. Only two lines are expected, and the
  // first reads "first second ", so the pair became a single space.
  WriteTrace(5, 0, "%s\n", "first\r\nsecond");
  WriteTrace(1, 0, "count %d", 3);
  std::vector<std::string> lines = Lines(ReadFile(TraceFilePath()));
  ASSERT_EQ(lines.size(), 2u);
  // Group by group: the level as two digits in parentheses, the thread as at least four hex digits
  // in parentheses, then the date and a time with hundredths. Group 1 captures the message after
  // them.
  std::regex prefix(R"(^\(05\) \([0-9a-f]{4,}\) \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d (.*)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, prefix)) << lines[0];
  EXPECT_EQ(m[1].str(), "first second ");  // "%s\n" leaves a space before the line end
  // A level below 10 is zero-padded, as in "(01) ".
  EXPECT_NE(lines[1].find("(01) "), std::string::npos);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 7), "count 3");
}

TEST_F(TraceTest, TagPacksLevelAndThread) {
  // The level is read back from the top four bits of the 32-bit tag, and the thread id is compared
  // on the low 28 bits only.
  uint32_t tag = MakeTraceTag(10);
  EXPECT_EQ(tag >> 28, 10u);
  EXPECT_EQ(tag & 0x0fffffffu, platform::ThreadId() & 0x0fffffffu);
  // The prefix is built from the tag alone, so it carries the level packed into it.
  EXPECT_EQ(MakeTracePrefix(tag).substr(0, 5), "(10) ");
}

TEST_F(TraceTest, RecentListKeepsTheLastFour) {
  // Five writes into a list of four: m1 falls out, and the rest stay oldest first.
  for (int i = 1; i <= 5; ++i) WriteTrace(10, 0, "m%d", i);
  EXPECT_EQ(RecentTraceMessages(), (std::vector<std::string> {"m2", "m3", "m4", "m5"}));
}

TEST_F(TraceTest, SizeHintLimitsTheMessage) {
  std::string big(100, 'x');
  // Room for sizeHint + 1 + strlen(format) - 1 characters.
  WriteTrace(10, 10, "%s", big.c_str());
  // Worked through: sizeHint 10 plus 1 plus strlen("%s") 2 minus 1 gives 12, so only 12 of the 100
  // 'x' characters survive.
  EXPECT_EQ(RecentTraceMessages().back(), std::string(10 + 2, 'x'));
}

TEST_F(TraceTest, OpenWindowReceivesOwnedBuffers) {
  std::vector<std::pair<uint32_t, std::string>> got;
  // The handler runs inside window.Drain(). The tag arrives in w and an owned CKorvelBuffer in l,
  // and each delivered buffer must be deleted here.
  MessageQueue window([&](unsigned msg, MsgParam w, MsgParam l) -> MsgParam {
    EXPECT_EQ(msg, kMsgTraceText);
    auto* buffer = reinterpret_cast<CKorvelBuffer*>(l);
    got.emplace_back(static_cast<uint32_t>(w), buffer->Data());
    delete buffer;
    return 0;
  });
  // "before" is written with no window set and "after" after it is cleared. The worker's line is
  // the only one expected to be delivered.
  WriteTrace(10, 0, "before");
  SetTraceWindow(&window);
  std::thread worker([] { WriteTrace(5, 0, "%s\n", "from worker"); });
  worker.join();
  SetTraceWindow(nullptr);
  WriteTrace(10, 0, "after");
  window.Drain();
  ASSERT_EQ(got.size(), 1u);
  // The window gets the raw formatted text with its "\n" kept, unlike the flattened file line.
  EXPECT_EQ(got[0].first >> 28, 5u);
  EXPECT_EQ(got[0].second, "from worker\n");
}

TEST_F(TraceTest, ClosedWindowFreesUndeliveredBuffers) {
  // This handler never deletes, and Drain is never called, so the queued buffer is left for Close
  // to free.
  MessageQueue window([](unsigned, MsgParam, MsgParam) -> MsgParam { return 0; });
  SetTraceWindow(&window);
  WriteTrace(10, 0, "queued");
  window.Close();  // the buffer is freed by the queue (the leak checker watches)
  WriteTrace(10, 0, "refused");  // Post fails; WriteTrace frees its copy
  SetTraceWindow(nullptr);
}

TEST_F(TraceTest, SizeLimits) {
  std::string path = TraceFilePath();
  // A 6 MiB file is removed at startup, while a 4 MiB file is left byte for byte.
  WriteFile(path, std::string(6 << 20, 'a'));
  TrimTraceFileAtStartup();
  EXPECT_FALSE(FileExists(path));

  WriteFile(path, std::string(4 << 20, 'a'));
  TrimTraceFileAtStartup();
  EXPECT_EQ(FileSize(path), 4 << 20);

  // A file just past kTraceWriteLimit is restarted by the next write. Afterwards it holds little
  // more than the one new line, hence under 200 bytes.
  WriteFile(path, std::string(kTraceWriteLimit + 1, 'a'));
  WriteTrace(10, 0, "fresh");
  EXPECT_LT(FileSize(path), 200);
}

TEST_F(TraceTest, ConcurrentWritersNeverInterleave) {
  // There are 800 lines of 300 same-letter characters each. The regex demands one unbroken run of
  // a single letter per line, so bytes mixed from two writers, or a lost line, fail the checks.
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      std::string payload(300, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) WriteTrace(10, 0, "%s|%d", payload.c_str(), i);
    });
  for (auto& th : threads) th.join();
  std::vector<std::string> lines = Lines(ReadFile(TraceFilePath()));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::regex whole(R"(^\(10\) .* (a{300}|b{300}|c{300}|d{300})\|\d+$)");
  for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

// Another copy stopped while it held the file's lock: lines still arrive,
// after one short wait rather than one per line.
TEST_F(TraceTest, ALockNeverReleasedByAnotherCopyCostsOneShortWait) {
  // The first line is written so the trace file exists before the other lock is taken on it.
  WriteTrace(10, 0, "before");
  // A Try-mode lock held by this test plays the part of another copy that never releases the lock.
  platform::FileLock other(TraceFilePath(), platform::FileLock::Mode::Try);
  ASSERT_TRUE(other.IsLocked());
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) WriteTrace(10, 0, "held %d", i);
  // Twenty full waits would take 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  other.Unlock();
  WriteTrace(10, 0, "after");
  std::vector<std::string> lines = Lines(ReadFile(TraceFilePath()));
  // 22 lines means "before", all twenty "held" lines in order, and "after". No line is dropped
  // while the lock is held elsewhere.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_NE(lines[20].find("held 19"), std::string::npos);
  EXPECT_NE(lines[21].find("after"), std::string::npos);
}

TEST_F(TraceTest, UnwritableTraceFileIsSilent) {
  // A folder in place of the file: opening it for writing fails.
  ::mkdir(TraceFilePath().c_str(), 0700);
  // Writing to the file fails with no error raised, yet the message still reaches the recent list.
  WriteTrace(1, 0, "goes nowhere");
  EXPECT_EQ(RecentTraceMessages().back(), "goes nowhere");
}

}  // namespace

// The transport against a real HTTP server on loopback: request form, the
// attempt loop, answers that cannot be read, progress, cancellation, downloads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/Files.h"
#include "app/MessageQueue.h"
#include "app/Settings.h"
#include "tests/server/ServerFixture.h"

using namespace testsupport;

namespace {

class TransportTest : public ServerTest {};

// n bytes of 'x' with a letter every 97 positions, so a shifted or truncated copy does not compare
// equal. Position 0 holds 'a', 97 holds 't' (97 % 26 = 19) and 194 holds 'm'.
std::string BigText(size_t n) {
  std::string s(n, 'x');
  for (size_t i = 0; i < n; i += 97) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(TransportTest, RequestWithoutFieldsIsAnEmptyPostAndRetryIsNotHonoured) {
  server.SetHandler([](const ReceivedRequest&) { return Reply::Xml("<result>retry</result>"); });
  // GetUrlToString sends a POST even without fields and takes a retry answer as its value rather
  // than asking again.
  CommandResult r = connection->GetUrlToString("http://" + server.Host() + "/page.php");
  ASSERT_EQ(server.Count(), 1u);
  ReceivedRequest req = server.Last();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/page.php");
  EXPECT_EQ(req.bodySize, 0u);
  EXPECT_EQ(req.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(req.Header("Pragma"), "no-cache");
  EXPECT_FALSE(req.HasHeader("Expect"));
  EXPECT_EQ(req.Header("User-Agent"), "zorvo pruvodce, version 1.59.52.267, build 267");
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.value, "<result>retry</result>");
}

// One row per kind of answer: the server's reply, how many requests the client must make, and a
// text the error must contain.
struct AttemptCase {
  const char* name;
  Reply reply;
  size_t attempts;
  const char* errorContains;  // expected in errorText
};

TEST_F(TransportTest, AttemptsPerKindOfAnswer) {
  // A retry in text/xml is asked five times, a 500 three times and a 404 once. The same retry text
  // in application/xml or under a bare "text/" type is not repeated; in the last case the body is
  // not read, so only the status appears in the error.
  const std::vector<AttemptCase> cases = {
      {"retry keeps being asked", Reply::Xml("<result>retry</result>"), 5, "<result>retry</result>"},
      {"server error", {500, "text/html", "<result>ERR</result><value>broken</value>"}, 3, "broken"},
      {"not found", {404, "text/html", "<html>missing</html>"}, 1, "<html>missing</html>"},
      {"retry in application/xml", {200, "application/xml", "<result>retry</result>"}, 1, "<result>retry</result>"},
      {"bare text/ type", {200, "text/", "<result>retry</result>"}, 1, "HTTP status 200"},
  };
  for (const AttemptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing before each case makes Count() hold only that case's attempts.
    server.Clear();
    server.SetHandler([&](const ReceivedRequest&) { return c.reply; });
    CommandResult r = connection->GetSetting("jana", "digest");
    EXPECT_EQ(server.Count(), c.attempts);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_NE(r.errorText.find(c.errorContains), std::string::npos) << r.errorText;
  }
}

TEST_F(TransportTest, RetryStopsWhenTheServerAnswers) {
  int calls = 0;
  server.SetHandler([&](const ReceivedRequest&) {
    // Retry twice, then OK on the third call, so the client stops at three requests, well within
    // the five a persistent retry gets.
    return ++calls < 3 ? Reply::Xml("<result>retry</result>") : Reply::Ok("done");
  });
  CommandResult r = connection->GetSetting("jana", "digest");
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.value, "done");
  EXPECT_EQ(server.Count(), 3u);
}

TEST_F(TransportTest, AnswerWithoutContentTypeIsTriedThreeTimes) {
  // Content-Length 19 matches the body exactly, so only the missing Content-Type makes the answer
  // unreadable, and it is tried three times.
  RawAnswerServer bare("HTTP/1.1 200 OK\r\nContent-Length: 19\r\n\r\n<result>OK</result>");
  SetUploadHost(bare.Host());
  CommandResult r = connection->GetSetting("jana", "digest");
  EXPECT_EQ(bare.Connections(), 3);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.errorText, "GetSetting: the server's answer could not be read (HTTP status 200, no content type)");
}

TEST_F(TransportTest, ApplicationXmlBodyIsReadButOtherTypesAreNot) {
  server.SetHandler([](const ReceivedRequest&) {
    return Reply {200, "application/xml", "<result>OK</result><value>v</value>"};
  });
  // application/xml is read like text/xml, while application/json fails with its type named in the
  // error.
  EXPECT_EQ(connection->GetSetting("u", "p").value, "v");
  server.SetHandler([](const ReceivedRequest&) {
    return Reply {200, "application/json", "<result>OK</result><value>v</value>"};
  });
  CommandResult r = connection->GetSetting("u", "p");
  EXPECT_FALSE(r.Succeeded());
  EXPECT_NE(r.errorText.find("application/json"), std::string::npos) << r.errorText;
}

TEST_F(TransportTest, FieldsAreUrlEncodedInOrderAndEndWithEof) {
  // The value holds a space, '&', '=', '/', two non-ASCII bytes, '%', '+' and a newline, each of
  // which must survive encoding and the server's decoding unchanged.
  const std::string odd = "a b&c=d/\xC5\xBE%+\n";
  connection->SetSetting("jana", "digest", odd);
  ReceivedRequest req = server.Last();
  EXPECT_EQ(req.contentType, "application/x-www-form-urlencoded");
  ASSERT_EQ(req.FieldNames(), (std::vector<std::string> {"userName", "userPass", "setting", "eof"}));
  EXPECT_EQ(req.Field("setting"), odd);
  EXPECT_EQ(req.Field("eof"), "1");
}

TEST_F(TransportTest, TraceMasksPasswordsAndShowsTheAnswer) {
  server.SetHandler([](const ReceivedRequest&) { return Reply::Ok("<login>jana</login>"); });
  // Covers the digest at login, a plain password at user creation and a new password in user
  // details. The trace shows userPass as eight stars, and none of the three secrets may appear
  // anywhere in it.
  connection->GetLogin("jana@example.org", "5ecretDigest");
  connection->CreateUser("jana", "jana@example.org", "pl4inPassword", 1);
  connection->SetUserDetails("jana", "5ecretDigest", 3, "", "", "", 1, "n3wPassword", 1, "", 0);
  std::string trace = Trace();
  EXPECT_NE(trace.find("(S) GetLogin:  email=jana@example.org, userPass=********, version=267, http://" +
                       server.Host() + "/client14/login.php"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("(R) GetLogin: <result>OK</result><value><login>jana</login></value>"), std::string::npos);
  for (const char* secret : {"5ecretDigest", "pl4inPassword", "n3wPassword"})
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}

// Collects the positions of kMsgProgress messages in arrival order; onPosition runs for each one,
// so a test can act on a position as the cancellation test does.
class ProgressRecorder {
 public:
  explicit ProgressRecorder(std::function<void(int)> onPosition = {})
      : queue_([this, onPosition](unsigned msg, MsgParam w, MsgParam) {
          if (msg == kMsgProgress) {
            positions.push_back(static_cast<int>(w));
            if (onPosition) onPosition(static_cast<int>(w));
          }
          return MsgParam {0};
        }) {}
  MessageTarget* Target() { return &queue_; }
  std::vector<int> positions;

 private:
  MessageQueue queue_;
};

TEST_F(TransportTest, UploadSendsTheFilePartAndReportsProgressWithinTheRange) {
  std::string path = home / "photo.jpg";
  std::string content = BigText(3 << 20);
  // A zero byte at offset 5 checks that the content is not cut at the first NUL.
  content[5] = '\0';  // binary content travels unchanged
  WriteFile(path, content);
  ProgressRecorder recorder;
  connection->SetNotifyWindow(recorder.Target());
  // Progress is mapped into 10..60: every position must lie within it, rise strictly and end
  // exactly at 60.
  connection->SetProgressRange(10.0, 60.0);
  std::atomic<bool> cancel {false};
  server.SetHandler([](const ReceivedRequest&) { return Reply::Ok("<fileSize>3145728</fileSize>"); });

  CommandResult r = connection->UploadFile("jana", "digest", "album-dir", 812, "<item/>", path, &cancel);
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  ReceivedRequest req = server.Last();
  EXPECT_EQ(req.path, "/client14/upload.php");
  // The file travels as the part "soubor", sixth of seven fields, hence fields[5].
  EXPECT_EQ(req.FieldNames(), (std::vector<std::string> {"userName", "userPass", "directory", "albumID", "setting",
                                                          "soubor", "eof"}));
  EXPECT_TRUE(req.fields[5].isFile);
  EXPECT_EQ(req.fields[5].fileName, "photo.jpg");
  EXPECT_TRUE(req.fields[5].value == content);
  EXPECT_EQ(req.Field("albumID"), "812");
  ASSERT_FALSE(recorder.positions.empty());
  for (size_t i = 0; i < recorder.positions.size(); ++i) {
    EXPECT_GE(recorder.positions[i], 10);
    EXPECT_LE(recorder.positions[i], 60);
    if (i > 0) {
      EXPECT_GT(recorder.positions[i], recorder.positions[i - 1]);
    }
  }
  EXPECT_EQ(recorder.positions.back(), 60);
}

// With no notify window no messages go out, but the connection's own Progress() still passes 99 by
// the end.
TEST_F(TransportTest, NoProgressIsSentWithoutAWindow) {
  std::string path = home / "clip.bin";
  WriteFile(path, BigText(1 << 20));
  std::atomic<bool> cancel {false};
  CommandResult r = connection->UploadFile("jana", "digest", "d", 1, "", path, &cancel);
  EXPECT_TRUE(r.Succeeded()) << r.errorText;
  EXPECT_GT(connection->Progress(), 99.0);
}

TEST_F(TransportTest, CancellingAnUploadEndsItWithCancelledByUser) {
  std::string path = home / "big.bin";
  WriteFile(path, BigText(16 << 20));
  std::atomic<bool> cancel {false};
  // Cancels once progress reaches 5; the 16 MB file keeps the transfer running until then.
  ProgressRecorder recorder([&](int position) {
    if (position >= 5) cancel = true;
  });
  connection->SetNotifyWindow(recorder.Target());
  CommandResult r = connection->UploadFile("jana", "digest", "d", 1, "", path, &cancel);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.errorText, "cancelled by user");
  // Cancellation leaves errorCode empty, unlike the HTTP failures below.
  EXPECT_TRUE(r.errorCode.empty());
  // The recording server counts a POST only after its whole body arrives, so a cancelled upload
  // leaves Count at 0.
  EXPECT_EQ(server.Count(), 0u);  // the upload never completed
  std::string trace = Trace();
  EXPECT_NE(trace.find("(05) "), std::string::npos);
  size_t line = trace.find("(R) cancelled by user");
  ASSERT_NE(line, std::string::npos);
  // The last "(05) " before the cancel text must start right after the last newline before it, so
  // both stand on the same trace line.
  EXPECT_EQ(trace.rfind("(05) ", line), trace.rfind("\n", line) + 1);
}

// At its end the program gives up the requests under way: a service that
// never answers cannot keep a thread, and the program waiting for it, alive.
TEST_F(TransportTest, RequestsUnderWayAreGivenUpWhenTheProgramEnds) {
  std::atomic<bool> release {false};
  std::atomic<int> arrived {0};
  server.SetHandler([&](const ReceivedRequest&) {
    ++arrived;
    // Holds the request for up to 3000 × 10 ms, about 30 s, so only CancelRunningRequests can end
    // the call in time.
    for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Reply::Ok("late");
  });
  CommandResult hung;
  std::thread worker([&] { hung = connection->GetSetting("jana", "digest"); });
  // Cancels only once the request has reached the server, so the cancel hits a request under way.
  for (int i = 0; i < 3000 && arrived == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  manager->CancelRunningRequests();
  worker.join();
  // The server is released only after the join, so the client's result came from the cancel and
  // not from the late answer.
  release = true;
  EXPECT_FALSE(hung.Succeeded());
  EXPECT_NE(hung.errorText.find("given up as the program ends"), std::string::npos) << hung.errorText;
  EXPECT_EQ(arrived.load(), 1);  // and not tried again
  // Requests that start afterwards run as usual.
  EXPECT_TRUE(connection->GetSetting("jana", "digest").Succeeded());
}

TEST_F(TransportTest, MissingUploadFileIsNamedInTheError) {
  std::atomic<bool> cancel {false};
  // A missing file fails before any request is sent, and the error names the path.
  CommandResult r = connection->UploadFile("jana", "digest", "d", 1, "", home / "gone.jpg", &cancel);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_NE(r.errorText.find("UploadFile: cannot read the file " + home / "gone.jpg"), std::string::npos)
      << r.errorText;
  EXPECT_EQ(server.Count(), 0u);
}

TEST_F(TransportTest, HugeAnswerFailsWithAClearText) {
  // The body alone is kMaxBodyBytes long, so with the tags around it the answer exceeds the limit,
  // which the error states as 32 MB.
  std::string huge = "<result>OK</result><value>" + BigText(CHttpCurl::kMaxBodyBytes) + "</value>";
  server.SetHandler([&](const ReceivedRequest&) { return Reply::Xml(huge); });
  CommandResult r = connection->GetSetting("jana", "digest");
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.errorText, "GetSetting: the server's answer is larger than 32 MB");
}

TEST_F(TransportTest, AnswerCutShortIsATransportFailureAfterThreeAttempts) {
  // Announces 1000 bytes but sends a few and closes. This is a transport failure, tried three
  // times, with the command name followed by the transport's text.
  RawAnswerServer cut("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000\r\n\r\n<result>OK</res");
  SetUploadHost(cut.Host());
  CommandResult r = connection->GetSetting("jana", "digest");
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.errorText.rfind("GetSetting: ", 0), 0u) << r.errorText;
  EXPECT_GT(r.errorText.size(), std::string("GetSetting: ").size());
  EXPECT_EQ(cut.Connections(), 3);
}

TEST_F(TransportTest, NothingListeningGivesTheTransportText) {
  // Nothing listens there, so the connect fails and the trace gets a "(01) " entry.
  SetUploadHost("127.0.0.1:" + std::to_string(FreePort()));
  CommandResult r = connection->GetSetting("jana", "digest");
  EXPECT_FALSE(r.Succeeded());
  EXPECT_NE(r.errorText.find("GetSetting: "), std::string::npos);
  EXPECT_NE(Trace().find("(01) "), std::string::npos);
}

TEST_F(TransportTest, GetUrlToStringReportsHttpErrors) {
  // A 503 is tried three times in all and reported as both the text and the errorCode.
  server.SetHandler([](const ReceivedRequest&) { return Reply {503, "text/html", "busy"}; });
  CommandResult r = connection->GetUrlToString("http://" + server.Host() + "/x");
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.errorText, "HTTP error 503");
  EXPECT_EQ(r.errorCode, "503");
  EXPECT_EQ(server.Count(), 3u);
}

// Four threads each create their own connection from the shared manager and send 10 commands, so
// all 40 must succeed and arrive.
TEST_F(TransportTest, ConnectionsOnSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> succeeded {0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      ConnectionPtr own = manager->CreateConnection();
      for (int i = 0; i < 10; ++i)
        succeeded += own->SetSetting("user" + std::to_string(t), "digest", std::to_string(i)).Succeeded();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(succeeded.load(), 40);
  EXPECT_EQ(server.Count(), 40u);
}

class DownloadTest : public ServerTest {
 protected:
  // Downloads use a full URL to the recording server, independent of the host settings.
  std::string Url() { return "http://" + server.Host() + "/files/a.bin"; }
};

TEST_F(DownloadTest, BinaryBodyLandsInTheFile) {
  std::string bytes("\x00\x01\xff\xd8 jpeg \x00 tail", 15);
  server.SetHandler([&](const ReceivedRequest&) { return Reply {200, "image/jpeg", bytes}; });
  std::string path = home / "a.bin";
  // The last argument is the expected content type; the 15-byte body with zero bytes must land in
  // the file byte for byte.
  CommandResult r = connection->DownloadFile(Url(), path, nullptr, "image/jpeg");
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(DownloadTest, RetriedDownloadKeepsOnlyTheLastAnswer) {
  int calls = 0;
  server.SetHandler([&](const ReceivedRequest&) {
    // The first answer is a 500 whose body is longer than the good one, so the retry must replace
    // the file's contents rather than overlay them.
    return ++calls == 1 ? Reply {500, "text/html", "an error page that is longer than the file"}
                        : Reply {200, "application/octet-stream", "good"};
  });
  std::string path = home / "a.bin";
  CommandResult r = connection->DownloadFile(Url(), path, nullptr, "");
  ASSERT_TRUE(r.Succeeded()) << r.errorText;
  EXPECT_EQ(ReadFile(path), "good");
}

TEST_F(DownloadTest, RejectedDownloadsDeleteTheFile) {
  struct Case {
    const char* name;
    Reply reply;
    const char* expectedType;
    const char* errorText;
    const char* errorCode;
  };
  const std::vector<Case> cases = {
      {"status 404", {404, "text/html", "missing"}, "", "HTTP error", "404"},
      {"wrong type", {200, "text/html", "<html/>"}, "image/jpeg", nullptr, "49"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetHandler([&](const ReceivedRequest&) { return c.reply; });
    std::string path = home / "a.bin";
    CommandResult r = connection->DownloadFile(Url(), path, nullptr, c.expectedType);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.errorCode, c.errorCode);
    if (c.errorText != nullptr) EXPECT_EQ(r.errorText, c.errorText);
    else EXPECT_NE(r.errorText.find("text/html"), std::string::npos) << r.errorText;
    EXPECT_FALSE(FileExists(path));
  }
}

TEST_F(DownloadTest, FileThatCannotBeWrittenFails) {
  server.SetHandler([](const ReceivedRequest&) { return Reply {200, "image/jpeg", BigText(200000)}; });
  // A missing folder fails when the file is created, while /dev/full fails on writing.
  CommandResult missingFolder = connection->DownloadFile(Url(), home / "no/such/folder/a.bin", nullptr, "");
  EXPECT_FALSE(missingFolder.Succeeded());
  EXPECT_NE(missingFolder.errorText.find("DownloadFile: cannot create the file"), std::string::npos)
      << missingFolder.errorText;

  // The device accepts the open but no byte.
  CommandResult full = connection->DownloadFile(Url(), "/dev/full", nullptr, "");
  EXPECT_FALSE(full.Succeeded());
  EXPECT_NE(full.errorText.find("DownloadFile: cannot write the file /dev/full"), std::string::npos)
      << full.errorText;

  server.SetHandler([](const ReceivedRequest&) { return Reply {200, "image/jpeg", "tiny"}; });
  CommandResult small = connection->DownloadFile(Url(), "/dev/full", nullptr, "");
  // A 4-byte body can sit in a write buffer, so the failure has to surface when the file is
  // flushed.
  EXPECT_FALSE(small.Succeeded()) << "a body that fits the write buffer fails when it is flushed";
}

TEST_F(DownloadTest, CheckedDownloadStopsAtTheExpectedSize) {
  server.SetHandler([](const ReceivedRequest&) { return Reply {200, "application/octet-stream", "12345"}; });
  std::string path = home / "a.bin";
  // Expected size 0 succeeds without any request, and 5 matches the 5-byte body. Size 6 does not
  // match, and that mismatch is retried until three requests have been made before failing.
  EXPECT_TRUE(connection->DownloadFileChecked(Url(), path, 0, nullptr).Succeeded());
  EXPECT_EQ(server.Count(), 0u);

  EXPECT_TRUE(connection->DownloadFileChecked(Url(), path, 5, nullptr).Succeeded());
  EXPECT_EQ(server.Count(), 1u);

  server.Clear();
  CommandResult wrong = connection->DownloadFileChecked(Url(), path, 6, nullptr);
  EXPECT_FALSE(wrong.Succeeded());
  EXPECT_EQ(server.Count(), 3u);
  EXPECT_FALSE(wrong.errorText.empty());
}

}  // namespace

// The Qt message target: posted and sent messages from worker threads are
// handled on the interface thread; a closed target refuses and releases.
#include <QThread>
#include <atomic>
#include <thread>

#include "app/KorvelBuffer.h"
#include "app/KorvelThread.h"
#include "tests/ui/UiTestEnv.h"
#include "ui/QtMessageTarget.h"

namespace {

struct Received {
  unsigned msg;
  MsgParam w;
  bool onInterfaceThread;
};

class MessageTargetTest : public ::testing::Test {
 protected:
  MessageTargetTest()
      : target(&receiver, [this](unsigned msg, MsgParam w, MsgParam) {
          received.push_back({msg, w, QThread::currentThread() == qApp->thread()});
          return w * 2;
        }) {}
  QObject receiver;
  std::vector<Received> received;
  QtMessageTarget target;
};

TEST_F(MessageTargetTest, PostedMessagesArriveInOrderOnTheInterfaceThread) {
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(target.Post(kMsgProgress, i, 0));
  });
  worker.join();
  EXPECT_TRUE(received.empty());  // nothing runs before the interface thread gets to it
  ASSERT_TRUE(uitest::WaitFor([&] { return received.size() == 3; }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(received[i].w, i + 1);
    EXPECT_TRUE(received[i].onInterfaceThread);
  }
}

TEST_F(MessageTargetTest, SendWaitsForTheAnswerAndRunsAtOnceOnItsOwnThread) {
  EXPECT_EQ(target.Send(kMsgProgress, 21, 0), 42);
  ASSERT_EQ(received.size(), 1u);

  std::atomic<MsgParam> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = target.Send(kMsgBytesTransferred, 5, 0);
    done = true;
  });
  ASSERT_TRUE(uitest::WaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), 10);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[1].onInterfaceThread);
}

TEST_F(MessageTargetTest, OwnerWaitingForAWorkerStillServesItsSendMessages) {
  // The worker sends while the owner waits in Stop(): the wait pumps messages.
  MsgParam answer = 0;
  CKorvelThread worker(
      [&](void*) -> unsigned {
        answer = target.Send(kMsgPercentAndTime, 7, 0);
        return 0;
      },
      "SendingWorker");
  worker.Start(nullptr);
  EXPECT_TRUE(worker.Wait(5));
  EXPECT_EQ(answer, 14);
}

TEST_F(MessageTargetTest, ClosedTargetRefusesAndReleasesBlockedSenders) {
  std::atomic<bool> started{false};
  std::atomic<MsgParam> answer{-1};
  std::thread worker([&] {
    started = true;
    answer = target.Send(kMsgProgress, 1, 0);
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  target.Close();  // the sender is waiting; closing lets it go with 0
  worker.join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_FALSE(target.IsAlive());
  EXPECT_FALSE(target.Post(kMsgProgress, 1, 0));
  EXPECT_EQ(target.Send(kMsgProgress, 1, 0), 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(received.empty());
}

TEST_F(MessageTargetTest, TraceBuffersOfMessagesNeverHandledAreFreed) {
  auto* buffer = new CKorvelBuffer(16);
  ASSERT_TRUE(target.Post(kMsgTraceText, 0, reinterpret_cast<MsgParam>(buffer)));
  target.Close();
  // The queued call runs, sees the closed target and frees the buffer; the
  // leak checker fails the test otherwise.
  QCoreApplication::processEvents();
  EXPECT_TRUE(received.empty());
}

TEST(MessageTargetReceiver, MessagesForADestroyedReceiverAreDroppedAndFreed) {
  auto receiver = std::make_unique<QObject>();
  int handled = 0;
  auto target = std::make_unique<QtMessageTarget>(receiver.get(), [&](unsigned, MsgParam, MsgParam) {
    ++handled;
    return MsgParam{0};
  });
  ASSERT_TRUE(target->Post(kMsgTraceText, 0, reinterpret_cast<MsgParam>(new CKorvelBuffer(8))));
  target.reset();
  receiver.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(handled, 0);
}

}  // namespace

// Worker threads, scoped locks and thread-crossing buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/AutoLock.h"
#include "app/KorvelBuffer.h"
#include "app/KorvelThread.h"
#include "app/MessageQueue.h"

namespace {

using namespace std::chrono_literals;

// A worker that loops until asked to stop, counting its runs.
class LoopWorker : public CKorvelThread {
 public:
  LoopWorker()
      : CKorvelThread([this](void*) {
          SetRunning();
          ++runs;
          while (KeepRunning()) std::this_thread::sleep_for(5ms);
          ClearRunning();
          return 0u;
        }, "Loop") {}
  std::atomic<int> runs {0};
};

TEST(KorvelThread, StopOnIdleWorkerReturnsAtOnce) {
  LoopWorker worker;
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_TRUE(worker.Stop(10));
  EXPECT_TRUE(worker.KeepRunning());
}

TEST(KorvelThread, StartStopAndRestart) {
  LoopWorker worker;
  worker.Start(nullptr);
  EXPECT_TRUE(worker.IsRunning());
  worker.Start(nullptr);  // already running: nothing happens
  worker.Start(nullptr, true);  // stops the first run, starts another
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_TRUE(worker.Stop(10));
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(worker.runs, 2);
  EXPECT_TRUE(worker.KeepRunning()) << "the stop request ends with Stop";
}

// A run that clears its flag and then takes a while to return must not clear
// the flag of the run started right after it.
TEST(KorvelThread, RestartAfterClearRunningKeepsTheNewRunAlive) {
  std::atomic<int> runs {0};
  std::atomic<bool> release {false};
  CKorvelThread* self = nullptr;
  CKorvelThread worker([&](void*) {
    int run = ++runs;
    self->SetRunning();
    if (run == 1) {
      self->ClearRunning();
      std::this_thread::sleep_for(100ms);  // still finishing
    } else {
      while (!release) std::this_thread::sleep_for(5ms);
      self->ClearRunning();
    }
    return 0u;
  }, "Restart");
  self = &worker;
  worker.Start(nullptr);
  while (worker.IsRunning() || runs == 0) std::this_thread::sleep_for(1ms);
  worker.Start(nullptr);
  EXPECT_TRUE(worker.IsRunning());
  release = true;
  EXPECT_TRUE(worker.Wait(5));
  EXPECT_EQ(runs, 2);
}

TEST(KorvelThread, WorkerIgnoringStopIsAbandoned) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  {
    CKorvelThread stubborn([release](void*) {
      while (!*release) std::this_thread::sleep_for(5ms);
      return 0u;
    }, "Stubborn");
    stubborn.Start(nullptr);
    EXPECT_FALSE(stubborn.Stop(0));
    EXPECT_TRUE(stubborn.IsRunning()) << "an abandoned worker never cleared its flag";
    stubborn.Start(nullptr);  // does nothing while it counts as running
  }
  *release = true;  // let the abandoned thread end before the process does
  std::this_thread::sleep_for(20ms);
}

TEST(KorvelThread, WaitReturnsWhenTheWorkerEnds) {
  CKorvelThread shortJob([](void*) {
    std::this_thread::sleep_for(100ms);
    return 0u;
  }, "Short");
  shortJob.Start(nullptr);
  EXPECT_TRUE(shortJob.Wait(20));
  EXPECT_FALSE(shortJob.IsRunning());
}

TEST(KorvelThread, WaitGivesUpWithoutStopping) {
  LoopWorker worker;
  worker.Start(nullptr);
  EXPECT_FALSE(worker.Wait(0));
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_TRUE(worker.Stop(10));
}

// A worker that sends a message to its owner's queue before it can end: Stop
// must pump the owner's messages or the two would wait for each other.
TEST(KorvelThread, StopPumpsTheOwnersMessages) {
  int handled = 0;
  MessageQueue owner([&](unsigned, MsgParam w, MsgParam) -> MsgParam {
    ++handled;
    return w * 2;
  });
  SetPumpMessagesHook([&] { owner.Drain(); });
  std::atomic<MsgParam> answer {0};
  CKorvelThread sender([&](void*) {
    answer = owner.Send(kMsgProgress, 21, 0);
    return 0u;
  }, "Sender");
  sender.Start(nullptr);
  EXPECT_TRUE(sender.Stop(5));
  SetPumpMessagesHook(nullptr);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(answer, 42);
}

// Closing the queue while a sent message is being handled: the sender still
// gets the handler's answer (and the answer lands in a live frame).
TEST(MessageQueue, CloseDuringHandlingStillAnswersTheSender) {
  MessageQueue* self = nullptr;
  MessageQueue owner([&](unsigned, MsgParam w, MsgParam) -> MsgParam {
    self->Close();
    std::this_thread::sleep_for(50ms);  // a released sender would have left by now
    return w + 1;
  });
  self = &owner;
  std::atomic<MsgParam> answer {-1};
  std::thread sender([&] { answer = owner.Send(kMsgProgress, 41, 0); });
  while (owner.DrainWaiting(10) == 0) {
  }
  sender.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(owner.Send(kMsgProgress, 1, 0), 2) << "the owner's own Send is handled at once";
  std::thread late([&] { answer = owner.Send(kMsgProgress, 1, 0); });
  late.join();
  EXPECT_EQ(answer, 0) << "a closed queue refuses other threads";
}

TEST(KorvelThread, StopFlagAddressFollowsStop) {
  std::atomic<bool> sawStop {false};
  CKorvelThread* self = nullptr;
  CKorvelThread poller([&](void*) {
    const std::atomic<bool>* flag = self->StopFlagAddress();
    while (!*flag) std::this_thread::sleep_for(5ms);
    sawStop = true;
    return 0u;
  }, "Poller");
  self = &poller;
  poller.Start(nullptr);
  EXPECT_TRUE(poller.Stop(5));
  EXPECT_TRUE(sawStop);
}

TEST(AutoLock, TimesOutWhileAnotherThreadHoldsTheLock) {
  CKorvelLock lock;
  std::atomic<bool> held {false}, done {false};
  std::thread holder([&] {
    CAutoLock guard(lock);
    held = true;
    while (!done) std::this_thread::sleep_for(1ms);
  });
  while (!held) std::this_thread::sleep_for(1ms);
  CAutoLock attempt(lock, 20);
  EXPECT_FALSE(attempt.IsLocked());
  EXPECT_FALSE(attempt.Unlock());
  done = true;
  holder.join();

  CAutoLock outer(lock);
  CAutoLock inner(lock);  // the same thread may take it again
  EXPECT_TRUE(inner.IsLocked());
  EXPECT_TRUE(inner.Unlock());
  EXPECT_FALSE(inner.IsLocked());
}

TEST(KorvelBuffer, AlwaysEndsInTwoZeroBytes) {
  CKorvelBuffer empty(0);
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_EQ(empty.Data()[0], 0);
  EXPECT_EQ(empty.Data()[1], 0);
  CKorvelBuffer text(3);
  std::copy_n("abc", 3, text.Data());
  CKorvelBuffer copy(text);
  EXPECT_STREQ(copy.Data(), "abc");
  EXPECT_EQ(copy.Data()[4], 0);
}

}  // namespace

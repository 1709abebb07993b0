#pragma once
// A worker thread that its owner mixes in as a base. The worker polls
// KeepRunning() between steps; the owner asks it to stop and waits while its
// own message queue keeps running. A worker that does not stop within the
// time limit is abandoned (a thread cannot be killed safely), and Stop
// reports false.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/AutoLock.h"

class CKorvelThread {
 public:
  using Procedure = std::function<unsigned(void* param)>;

  // priority: 0 normal, -1 below normal.
  CKorvelThread(Procedure procedure, const char* name, int priority = 0);
  virtual ~CKorvelThread();
  CKorvelThread(const CKorvelThread&) = delete;
  CKorvelThread& operator=(const CKorvelThread&) = delete;

  // Starts the procedure on a new thread unless it already runs; with
  // stopFirst, a running worker is stopped first (Stop(10)).
  void Start(void* param, bool stopFirst = false);
  // Asks the worker to end and waits up to (2 * timeoutSeconds + 1) * 500 ms.
  bool Stop(int timeoutSeconds);
  // Waits like Stop without asking the worker to end.
  bool Wait(int timeoutSeconds);

  bool IsRunning() const { return state_->running.load(); }
  bool KeepRunning() const { return !state_->stopping.load(); }
  // For long operations that poll the flag themselves: nonzero means stop.
  const std::atomic<bool>* StopFlagAddress() const { return &state_->stopping; }
  void SetRunning();
  void ClearRunning();
  CKorvelLock& GetLock() { return lock_; }
  const char* Name() const { return name_; }

 private:
  // Shared with the thread, so an abandoned worker that finishes late still
  // writes to live memory.
  struct State {
    std::atomic<bool> running {false};
    std::atomic<bool> stopping {false};
    std::mutex mutex;
    std::condition_variable ended;
  };

  bool WaitForEnd(int timeoutSeconds, bool abandonOnTimeout);

  Procedure procedure_;
  const char* name_;
  int priority_;
  std::shared_ptr<State> state_;
  std::thread thread_;
  CKorvelLock lock_;
};

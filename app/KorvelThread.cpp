#include "app/KorvelThread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/MessageTarget.h"
#include "platform/Process.h"

namespace {

// Windows' "below normal" is one step under normal; five nice levels is the
// usual equivalent and needs no privilege.
constexpr int kBelowNormalNice = 5;

}  // namespace

CKorvelThread::CKorvelThread(Procedure procedure, const char* name, int priority)
    : procedure_(std::move(procedure)), name_(name), priority_(priority),
      state_(std::make_shared<State>()) {}

CKorvelThread::~CKorvelThread() {
  if (!thread_.joinable()) return;
  if (state_->running.load()) {
    // The owner did not stop its worker: ask it once more and let it go.
    state_->stopping = true;
    thread_.detach();
  } else {
    thread_.join();
  }
}

void CKorvelThread::Start(void* param, bool stopFirst) {
  if (stopFirst) Stop(10);
  if (state_->running.load()) return;
  // The previous run cleared its flag but its thread may still be finishing;
  // joining first keeps that thread's last write from clearing the new run's flag.
  if (thread_.joinable()) thread_.join();
  state_->running = true;
  thread_ = std::thread([state = state_, procedure = procedure_, name = name_,
                         priority = priority_, param] {
    if (name != nullptr) {
      char shortName[16] = {};
      std::snprintf(shortName, sizeof shortName, "%s", name);
      ::pthread_setname_np(::pthread_self(), shortName);
    }
    if (priority < 0) ::setpriority(PRIO_PROCESS, platform::ThreadId(), kBelowNormalNice);
    procedure(param);
    // A procedure that returns without ClearRunning must not look alive forever.
    std::lock_guard<std::mutex> guard(state->mutex);
    state->running = false;
    state->ended.notify_all();
  });
}

void CKorvelThread::SetRunning() { state_->running = true; }

void CKorvelThread::ClearRunning() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->running = false;
  state_->ended.notify_all();
}

bool CKorvelThread::Stop(int timeoutSeconds) {
  if (!state_->running.load() || state_->stopping.load()) return true;
  state_->stopping = true;
  bool ended = WaitForEnd(timeoutSeconds, true);
  state_->stopping = false;
  return ended;
}

bool CKorvelThread::Wait(int timeoutSeconds) { return WaitForEnd(timeoutSeconds, false); }

bool CKorvelThread::WaitForEnd(int timeoutSeconds, bool abandonOnTimeout) {
  using namespace std::chrono;
  // The limit of (2 * timeoutSeconds + 1) half-second rounds; the wait ends
  // as soon as the worker does instead of at the next half second.
  const auto deadline = steady_clock::now() + milliseconds(500) * (2 * std::max(timeoutSeconds, 0) + 1);
  for (;;) {
    PumpMessages();
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      auto slice = std::min(steady_clock::now() + milliseconds(50), deadline);
      if (state_->ended.wait_until(lock, slice, [&] { return !state_->running.load(); })) break;
    }
    if (steady_clock::now() >= deadline) {
      if (abandonOnTimeout && thread_.joinable()) thread_.detach();
      return false;
    }
  }
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  return true;
}

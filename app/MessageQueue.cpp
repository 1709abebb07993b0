/*
 * Lets any thread hand numbered messages to the thread that drains them. Post only appends. Send
 * from another thread appends an item that points at its own result and done flag, then sleeps on
 * the shared condition variable until Drain writes the answer or Close releases it. One mutex
 * guards the deque, the closed flag and the count of waiting senders, and handlers run outside it.
 */
#include "app/MessageQueue.h"

#include <chrono>
#include <utility>

#include "app/KorvelBuffer.h"

namespace {

std::mutex g_pumpMutex;
std::function<void()> g_pump;

}  // namespace

void ReleaseUnhandledMessage(unsigned msg, MsgParam, MsgParam l) {
  // Only a trace text's lParam is freed; other dropped messages have nothing released here.
  if (msg == kMsgTraceText) delete reinterpret_cast<CKorvelBuffer*>(l);
}

void SendIfWindow(MessageTarget* target, unsigned msg, double value) {
  if (target != nullptr && target->IsAlive()) target->Send(msg, static_cast<MsgParam>(value), 0);
}

void PumpMessages() {
  std::function<void()> pump;
  {
    std::lock_guard<std::mutex> guard(g_pumpMutex);
    pump = g_pump;
  }
  // The hook is copied and run after the lock is dropped, so it may replace itself without
  // deadlocking.
  if (pump) pump();
}

void SetPumpMessagesHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(g_pumpMutex);
  g_pump = std::move(hook);
}

MessageQueue::MessageQueue(Handler handler)
    : handler_(std::move(handler)), owner_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() {
  Close();
  // Released senders still have to leave Send before the mutex goes away.
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return waitingSenders_ == 0; });
}

bool MessageQueue::Post(unsigned msg, MsgParam w, MsgParam l) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (closed_) return false;
  items_.push_back({msg, w, l, false, nullptr, nullptr});
  changed_.notify_all();
  return true;
}

MsgParam MessageQueue::Send(unsigned msg, MsgParam w, MsgParam l) {
  // On the owner the handler runs at once, since waiting for its own Drain would never end.
  if (std::this_thread::get_id() == owner_) return handler_ ? handler_(msg, w, l) : 0;
  MsgParam result = 0;
  bool done = false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return 0;
  items_.push_back({msg, w, l, true, &result, &done});
  changed_.notify_all();
  // Only done: a message already taken by Drain is answered even when the
  // queue closes meanwhile, and Drain writes the answer into this frame.
  ++waitingSenders_;
  changed_.wait(lock, [&] { return done; });
  --waitingSenders_;
  changed_.notify_all();
  return result;
}

bool MessageQueue::IsAlive() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return !closed_;
}

int MessageQueue::Drain() {
  int handled = 0;
  for (;;) {
    Item item;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (items_.empty()) return handled;
      item = items_.front();
      items_.pop_front();
    }
    // The handler runs unlocked, so it can Post to this queue, or Send to it from the owner
    // thread.
    MsgParam result = handler_ ? handler_(item.msg, item.w, item.l) : 0;
    ++handled;
    if (item.sent) {
      std::lock_guard<std::mutex> guard(mutex_);
      *item.result = result;
      *item.done = true;
      changed_.notify_all();
    }
  }
}

int MessageQueue::DrainWaiting(int timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A timeout of 0 checks once. Close wakes the wait early, after which Drain finds nothing.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return !items_.empty() || closed_; });
  }
  return Drain();
}

void MessageQueue::Close() {
  std::deque<Item> dropped;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    dropped.swap(items_);
    // Senders of messages that will never be handled return 0.
    for (const Item& item : dropped)
      if (item.sent) *item.done = true;
    changed_.notify_all();
  }
  // Posted payloads are freed only after the lock is released.
  for (const Item& item : dropped)
    if (!item.sent) ReleaseUnhandledMessage(item.msg, item.w, item.l);
}

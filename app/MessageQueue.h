#pragma once
// A MessageTarget whose messages are handled by whichever thread calls Drain()
// (the "owner"). Sent messages from other threads block until drained.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/MessageTarget.h"

class MessageQueue : public MessageTarget {
 public:
  using Handler = std::function<MsgParam(unsigned msg, MsgParam w, MsgParam l)>;

  // The constructing thread is the owner.
  explicit MessageQueue(Handler handler);
  ~MessageQueue() override;

  bool Post(unsigned msg, MsgParam w, MsgParam l) override;
  MsgParam Send(unsigned msg, MsgParam w, MsgParam l) override;
  bool IsAlive() const override;

  // Handles every waiting message on the calling thread; returns how many.
  int Drain();
  // Waits up to timeoutMs for a message to arrive, then drains.
  int DrainWaiting(int timeoutMs);
  // Refuses new messages and releases the senders of queued ones (their Send
  // returns 0); a message being handled still gets its answer.
  void Close();

 private:
  struct Item {
    unsigned msg;
    MsgParam w, l;
    bool sent;
    MsgParam* result;
    bool* done;
  };

  Handler handler_;
  std::thread::id owner_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  bool closed_ = false;
  int waitingSenders_ = 0;
};

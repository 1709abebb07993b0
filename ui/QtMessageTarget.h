#pragma once
// The Qt form of MessageTarget: messages are handled by a function on the
// thread of a receiver object (the interface thread for every window).
// Post queues the call; Send blocks until the receiver handled it, or handles
// it at once when called on the receiver's thread. After the owner is
// destroyed (or Close()d) both refuse, and a blocked Send returns 0.
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "app/MessageTarget.h"

class QtMessageTarget : public MessageTarget {
 public:
  using Handler = std::function<MsgParam(unsigned msg, MsgParam w, MsgParam l)>;

  QtMessageTarget(QObject* receiver, Handler handler);
  ~QtMessageTarget() override;
  QtMessageTarget(const QtMessageTarget&) = delete;
  QtMessageTarget& operator=(const QtMessageTarget&) = delete;

  bool Post(unsigned msg, MsgParam w, MsgParam l) override;
  MsgParam Send(unsigned msg, MsgParam w, MsgParam l) override;
  bool IsAlive() const override;

  // Refuses new messages, releases blocked senders and frees what queued
  // messages carry. The owner calls it before its receiver goes away.
  void Close();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool alive = true;
    Handler handler;
  };

  QPointer<QObject> receiver_;
  std::shared_ptr<State> state_;
};

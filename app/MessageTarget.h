#pragma once
// How worker threads reach windows: a receiver that handles numbered messages
// on the interface thread. The UI implements it with queued invocations;
// MessageQueue below is the implementation for code without a UI.
#include <cstdint>
#include <functional>

using MsgParam = std::intptr_t;

// Message numbers shared between threads and windows.
enum : unsigned {
  kMsgJobsFinished = 0x433,
  kMsgBytesTransferred = 0x434,
  kMsgPercentAndTime = 0x435,
  kMsgIdleProcessing = 0x436,
  kMsgAlbumChanged = 0x438,
  kMsgTraceText = 0x43b,  // lParam: a CKorvelBuffer that the receiver owns
  kMsgEditClicked = 0x43e,
  kMsgHeaderClicked = 0x43f,
  kMsgProgress = 0x440,
};

class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // Queues the message; false when the receiver is gone (the message is lost).
  virtual bool Post(unsigned msg, MsgParam w, MsgParam l) = 0;
  // Returns after the receiver handled the message on its own thread; called
  // on that thread it is handled at once. 0 when the receiver is gone.
  virtual MsgParam Send(unsigned msg, MsgParam w, MsgParam l) = 0;
  virtual bool IsAlive() const = 0;
};

// Frees what a message carries when it is dropped unhandled (a closed
// receiver): the trace text's buffer belongs to the receiver.
void ReleaseUnhandledMessage(unsigned msg, MsgParam w, MsgParam l);

// Sends value (truncated to an integer) only when the target exists and lives.
void SendIfWindow(MessageTarget* target, unsigned msg, double value);

// Runs the interface thread's pending messages while an owner waits for a
// worker. The UI installs its own pump; without one this does nothing.
void PumpMessages();
void SetPumpMessagesHook(std::function<void()> hook);

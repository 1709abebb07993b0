#include "media/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "app/Trace.h"
#include "platform/Process.h"

extern char** environ;

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string CommandLineText(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text += ' ';
    bool quote = arg.empty() || arg.find_first_of(" \t\"'") != std::string::npos;
    text += quote ? "\"" + arg + "\"" : arg;
  }
  return text;
}

ChildProcess::ChildProcess(bool killOnClose) : killOnClose_(killOnClose) {}

ChildProcess::~ChildProcess() { Close(); }

void ChildProcess::ClosePipes() {
  CloseFd(inRead_);
  CloseFd(inWrite_);
  CloseFd(outRead_);
  CloseFd(outWrite_);
}

bool ChildProcess::Start(const std::vector<std::string>& args, bool capture, const std::string& windowTitle) {
  Close();
  commandLine_ = CommandLineText(args);
  windowTitle_ = windowTitle;
  ended_ = false;
  exitCode_ = 0;
  if (args.empty() || args[0].empty()) {
    TraceText(kTraceError, "ChildProcess: no program to start");
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
      TraceText(kTraceError, "ChildProcess: pipe failed: " + platform::ErrorText());
      posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
      TraceText(kTraceError, "ChildProcess: pipe failed: " + platform::ErrorText());
      ::close(in[0]);
      ::close(in[1]);
      posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    inRead_ = in[0];
    inWrite_ = in[1];
    outRead_ = out[0];
    outWrite_ = out[1];
    ::fcntl(outRead_, F_SETFL, ::fcntl(outRead_, F_GETFL) | O_NONBLOCK);
    // dup2 clears close-on-exec on the copies, so only the child's ends
    // reach the program; the parent's ends stay private.
    posix_spawn_file_actions_adddup2(&actions, inRead_, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite_, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite_, STDERR_FILENO);
  }

  // Descriptors other parts of the program opened without close-on-exec
  // (sockets of transfers, open files) must not live on in the child: a
  // player that outlives the program would keep them open.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    WriteTrace(kTraceError, static_cast<int>(commandLine_.size()), "ChildProcess: cannot start %s: %s\n",
               commandLine_.c_str(), platform::ErrorText(rc).c_str());
    ClosePipes();
    return false;
  }
  pid_ = pid;
  // The child holds its own copies now; closing ours lets the output pipe
  // report its end when the child exits.
  CloseFd(inRead_);
  CloseFd(outWrite_);
  return true;
}

bool ChildProcess::Reap(bool block) {
  if (pid_ < 0) return false;
  if (ended_) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    return true;
  }
  return false;
}

bool ChildProcess::ExitCode(int& out) {
  if (pid_ < 0) {
    TraceText(kTraceError, "GetExitCodeProcess failed: no process");
    out = 0;
    return false;
  }
  // Whoever only polls the state still empties the output pipe: a child
  // that writes more than the pipe holds (the video tool's progress lines)
  // would otherwise stop for good.
  if (outRead_ >= 0) ReadAvailable(pending_);
  if (!Reap(false) && !ended_) {
    out = kStillActive;
    return true;
  }
  out = exitCode_;
  return true;
}

bool ChildProcess::IsRunning() {
  int code = 0;
  return ExitCode(code) && code == kStillActive;
}

std::string ChildProcess::ReadOutput(bool wait, int& exitCode) {
  std::string text = std::move(pending_);
  pending_.clear();
  exitCode = 0;
  if (pid_ < 0) {
    ExitCode(exitCode);
    return text;
  }
  for (;;) {
    // Looked at before reading: once the child has ended, everything it
    // wrote is in the pipe, so one more complete read loses nothing.
    bool ended = Reap(false);
    if (outRead_ >= 0) {
      pollfd p {outRead_, POLLIN, 0};
      if (::poll(&p, 1, wait && !ended ? 100 : 0) > 0) ReadAvailable(text);
    } else if (wait && !ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended || !wait) {
      ExitCode(exitCode);
      return text;
    }
  }
}

void ChildProcess::ReadAvailable(std::string& text) {
  char buffer[8192];
  while (outRead_ >= 0) {
    ssize_t n = ::read(outRead_, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else {
      if (n == 0) CloseFd(outRead_);  // every writer has gone
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
}

void ChildProcess::Close() {
  ClosePipes();
  pending_.clear();
  if (pid_ >= 0 && !Reap(false)) {
    if (killOnClose_) {
      ::kill(pid_, SIGKILL);
      Reap(true);
    } else {
      // Left running (the player); reaped when it ends so that it leaves
      // no zombie behind.
      pid_t pid = pid_;
      std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
  }
  pid_ = -1;
  ended_ = false;
}

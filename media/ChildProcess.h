#pragma once
// Runs one external program (the video tool) as a child process. The program
// gets an argument vector and is never started through a shell, so nothing
// in a file name can change what runs. With capture, its standard input is a
// pipe the parent holds and its standard output and error go into one pipe
// that ReadOutput collects.
#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  // The exit code reported while the child still runs.
  static constexpr int kStillActive = 259;

  explicit ChildProcess(bool killOnClose = true);
  virtual ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // args[0] is the program's path. windowTitle names the child in traces
  // (a child here has no console window of its own). On failure nothing is
  // left open and the reason is traced.
  bool Start(const std::vector<std::string>& args, bool capture, const std::string& windowTitle = {});

  // Collects the child's output: reads what is available, then looks at the
  // exit code; with wait, repeats every 100 ms until the child has ended
  // (and its last output is read). exitCode receives the code, or
  // kStillActive.
  std::string ReadOutput(bool wait, int& exitCode);

  // The child's exit code, kStillActive while it runs; a child ended by a
  // signal gives 128 + the signal number. False (with a trace line) when
  // there is no child or its state cannot be read. Output waiting in the
  // pipe is kept for the next ReadOutput.
  bool ExitCode(int& out);
  bool IsRunning();

  // Closes the pipes; a child that still runs is killed when killOnClose was
  // given, otherwise left to run (and reaped when it ends).
  void Close();

  // The command as text, for traces.
  const std::string& CommandLine() const { return commandLine_; }
  pid_t Pid() const { return pid_; }

 private:
  void ClosePipes();
  void ReadAvailable(std::string& text);
  bool Reap(bool block);

  std::string commandLine_;
  std::string windowTitle_;
  pid_t pid_ = -1;
  int inRead_ = -1, inWrite_ = -1, outRead_ = -1, outWrite_ = -1;
  bool killOnClose_;
  bool ended_ = false;
  int exitCode_ = 0;
  std::string pending_;  // output read while only the state was asked for
};

// Quotes an argument for a trace line (never for a shell).
std::string CommandLineText(const std::vector<std::string>& args);

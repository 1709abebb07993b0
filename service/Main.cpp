// zorvo-service: the reference photo-album service. Prints
// "listening on http://HOST:PORT/" once it accepts requests.
#include <signal.h>

#include <cstdio>
#include <thread>

#include "service/ServiceLog.h"
#include "service/ServiceOptions.h"
#include "service/ZorvoService.h"

int main(int argc, char** argv) {
  service::ServiceOptions options;
  std::string message;
  bool help = false;
  // Exits with 0 after printing help to stdout, or with 2 after printing an option error to
  // stderr.
  if (!service::ParseServiceOptions(argc, argv, options, &message, &help)) {
    std::fputs(message.c_str(), help ? stdout : stderr);
    return help ? 0 : 2;
  }
  service::SetLogQuiet(options.quiet);

  // SIGINT and SIGTERM end the service through one waiting thread, so the
  // server stops cleanly between requests.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before any other thread starts, so threads created later inherit the mask and the
  // signals reach only the sigwait below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, a write to a connection the peer has closed fails with an error instead
  // of ending the process.
  signal(SIGPIPE, SIG_IGN);

  service::ZorvoService zorvo(options);
  std::string error;
  if (!zorvo.Open(&error) || !zorvo.RunSetup(&error)) {
    service::LogError(error);
    return 1;
  }
  // Without serving, the run ends once opening and setup succeed.
  if (!options.serve) return 0;
  int port = zorvo.Bind(&error);
  if (port < 0) {
    service::LogError(error);
    return 1;
  }
  // Detached because Serve returns after Stop is called; the thread holds zorvo by reference, and
  // zorvo lives until main returns.
  std::thread stopper([&zorvo, stopSignals] {
    int received = 0;
    sigwait(&stopSignals, &received);
    service::LogInfo("Stopping");
    zorvo.Stop();
  });
  stopper.detach();
  std::printf("listening on http://%s:%d/\n", options.listenHost.c_str(), port);
  std::printf("pages on http://%s/ (accounts at http://<name>.%s/)\n", zorvo.Context().webHost.c_str(),
              zorvo.Context().webHost.c_str());
  std::fflush(stdout);
  bool served = zorvo.Serve();
  return served ? 0 : 1;
}

#include "ui/StatusReport.h"

#include <chrono>
#include <thread>

#include "app/Trace.h"
#include "server/Hosts.h"
#include "server/HttpMngr.h"

std::string StatusReportUrl(bool uninstalled) {
  return WebBaseUrl() +
         "program/notifyStatus.php?current_status=" + (uninstalled ? "uninstalled" : "installed");
}

CStatusReport::CStatusReport()
    : CKorvelThread(
          [this](void*) {
            SetRunning();
            unsigned result = Work();
            ClearRunning();
            return result;
          },
          "StatusReport") {}

CStatusReport::~CStatusReport() { Finish(); }

void CStatusReport::Report(bool uninstalled, int delayMillis) {
  url_ = StatusReportUrl(uninstalled);
  delayMillis_ = delayMillis;
  if (uninstalled) {
    Work();
    return;
  }
  Start(nullptr);
}

void CStatusReport::Finish() {
  if (IsRunning()) Stop(10);
}

unsigned CStatusReport::Work() {
  ConnectionPtr connection = HttpManager().CreateConnection();
  // At shutdown Stop sets the flag: a page that never answers is given up
  // instead of keeping a thread that would outlive this object.
  CommandResult result = connection->GetUrlToString(url_, StopFlagAddress());
  connection.reset();
  if (!result.Succeeded()) {
    TraceText(kTraceWarning, "Status report failed: " + result.errorText);
    return 1;
  }
  Hold();
  return 0;
}

void CStatusReport::Hold() {
  // The page is given its time, but a program that ends does not wait for it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMillis_);
  while (std::chrono::steady_clock::now() < end && KeepRunning())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

#pragma once
// Tells the service that the program was installed or uninstalled: the
// status address is loaded, and the report stays delayMillis before it ends
// (the time the service's page is given to finish what it does).
#include <string>

#include "app/KorvelThread.h"

// The web base address + "program/notifyStatus.php?current_status=" + status.
std::string StatusReportUrl(bool uninstalled);

class CStatusReport : public CKorvelThread {
 public:
  CStatusReport();
  ~CStatusReport() override;

  // "uninstalled" runs here on the calling thread; "installed" on the
  // report's own thread, and this returns at once.
  void Report(bool uninstalled, int delayMillis);
  // Ends a report still running (at shutdown).
  void Finish();

 private:
  unsigned Work();
  void Hold();

  std::string url_;
  int delayMillis_ = 0;
};

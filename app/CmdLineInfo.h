#pragma once
// The program's command line: switches start with "-" (any number of them);
// plain parameters are media files, list-file names or the values that "usr",
// "pwd" and "lbl" announce.
#include <string>
#include <vector>

struct CmdLineInfo {
  std::vector<std::string> files;
  bool trace = false;
  bool hasFiles = false;
  bool uninstall = false;
  bool noRegister = false;
  bool listMode = false;
  bool expectUser = false;
  bool expectPassword = false;
  bool expectLabel = false;
  std::string userName;
  std::string password;
  std::string label;
  std::string listFile;
  int delayMillis = 2000;
};

// videoToolPresent decides whether video files are taken.
CmdLineInfo ParseCommandLine(const std::vector<std::string>& args, bool videoToolPresent);

// Reads a list file: one media file or folder per line; lines naming missing
// files or unsupported types are skipped.
void ReadListFile(const std::string& path, bool videoToolPresent, CmdLineInfo& info);

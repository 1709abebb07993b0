/*
 * Turns program arguments into a CmdLineInfo in one pass. Arguments beginning with "-" are
 * switches that set flags or modes. Each other argument goes, by the current mode, to the
 * list-file name, to the value a previous switch announced, or to the media file list. The list
 * file is read when its -end switch arrives.
 */
#include "app/CmdLineInfo.h"

#include <cctype>

#include "app/Files.h"
#include "app/MediaTypes.h"
#include "app/TextConvert.h"
#include "app/TextFormat.h"
#include "app/Trace.h"

namespace {

bool AcceptsMediaPath(const std::string& path, bool videoToolPresent) {
  return FileExists(path) && IsSupportedMediaFile(path, videoToolPresent);
}

bool HasListExtension(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".lst";
}

void OnSwitch(const std::string& name, bool videoToolPresent, CmdLineInfo& info) {
  if (name == "trace") {
    info.trace = true;
  } else if (name == "noreg") {
    info.noRegister = true;
  } else if (name == "unins") {
    info.uninstall = true;
  } else if (name.starts_with("delay:")) {
    int n = ParseDecimal(std::string_view(name).substr(6));
    // Values outside 1 to 32766 leave the 2000 ms default in place.
    if (n > 0 && n < 0x7fff) info.delayMillis = n;
  } else if (name == "lst") {
    info.listMode = true;
    info.listFile.clear();
  } else if (name == "end") {
    info.listMode = false;
    // The collected name is used only when it names an existing file ending in ".lst" in any
    // letter case.
    if (!info.listFile.empty() && FileExists(info.listFile) && HasListExtension(info.listFile))
      ReadListFile(info.listFile, videoToolPresent, info);
  } else if (name == "usr") {
    info.expectUser = true;
  } else if (name == "pwd") {
    info.expectPassword = true;
  } else if (name == "lbl") {
    info.expectLabel = true;
  }
}

void OnPlain(const std::string& param, bool videoToolPresent, CmdLineInfo& info) {
  if (info.listMode) {
    // Words are joined with single spaces, so the arguments "My" and "Photos.lst" between -lst and
    // -end rebuild "My Photos.lst".
    if (!info.listFile.empty()) info.listFile += " ";
    info.listFile += param;
  } else if (info.expectUser) {
    info.userName = param;
  } else if (info.expectPassword) {
    info.password = param;
  } else if (info.expectLabel) {
    info.label = param;
  } else if (AcceptsMediaPath(param, videoToolPresent)) {
    info.files.push_back(param);
    info.hasFiles = true;
  }
  // Each announcing switch covers only the next plain argument, whichever branch took it.
  info.expectUser = info.expectPassword = info.expectLabel = false;
}

}  // namespace

CmdLineInfo ParseCommandLine(const std::vector<std::string>& args, bool videoToolPresent) {
  CmdLineInfo info;
  for (const std::string& arg : args) {
    // Only "-" starts a switch here: "/" starts every absolute path.
    if (!arg.empty() && arg[0] == '-') {
      size_t start = arg.find_first_not_of('-');
      // Leading dashes are stripped, so "--trace" and "-trace" match alike; a bare "-" gives an
      // empty name that matches nothing.
      OnSwitch(start == std::string::npos ? std::string() : arg.substr(start), videoToolPresent, info);
    } else {
      OnPlain(arg, videoToolPresent, info);
    }
  }
  return info;
}

void ReadListFile(const std::string& path, bool videoToolPresent, CmdLineInfo& info) {
  std::string text = NormalizeToLf(ReadWholeFile(path), false, false, false);
  size_t taken = 0;
  // Running up to pos == size takes a last line that has no final newline; pos then jumps past the
  // end. For "a\nb" the lines are "a" and "b"; for "a\n" the empty last line is skipped.
  for (size_t pos = 0; pos <= text.size();) {
    size_t eol = text.find('\n', pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? text.size() + 1 : eol + 1;
    if (!line.empty() && AcceptsMediaPath(line, videoToolPresent)) {
      info.files.push_back(line);
      info.hasFiles = true;
      ++taken;
    }
  }
  TraceText(kTraceNotice, FormatString("List file %s: %zu files taken", path.c_str(), taken));
}

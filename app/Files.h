#pragma once
// The program's folders and the file operations the program shares.
#include <cstdint>
#include <string>
#include <string_view>

// The running program's folder, ending in "/" (computed once).
std::string GetProgramDir();
// The user's temporary folder + "ZorvoNet/", or the program folder + "temp/"
// when there is no temporary folder. Created on first use.
std::string GetWorkDir();
// The work folder + name + "/".
std::string GetUserDir(std::string_view name);
// Forgets the cached work folder so that the next call looks again (tests
// change TMPDIR between cases).
void ResetWorkDirCache();

std::string FileNameOf(std::string_view path);
std::string UrlNameOf(std::string_view url);
// Replaces the extension of the file name (the "." must lie after the last "/").
std::string ChangeExtension(std::string_view path, std::string_view newExtension);
bool IsNotJpg(std::string_view path);

bool FileExists(const std::string& path);
int64_t FileSize(const std::string& path);
std::string ReadWholeFile(const std::string& path);
// Creates the folder (and missing parents); true when it exists afterwards.
// A failure is written to the trace.
bool CreateFolder(const std::string& path);
// Deletes everything inside the folder; the folder stays. Links are removed,
// never followed, and a folder that is itself a link is left alone. False
// when anything could not be deleted.
bool EmptyFolder(const std::string& path);
// "<code> - <message>" for a system error number; 0 means the current errno.
std::string SystemErrorText(int code);

// Looks for an executable by name: the program folder first, then PATH.
// "" when it is not found.
std::string FindProgram(std::string_view name);

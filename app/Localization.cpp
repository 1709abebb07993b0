/*
 * Holds the active language texts and chooses the file that supplies them. Install registers
 * Localize as the program-wide localizer; texts are swapped whole under a shared mutex. Files
 * parse into a TextMap plus a version number. Start-up reads only local files, and later loads
 * compare a downloaded file's version with the local one before activating either.
 */
#include "app/Localization.h"

#include <mutex>

#include "app/Files.h"
#include "app/LocalizeHook.h"
#include "app/SystemInfo.h"
#include "app/TextFormat.h"
#include "app/Trace.h"
#include "platform/OsInfo.h"

namespace {

constexpr std::string_view kEndMarker = "<**EndLangFile**>";

}  // namespace

CLocalization::CLocalization(std::string localFolder) : localFolder_(std::move(localFolder)) {
  // Each id gives a file code and a display name, so FileNameFor(1029) is "zorvo-cs.lng"; unknown
  // ids fall back to the en-us file.
  const struct {
    int id;
    const char* code;
    const char* name;
  } table[] = {
      {1029, "cs", "čeština"},    {1033, "en-us", "English"}, {1031, "de-de", "Deutsch"},
      {1040, "it-it", "italiano"}, {1045, "pl", "polszczyzna"}, {1051, "sk", "slovenčina"},
      {1058, "uk", "ukrainian"},
  };
  for (const auto& row : table) {
    codes_[row.id] = row.code;
    names_[row.id] = row.name;
  }
}

void CLocalization::Install() {
  SetLocalizer([this](const std::string& key) { return Localize(key); });
}

std::string CLocalization::Localize(const std::string& key) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  auto it = texts_.find(key);
  // A missing or empty text shows as "?key?", so untranslated keys stay visible.
  if (it == texts_.end() || it->second.empty()) return "?" + key + "?";
  return it->second;
}

std::string CLocalization::CountText(int photos, int videos, bool variantOne) const {
  auto part = [&](int count, const char* one, const char* few, const char* many) -> std::string {
    if (count <= 0) return {};
    // 1 picks the singular key, 2 to 4 the few form, 5 and above the many form: 3 photos and 1
    // video give "3 " + PhotoCountTool2, And, then "1 " + VideoCountTool1.
    const char* key = count == 1 ? one : count <= 4 ? few : many;
    return std::to_string(count) + " " + Localize(key);
  };
  std::string photoPart =
      part(photos, variantOne ? "PhotoCountTool1o" : "PhotoCountTool1", "PhotoCountTool2", "PhotoCountTool");
  std::string videoPart = part(videos, "VideoCountTool1", "VideoCountTool2", "VideoCountTool");
  if (!photoPart.empty() && !videoPart.empty()) return photoPart + " " + Localize("And") + " " + videoPart;
  return photoPart + videoPart;
}

std::string CLocalization::FileNameFor(int languageId) const {
  auto it = codes_.find(languageId);
  return it == codes_.end() ? std::string("zorvo-en-us.lng") : "zorvo-" + it->second + ".lng";
}

std::string CLocalization::CurrentFileName() const { return FileNameFor(SessionLanguage()); }

std::string CLocalization::LanguageCode(int languageId) const {
  auto it = codes_.find(languageId);
  return it == codes_.end() ? std::string() : it->second;
}

std::string CLocalization::LanguageName(int languageId) const {
  auto it = names_.find(languageId);
  return it == names_.end() ? std::string() : it->second;
}

int CLocalization::SessionLanguage() const {
  int chosen = languageSource_ ? languageSource_() : 0;
  // No source, or a source returning 0, falls back to the language of the environment locale.
  return chosen != 0 ? chosen : ThreadLanguage();
}

int CLocalization::ThreadLanguage() { return LanguageIdFromLocale(platform::EnvironmentLocale()); }

int CLocalization::ParseLanguageText(std::string_view text, TextMap& map) {
  map.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    // A CR LF pair leaves an empty line at the LF, which the empty check then skips.
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    // Everything from the first "/" on is dropped as a comment, also inside values.
    line = line.substr(0, line.find('/'));
    size_t eq = line.find('=');
    // Lines without "=" or starting with it are skipped; a repeated key keeps its last value.
    if (line.empty() || eq == std::string_view::npos || eq == 0) continue;
    map[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  size_t marker = text.find(kEndMarker);
  auto version = map.find("versionID");
  int versionId = version == map.end() ? 0 : ParseDecimal(version->second);
  // The map stays filled, but the file counts as version 0 unless the end marker appears after the
  // start and versionID is at least 1.
  if (marker == std::string_view::npos || marker == 0 || versionId < 1) return 0;
  return versionId;
}

int CLocalization::ReadLocalFile(const std::string& name, TextMap& map) const {
  std::string path = localFolder_ + name;
  if (!FileExists(path)) {
    map.clear();
    return 0;
  }
  return ParseLanguageText(ReadWholeFile(path), map);
}

int CLocalization::ReadRemoteFile(const std::string& address, TextMap& map) const {
  map.clear();
  if (!fetcher_) return 0;
  CommandResult answer = fetcher_(address);
  if (!answer.Succeeded()) {
    TraceText(kTraceWarning, "Language file " + address + " not loaded: " + answer.errorText);
    return 0;
  }
  return ParseLanguageText(answer.value, map);
}

void CLocalization::Activate(TextMap texts) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  texts_ = std::move(texts);
}

bool CLocalization::LoadAtStartup() {
  TextMap map;
  std::string name1 = CurrentFileName();
  localVersion_ = ReadLocalFile(name1, map);
  std::string name2 = FileNameFor(kDefaultLanguage);
  // The default language's file is tried when the session language file is missing or invalid.
  if (localVersion_ < 1) localVersion_ = ReadLocalFile(name2, map);
  if (localVersion_ < 1) {
    TraceText(kTraceError, "Nelze nacist lokalni jazykovy soubor " + name1 + " ani " + name2);
    return false;
  }
  Activate(std::move(map));
  loaded_ = true;
  return true;
}

void CLocalization::UpdateFromService(const std::string& folder) {
  TextMap map;
  remoteVersion_ = ReadRemoteFile(folder + CurrentFileName(), map);
  // With local version 5, a download of version 4 keeps the local texts, while version 5 or 6
  // replaces them.
  if (remoteVersion_ < 1) remoteVersion_ = ReadRemoteFile(folder + FileNameFor(kDefaultLanguage), map);
  // A missing download (version 0) never replaces valid local texts.
  if (remoteVersion_ >= 1 && remoteVersion_ >= localVersion_) Activate(std::move(map));
}

bool CLocalization::LoadPair(const std::string& folder, const std::string& name) {
  TextMap remote, local;
  remoteVersion_ = ReadRemoteFile(folder + name, remote);
  localVersion_ = ReadLocalFile(name, local);
  if (remoteVersion_ == 0 && localVersion_ == 0) return false;
  // Equal versions prefer the download; with remote 0 and local 3 the local texts are activated.
  Activate(remoteVersion_ < localVersion_ ? std::move(local) : std::move(remote));
  return true;
}

bool CLocalization::SwitchLanguage(const std::string& folder, int languageId) {
  // The requested language is tried first, then the locale's, then English; the first name with
  // any valid file ends the search.
  for (const std::string& name : {FileNameFor(languageId), FileNameFor(ThreadLanguage()), std::string("zorvo-en-us.lng")})
    if (LoadPair(folder, name)) return true;
  return false;
}

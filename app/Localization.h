#pragma once
// The active language table. Texts are looked up by key; a language file lives
// in the program folder and, possibly newer, on the service. Lookups may come
// from any thread; loading happens on the interface thread.
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "app/CommandResult.h"

using TextMap = std::map<std::string, std::string>;

class CLocalization {
 public:
  // Fetches a text over HTTP (the start-up connection's raw text transfer).
  using Fetcher = std::function<CommandResult(const std::string& address)>;
  // The session's language identifier, 0 when none was chosen.
  using LanguageSource = std::function<int()>;

  static constexpr int kDefaultLanguage = 1033;

  // localFolder: where the installed language files are (ends in "/").
  explicit CLocalization(std::string localFolder);

  void SetFetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }
  void SetLanguageSource(LanguageSource source) { languageSource_ = std::move(source); }
  // Makes LocalizeText() (app/LocalizeHook.h) answer from this table.
  void Install();

  std::string Localize(const std::string& key) const;
  // "5 photos and 1 video" in the active language.
  std::string CountText(int photos, int videos, bool variantOne) const;

  std::string FileNameFor(int languageId) const;
  std::string CurrentFileName() const;
  std::string LanguageCode(int languageId) const;
  std::string LanguageName(int languageId) const;
  // The session's language, or the thread's (environment's) locale.
  int SessionLanguage() const;
  static int ThreadLanguage();

  // Parses a language file into map; returns its versionID, 0 when not valid.
  static int ParseLanguageText(std::string_view text, TextMap& map);
  int ReadLocalFile(const std::string& name, TextMap& map) const;
  int ReadRemoteFile(const std::string& address, TextMap& map) const;

  bool LoadAtStartup();
  void UpdateFromService(const std::string& languageFolderAddress);
  bool LoadPair(const std::string& languageFolderAddress, const std::string& name);
  bool SwitchLanguage(const std::string& languageFolderAddress, int languageId);

  int LocalVersion() const { return localVersion_; }
  int RemoteVersion() const { return remoteVersion_; }
  bool Loaded() const { return loaded_; }

 private:
  void Activate(TextMap texts);

  std::string localFolder_;
  mutable std::shared_mutex mutex_;  // guards texts_
  TextMap texts_;
  std::map<int, std::string> codes_;
  std::map<int, std::string> names_;
  int localVersion_ = 0;
  int remoteVersion_ = 0;
  bool loaded_ = false;
  Fetcher fetcher_;
  LanguageSource languageSource_;
};

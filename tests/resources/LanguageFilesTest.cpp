// The language files installed with the program. Each must load as a valid
// ".lng" file; English and Czech hold the same keys and Slovak no key that
// English lacks; no text is empty or silently cut at a "/"; every printf-style
// text takes the same conversions in every language; and every key that the
// program's code looks up exists in English and Czech.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/Localization.h"
#include "app/Utf8.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// Every valid file must contain this text. Check reports a file without it, or one that starts
// with it, and stops before reading versionID.
constexpr std::string_view kEndMarker = "<**EndLangFile**>";

struct LanguageFile {
  std::string name;
  int languageId;  // the value its "locationID" must hold
};

const LanguageFile kEnglish {"zorvo-en-us.lng", 1033};
const LanguageFile kCzech {"zorvo-cs.lng", 1029};
const LanguageFile kSlovak {"zorvo-sk.lng", 1051};
// Covers every installed language. The key-set and lookup tests use kEnglish and kCzech directly.
const std::vector<LanguageFile> kAllFiles = {kEnglish, kCzech, kSlovak};

// Reads from the source tree through the build-defined ZORVO_SOURCE_DIR.
// BuildCopiesThemNextToTheProgram checks that the installed copies match these.
std::string SourcePath(const std::string& name) {
  return std::string(ZORVO_SOURCE_DIR) + "/resources/lang/" + name;
}

struct Entry {
  std::string text;
  int line = 0;
  bool formatComment = false;  // the line above is a "// format:" comment
};

// A language file read by the format's rules, plus everything that would make
// a text show differently from what its line says.
struct CheckedFile {
  // Keyed by name. When a key is defined twice, the later text and line replace the first, and the
  // duplicate is listed in problems.
  std::map<std::string, Entry> entries;
  // Readable messages, each prefixed with "line N: " when tied to a line. An empty list means the
  // file passed every check.
  std::vector<std::string> problems;
  int version = 0;  // 0 when the file is not valid

  // Drops line numbers and format flags so that the table can be compared with the program's own
  // reader and across languages.
  std::map<std::string, std::string> Texts() const {
    std::map<std::string, std::string> texts;
    for (const auto& [key, entry] : entries) texts[key] = entry.text;
    return texts;
  }
};

bool IsKeyName(const std::string& key) {
  // Static, so the pattern is built once. regex_match needs the whole key to match, so a trailing
  // blank as in "msgA " fails.
  static const std::regex pattern("[A-Za-z][A-Za-z0-9_]*");
  return std::regex_match(key, pattern);
}

// Collects every problem instead of stopping at the first one. Only a missing or misplaced end
// marker or a bad versionID leaves version at 0; problems on individual lines keep the file valid
// but not clean.
CheckedFile Check(const std::string& raw) {
  CheckedFile file;
  if (!IsValidUtf8(raw)) file.problems.push_back("the file is not valid UTF-8");

  // Lines end at every CR and LF; a CR LF pair counts as one line end for the
  // line numbers in the messages.
  std::vector<std::pair<int, std::string>> lines;
  int lineNumber = 1;
  std::string current;
  // Runs one step past the end so the last line is stored even without a final line end. A
  // trailing line end leaves an empty last line, which is skipped below.
  for (size_t i = 0; i <= raw.size(); ++i) {
    if (i == raw.size() || raw[i] == '\r' || raw[i] == '\n') {
      lines.emplace_back(lineNumber, current);
      current.clear();
      // Only a CR directly followed by LF leaves the number unchanged, so that LF closes the same
      // line number. For "a\r\nb" the lines are (1,"a"), (1,"") and (2,"b"). A lone CR counts as
      // its own line end.
      if (i < raw.size() && (raw[i] == '\n' || i + 1 >= raw.size() || raw[i + 1] != '\n')) ++lineNumber;
      continue;
    }
    current += raw[i];
  }

  // Set by a "// format:" line and used by the next entry. Blank lines are skipped before it is
  // touched, so they keep it; any other non-entry line sets it afresh.
  bool previousWasFormatComment = false;
  for (const auto& [number, line] : lines) {
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    // Everything from the first "/" on is ignored before "=" is looked for. For "msgA=yes/no" the
    // key is msgA and the text is yes.
    const size_t slash = line.find('/');
    const std::string kept = line.substr(0, slash);
    const size_t equals = kept.find('=');
    // Lines starting with "/", lines with no "=" before any slash, and lines starting with "="
    // define nothing.
    if (kept.empty() || equals == std::string::npos || equals == 0) {
      // Comment lines (those starting with "/") and the end marker are allowed. Anything else that
      // defines nothing, such as "=x", is reported.
      if (slash != 0 && line != kEndMarker) file.problems.push_back(where + "a line that defines nothing: " + line);
      previousWasFormatComment = line.rfind("// format:", 0) == 0;
      continue;
    }
    const std::string key = kept.substr(0, equals);
    const std::string text = kept.substr(equals + 1);
    // kept ends at the slash and already contains the "=", so any slash lies in the text part.
    if (slash != std::string::npos) file.problems.push_back(where + "the text of " + key + " is cut at its \"/\"");
    if (!IsKeyName(key)) file.problems.push_back(where + "the key \"" + key + "\" is not a plain name");
    if (text.empty()) file.problems.push_back(where + "the text of " + key + " is empty");
    // Looks for a backslash followed by n or r as two plain characters.
    if (text.find("\\n") != std::string::npos || text.find("\\r") != std::string::npos)
      file.problems.push_back(where + "the text of " + key + " holds a backslash escape, which would show as it stands");
    // Reports the duplicate with the line of the first definition before the later one overwrites
    // it just below.
    if (file.entries.count(key) != 0)
      file.problems.push_back(where + key + " is defined again (first on line " +
                              std::to_string(file.entries[key].line) + ")");
    file.entries[key] = Entry {text, number, previousWasFormatComment};
    previousWasFormatComment = false;
  }

  // Searched in the raw text, so the marker may stand anywhere after the first character; position
  // 0 is refused.
  const size_t marker = raw.find(kEndMarker);
  if (marker == std::string::npos || marker == 0) {
    file.problems.push_back("the end marker is missing or stands at the first character");
    return file;
  }
  auto version = file.entries.find("versionID");
  // Only digits are accepted, so "v2" or "-1" fail before stoi is called. "0" passes the digit
  // test but is below 1.
  if (version == file.entries.end() || version->second.text.empty() ||
      version->second.text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(version->second.text) < 1) {
    file.problems.push_back("versionID is missing or below 1");
    return file;
  }
  file.version = std::stoi(version->second.text);
  return file;
}

CheckedFile CheckInstalled(const LanguageFile& language) {
  return Check(testsupport::ReadFile(SourcePath(language.name)));
}

// The printf conversions of a text in order ("%s", "%d", "%.2f", "%%", ...);
// a "%" that starts no conversion is reported through stray.
std::vector<std::string> Conversions(const std::string& text, bool& stray) {
  // Matches either "%%" or a full conversion: flags, width, optional precision, optional length
  // modifier and the conversion letter.
  static const std::regex conversion(R"(%(%|[-+ #0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp]))");
  std::vector<std::string> found;
  stray = false;
  size_t at = 0;
  // Each search starts at a "%". match_continuous anchors the match there, so "%%" is consumed
  // whole and its second "%" is not taken as a new start.
  while ((at = text.find('%', at)) != std::string::npos) {
    std::smatch match;
    std::string rest = text.substr(at);
    if (std::regex_search(rest, match, conversion, std::regex_constants::match_continuous)) {
      found.push_back(match.str());
      at += match.length();
    } else {
      // A "%" with no valid conversion after it, such as the last character of "100 %", sets
      // stray, and the scan moves on by one character.
      stray = true;
      ++at;
    }
  }
  return found;
}

// Always returns at least one part: "" gives {""} and "a,,b" gives {"a", "", "b"}, so empty parts
// stay visible to the checks.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    // When end is npos, the length end - start is still large enough for substr to take the rest
    // of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  // Joins with single spaces, for failure messages.
  for (const std::string& part : parts) joined += (joined.empty() ? "" : " ") + part;
  return joined;
}

TEST(LanguageFileChecker, FlagsWhatWouldShowWrong) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
    bool clean;
  };
  // Appended to the cases that should reach the versionID check; the cases without it test the
  // marker rule.
  const std::string end = "\n<**EndLangFile**>\n";
  const std::vector<Case> cases = {
      {"a sound file", "// comment\nversionID=2\r\nmsgA=yes\rmsgB=no" + end, true, true},
      {"no end marker", "versionID=2\nmsgA=yes\n", false, false},
      {"marker at the first character", "<**EndLangFile**>versionID=2\nmsgA=x\n", false, false},
      {"versionID 0", "versionID=0\nmsgA=x" + end, false, false},
      {"versionID not a number", "versionID=v2\nmsgA=x" + end, false, false},
      {"a text cut at a slash", "versionID=2\nmsgA=yes/no" + end, true, false},
      {"an empty text", "versionID=2\nmsgA=" + end, true, false},
      {"a key with a blank", "versionID=2\nmsgA =x" + end, true, false},
      {"a key defined twice", "versionID=2\nmsgA=x\nmsgA=y" + end, true, false},
      {"an escape that shows as it stands", "versionID=2\nmsgA=one\\ntwo" + end, true, false},
      {"an entry without a key", "versionID=2\n=x" + end, true, false},
  };
  // valid means Check found a version of at least 1; clean means no problem was listed. A cut,
  // empty or duplicate text leaves the file valid but not clean.
  for (const Case& c : cases) {
    CheckedFile file = Check(c.text);
    EXPECT_EQ(file.version > 0, c.valid) << c.what;
    EXPECT_EQ(file.problems.empty(), c.clean) << c.what << ": " << Join(file.problems);
  }

  bool stray = false;
  EXPECT_EQ(Conversions("%s of %d (%.2f %%), %lld", stray),
            (std::vector<std::string> {"%s", "%d", "%.2f", "%%", "%lld"}));
  EXPECT_FALSE(stray);
  // "% d" is a conversion to printf, so a text like "50 % done" takes an argument.
  EXPECT_EQ(Conversions("50 % done", stray), (std::vector<std::string> {"% d"}));
  // The final "%" has nothing after it that could form a conversion.
  Conversions("done: 100 %", stray);
  EXPECT_TRUE(stray);
}

TEST(LanguageFiles, LoadAsValidAndHoldNoFaultyLine) {
  for (const LanguageFile& language : kAllFiles) {
    SCOPED_TRACE(language.name);
    const std::string raw = testsupport::ReadFile(SourcePath(language.name));
    // An empty read is taken to mean that the file is missing.
    ASSERT_FALSE(raw.empty()) << "missing " << SourcePath(language.name);
    CheckedFile file = Check(raw);
    EXPECT_GE(file.version, 1);
    EXPECT_TRUE(file.problems.empty()) << Join(file.problems);

    // The program's own reader must see exactly the same table.
    TextMap map;
    // The program's parser must return the same version and the same key-to-text table, so both
    // readers agree on cuts, duplicates and line ends.
    EXPECT_EQ(CLocalization::ParseLanguageText(raw, map), file.version);
    EXPECT_EQ(map, file.Texts());
  }
}

TEST(LanguageFiles, LocationIdNamesTheFilesLanguage) {
  // The login screen compares the session language with "locationID" to decide
  // whether the texts must be switched after login.
  for (const LanguageFile& language : kAllFiles) {
    CheckedFile file = CheckInstalled(language);
    // The count must be exactly 1 before operator[] is used, because operator[] would otherwise
    // insert an empty entry.
    ASSERT_EQ(file.entries.count("locationID"), 1u) << language.name;
    EXPECT_EQ(file.entries["locationID"].text, std::to_string(language.languageId)) << language.name;
  }
}

TEST(LanguageFiles, EnglishAndCzechHoldTheSameKeysAndSlovakNoOther) {
  const auto english = CheckInstalled(kEnglish).Texts();
  const auto czech = CheckInstalled(kCzech).Texts();
  const auto slovak = CheckInstalled(kSlovak).Texts();
  // The lower bound keeps a nearly empty English file from passing the comparisons trivially.
  ASSERT_GT(english.size(), 100u);
  for (const auto& [key, text] : english) EXPECT_EQ(czech.count(key), 1u) << "Czech lacks " << key;
  for (const auto& [key, text] : czech) EXPECT_EQ(english.count(key), 1u) << "English lacks " << key;
  // Slovak may lack keys, but every key it has must exist in English.
  for (const auto& [key, text] : slovak) EXPECT_EQ(english.count(key), 1u) << "Slovak holds a key English lacks: " << key;
}

TEST(LanguageFiles, FormatTextsTakeTheSameConversionsInEveryLanguage) {
  const CheckedFile english = CheckInstalled(kEnglish);
  // English is compared with itself as well, which still runs the stray and format-comment checks
  // on it.
  for (const LanguageFile& language : kAllFiles) {
    SCOPED_TRACE(language.name);
    const CheckedFile file = CheckInstalled(language);
    for (const auto& [key, entry] : file.entries) {
      bool stray = false;
      const std::vector<std::string> conversions = Conversions(entry.text, stray);
      EXPECT_FALSE(stray) << key << " holds a \"%\" that starts no conversion: " << entry.text;
      auto reference = english.entries.find(key);
      // A key missing from English has no reference and gets only the stray check.
      if (reference == english.entries.end()) continue;
      bool englishStray = false;
      // Conversions must match as strings and in order, so "%.2f" against "%f", or "%s %d" against
      // "%d %s", fails.
      EXPECT_EQ(conversions, Conversions(reference->second.text, englishStray)) << key << ": " << entry.text;
      // Any conversion, even a lone "%%", requires a "// format:" line above the entry.
      if (!conversions.empty()) {
        EXPECT_TRUE(entry.formatComment) << key << " takes arguments but has no \"// format:\" line above it";
      }
    }
  }
}

TEST(LanguageFiles, ListTextsSplitIntoTheirParts) {
  for (const LanguageFile& language : kAllFiles) {
    SCOPED_TRACE(language.name);
    // texts is a copy, so operator[] below inserts an empty text for a missing key. SplitAt then
    // gives one empty part, and the checks report it.
    auto texts = CheckInstalled(language).Texts();
    // The date interval needs all twelve month names, January first.
    const auto months = SplitAt(texts["monthNames"], ',');
    EXPECT_EQ(months.size(), 12u);
    // Choice lists of the event form (split at ",") and the map's help lines (split at ";").
    for (const auto& [key, separator] :
         std::vector<std::pair<std::string, char>> {{"monthNames", ','}, {"regionNames", ','}, {"subcategoryNames", ','}, {"msgGpsHelp", ';'}}) {
      const auto parts = SplitAt(texts[key], separator);
      EXPECT_GE(parts.size(), 2u) << key;
      for (const std::string& part : parts) EXPECT_FALSE(part.empty()) << key << " has an empty part";
    }
  }
}

TEST(LanguageFiles, EveryKeyTheCodeLooksUpExists) {
  // Finds Localize("key") and LocalizeText("key") calls whose key is a literal without quotes or
  // backslashes; group 2 holds the key. The \b keeps longer names that end in Localize from
  // matching. Keys passed through variables are not found.
  static const std::regex lookup(R"(\bLocalize(Text)?\s*\(\s*"([^"\\]*)\")");
  std::map<std::string, std::string> used;  // key -> a file that uses it
  for (const char* folder : {"app", "server", "media", "ui", "update"}) {
    const fs::path root = fs::path(ZORVO_SOURCE_DIR) / folder;
    // A folder absent from the source tree is skipped. The assertion after the loop catches the
    // case where no lookups are found at all.
    if (!fs::exists(root)) continue;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      const std::string extension = item.path().extension().string();
      if (!item.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      const std::string source = testsupport::ReadFile(item.path().string());
      // emplace keeps the first file found for each key; that file is used only in failure
      // messages.
      for (std::sregex_iterator it(source.begin(), source.end(), lookup), last; it != last; ++it)
        used.emplace((*it)[2].str(), item.path().lexically_relative(ZORVO_SOURCE_DIR).string());
    }
  }
  ASSERT_FALSE(used.empty()) << "no lookups found; has the lookup function been renamed?";
  // Slovak is left out because it may lack keys.
  for (const LanguageFile& language : {kEnglish, kCzech}) {
    const auto texts = CheckInstalled(language).Texts();
    for (const auto& [key, where] : used)
      EXPECT_EQ(texts.count(key), 1u) << language.name << " lacks " << key << ", looked up in " << where;
  }
}

TEST(LanguageFiles, BuildCopiesThemNextToTheProgram) {
  for (const LanguageFile& language : kAllFiles) {
    // ZORVO_BIN_DIR is the build's output folder. The copy there must match the source file byte
    // for byte.
    const std::string installed = std::string(ZORVO_BIN_DIR) + "/" + language.name;
    ASSERT_TRUE(fs::exists(installed)) << installed;
    EXPECT_EQ(testsupport::ReadFile(installed), testsupport::ReadFile(SourcePath(language.name))) << installed;
  }
}

}  // namespace

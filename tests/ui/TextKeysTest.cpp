// Every text key that the interface's code puts on a control exists in the
// English and Czech language files, so no control shows "?key?".
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "app/Localization.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

TEST(InterfaceTextKeys, EveryKeyPutOnAControlExists) {
  // Tr("key"), tooltips by key (not the "@@@" texts shown as they stand),
  // and the footer's button texts.
  static const std::regex lookups[] = {
      std::regex(R"(\bTr\(\s*"([^"\\]+)\")"),
      std::regex(R"(\bSetToolTipKey\([^,;]+,\s*"([^"@\\][^"\\]*)\")"),
      std::regex(R"(\bSet(?:Next|Back)Text\(\s*"([^"\\]+)\")"),
  };
  std::map<std::string, std::string> used;  // key -> a file that uses it
  for (const auto& item : fs::directory_iterator(fs::path(ZORVO_SOURCE_DIR) / "ui")) {
    const std::string extension = item.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    const std::string source = testsupport::ReadFile(item.path().string());
    for (const std::regex& lookup : lookups)
      for (std::sregex_iterator it(source.begin(), source.end(), lookup), end; it != end; ++it)
        used.emplace((*it)[1].str(), item.path().filename().string());
  }
  ASSERT_GT(used.size(), 20u) << "the lookups were not found; were they renamed?";

  CLocalization localization(std::string(ZORVO_BIN_DIR) + "/");
  for (const char* file : {"zorvo-en-us.lng", "zorvo-cs.lng"}) {
    TextMap texts;
    ASSERT_GT(localization.ReadLocalFile(file, texts), 0) << file;
    for (const auto& [key, where] : used) EXPECT_EQ(texts.count(key), 1u) << file << " lacks " << key << " (" << where << ")";
  }
}

}  // namespace

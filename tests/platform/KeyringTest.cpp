// Secrets kept by the desktop's Secret Service. This program runs inside its
// own message bus with a keyring daemon started for it (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/SecretStore.h"
#include "tests/support/TestEnv.h"

namespace {

class KeyringTest : public testsupport::IsolatedEnvTest {
 protected:
  void SetUp() override {
    IsolatedEnvTest::SetUp();
    ::unsetenv("ZORVO_SECRET_STORE");
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
  }
};

TEST_F(KeyringTest, SecretLivesInTheKeyringNotInTheValue) {
  auto stored = platform::ProtectSecret("setup/pass", "digest-in-keyring");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->rfind("zsec-keyring:", 0), 0u) << *stored;
  EXPECT_EQ(stored->find("digest"), std::string::npos);
  EXPECT_EQ(platform::UnprotectSecret("setup/pass", *stored), "digest-in-keyring");
  // No key file was needed.
  EXPECT_FALSE(std::filesystem::exists(home / "data/zorvo/secret.key"));
  platform::ForgetSecret("setup/pass", *stored);
  EXPECT_FALSE(platform::UnprotectSecret("setup/pass", *stored).has_value());
}

TEST_F(KeyringTest, FileKeyValuesStillOpenWhenAKeyringAppears) {
  ::setenv("ZORVO_SECRET_STORE", "file", 1);
  auto sealed = platform::ProtectSecret("setup/proxyuser", "proxy-secret");
  ::unsetenv("ZORVO_SECRET_STORE");
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(platform::UnprotectSecret("setup/proxyuser", *sealed), "proxy-secret");
}

}  // namespace

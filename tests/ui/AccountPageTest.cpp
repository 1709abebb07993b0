// The new-account page's checks: the rules on their own, and the page's
// checking while the user types (the local part, which needs no service).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/LocalizeHook.h"
#include "tests/ui/FrameFixture.h"
#include "ui/AccountChecks.h"
#include "ui/CreateAccountDlg.h"
#include "ui/FooButton.h"

namespace {

using uitest::FrameTest;

// Tests the new-account checks in two ways. The first part calls the free functions directly: they
// judge the nickname, email and password locally, and map service answers and account-creation
// codes to message keys, where an empty key means the value passed. The page tests open the main
// window through FrameTest, step back from the login page to reach CreateAccountDlg, set field
// text and wait for the field's message label to change after its delay. A request to the service
// fails in this setup, which lets the tests show that a failed check accepts the value.
TEST(AccountChecks, NicknameAndEmailAreCheckedLocallyBeforeTheServiceIsAsked) {
  EXPECT_EQ(NicknameLocalCheck(""), "btnNickEmpty");
  // 25 ASCII letters fit within the limit; 26 give the length key.
  EXPECT_EQ(NicknameLocalCheck(std::string(25, 'a')), "");
  EXPECT_EQ(NicknameLocalCheck(std::string(26, 'a')), "btnNickFormat2");
  // Characters, not bytes: 25 letters with diacritics are still allowed.
  std::string czech;
  // Each "ř" is two bytes in UTF-8, so 50 bytes still pass because the limit counts characters.
  for (int i = 0; i < 25; ++i) czech += "ř";
  EXPECT_EQ(NicknameLocalCheck(czech), "");
  EXPECT_EQ(EmailLocalCheck(""), "btnEmailEmpty");
  EXPECT_EQ(EmailLocalCheck("jana.example.org"), "btnEmailFormat");
  EXPECT_EQ(EmailLocalCheck("jana@example.org"), "");
}

TEST(AccountChecks, PasswordCharactersAndLength) {
  // The limit is 128 characters: 128 x's pass and 129 give the length key.
  const std::pair<std::string, std::string> cases[] = {
      {"", "btnPasswdEmpty"},
      {"good pass~", ""},
      {"tab\there", "btnPasswdFormat"},
      {"price€", "btnPasswdFormat"},
      {"řeřicha§", ""},
      {"ŽLUŤOUČKÝ", ""},
      {"Ľ", "btnPasswdFormat"},  // a Slovak letter outside the set
      {std::string(128, 'x'), ""},
      {std::string(129, 'x'), "btnPasswdFormat2"},
      {std::string(130, 'x') + "\t", "btnPasswdFormat"},  // a bad character is named before the length
  };
  for (const auto& [password, key] : cases) EXPECT_EQ(PasswordCheck(password), key) << password;
}

TEST(AccountChecks, ServiceAnswersAndCreationCodes) {
  auto answer = [](const std::string& value) { return CommandResult::Success(value); };
  EXPECT_EQ(NicknameServiceCheck(answer("<code>0</code>")), "");
  EXPECT_EQ(NicknameServiceCheck(answer("<code>1</code>")), "btnNickFormat");
  EXPECT_EQ(NicknameServiceCheck(answer("<code>2</code>")), "btnNickUsed");
  // A failed request gives no message, so the nickname is accepted rather than blocking the user.
  EXPECT_EQ(NicknameServiceCheck(CommandResult::Failure("down")), "");
  EXPECT_EQ(EmailServiceCheck(answer("<code>1</code>")), "btnEmailFormat");
  EXPECT_EQ(EmailServiceCheck(answer("<code>2</code>")), "btnEmailUsed");

  using F = CreateAccountOutcome;
  struct Case {
    std::string value;
    bool created;
    F::Field field;
    std::string key;
  };
  // Code 0 with userID 0 still counts as a failure. Codes 8 and 12 fall back to the general
  // message on the nickname field.
  const Case cases[] = {
      {"<code>0</code><userID>5</userID>", true, F::kNickname, ""},
      {"<code>0</code><userID>0</userID>", false, F::kNickname, "msgCreateAccountFailed"},
      {"<code>1</code>", false, F::kNickname, "btnNickEmpty"},
      {"<code>4</code>", false, F::kNickname, "btnNickFormat"},
      {"<code>6</code>", false, F::kNickname, "btnNickUsed"},
      {"<code>2</code>", false, F::kEmail, "btnEmailEmpty"},
      {"<code>5</code>", false, F::kEmail, "btnEmailFormat"},
      {"<code>7</code>", false, F::kEmail, "btnEmailUsed"},
      {"<code>3</code>", false, F::kPassword, "btnPasswdEmpty"},
      {"<code>9</code>", false, F::kPassword, "btnPasswdFormat"},
      {"<code>8</code>", false, F::kNickname, "msgCreateAccountFailed"},
      {"<code>12</code>", false, F::kNickname, "msgCreateAccountFailed"},
  };
  for (const Case& c : cases) {
    CreateAccountOutcome outcome = InterpretCreateUser(answer(c.value));
    EXPECT_EQ(outcome.created, c.created) << c.value;
    EXPECT_EQ(outcome.field, c.field) << c.value;
    EXPECT_EQ(outcome.messageKey, c.key) << c.value;
  }
  EXPECT_EQ(InterpretCreateUser(CommandResult::Failure("down")).messageKey, "msgCreateAccountFailed");
}

class AccountPageTest : public FrameTest {
 protected:
  CreateAccountDlg* Open() {
    CzorvoDlg& main = OpenWindow();
    // The page is looked up first; GoBack from the login page then makes it the current page.
    auto* page = dynamic_cast<CreateAccountDlg*>(main.Pages().Page(kCreateAccountPage));
    main.Pages().GoBack();  // from the login page "back" leads here
    EXPECT_EQ(main.Pages().CurrentName(), kCreateAccountPage);
    return page;
  }
};

TEST_F(AccountPageTest, ManyQuickChangesGiveOneCheckAfterTheLastOne) {
  CreateAccountDlg* page = Open();
  QLineEdit* nickname = page->NicknameEdit();
  // Every change restarts the field's 300 ms timer; nothing is checked meanwhile.
  for (int i = 1; i <= 26; ++i) nickname->setText(QString(i, 'n'));
  EXPECT_TRUE(page->NicknameMessage()->text().isEmpty());
  ASSERT_TRUE(uitest::WaitFor([&] { return !page->NicknameMessage()->text().isEmpty(); }, 3000));
  EXPECT_EQ(page->NicknameMessage()->text().toStdString(), LocalizeText("btnNickFormat2"));
  EXPECT_FALSE(page->CreateButton()->isEnabled());
  // No pending check shows that the over-long value was decided locally.
  EXPECT_EQ(page->PendingChecks(), 0);  // decided here, the service was not asked

  nickname->setText(QString(24, QChar(0x6e)));
  // A value within the limit goes to the service, which cannot be reached
  // here: a failed request accepts the value.
  ASSERT_TRUE(uitest::WaitFor([&] { return page->NicknameMessage()->text().isEmpty(); }, 5000));
  // The Create button is enabled again once the nickname message clears.
  EXPECT_TRUE(page->CreateButton()->isEnabled());
}

TEST_F(AccountPageTest, PasswordAndEmailMessagesAppearWhileTyping) {
  CreateAccountDlg* page = Open();
  page->PasswordEdit()->setText("with\ttab");
  ASSERT_TRUE(uitest::WaitFor([&] { return !page->PasswordMessage()->text().isEmpty(); }, 3000));
  EXPECT_EQ(page->PasswordMessage()->text().toStdString(), LocalizeText("btnPasswdFormat"));
  // A valid password clears the message shown for the earlier one.
  page->PasswordEdit()->setText("řeřicha");
  ASSERT_TRUE(uitest::WaitFor([&] { return page->PasswordMessage()->text().isEmpty(); }, 3000));

  page->EmailEdit()->setText("no-at-sign");
  ASSERT_TRUE(uitest::WaitFor([&] { return !page->EmailMessage()->text().isEmpty(); }, 3000));
  EXPECT_EQ(page->EmailMessage()->text().toStdString(), LocalizeText("btnEmailFormat"));
  EXPECT_FALSE(page->CreateButton()->isEnabled());
}

TEST_F(AccountPageTest, LoginFieldsAreHandedOverAndTheLanguagesAreListed) {
  CzorvoDlg& main = OpenWindow();
  auto* login = main.Pages().Page(kLoginPage);
  ASSERT_NE(login, nullptr);
  auto* page = dynamic_cast<CreateAccountDlg*>(main.Pages().Page(kCreateAccountPage));
  // HandOver copies the email and password from the login page and leaves the nickname empty.
  page->HandOver("jana@example.org", "typed");
  EXPECT_EQ(page->EmailEdit()->text().toStdString(), "jana@example.org");
  EXPECT_EQ(page->PasswordEdit()->text().toStdString(), "typed");
  EXPECT_TRUE(page->NicknameEdit()->text().isEmpty());

  QComboBox* languages = page->LanguageCombo();
  // Seven languages are listed, each carrying a numeric id as item data.
  ASSERT_EQ(languages->count(), 7);
  EXPECT_EQ(languages->itemText(0).toStdString(), "čeština");
  EXPECT_EQ(languages->itemData(0).toInt(), 1029);
  EXPECT_EQ(languages->itemText(1).toStdString(), "English");
  EXPECT_EQ(languages->itemData(5).toInt(), 1051);

  main.Pages().GoBack();
  // After stepping back onto the page, the selected language's id is 1033.
  EXPECT_EQ(languages->currentData().toInt(), 1033);
  page->CancelButton()->click();
  // Cancel returns to the login page.
  EXPECT_EQ(main.Pages().CurrentName(), kLoginPage);
}

}  // namespace

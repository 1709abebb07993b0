// The three-button message box, the wait window and the proxy sign-in dialog.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <future>
#include <thread>

#include "app/LocalizeHook.h"
#include "server/Hosts.h"
#include "tests/ui/UiTestEnv.h"
#include "ui/BackgroundTasks.h"
#include "ui/KorvelMessageBox.h"
#include "ui/MessageDlg.h"
#include "ui/ProxyDialog.h"

namespace {

using Icon = CKorvelMessageBox::Icon;

// Hands the click to RunLater so it happens while Run is waiting, then returns what Run gives; the
// 10 ms wait lets the box come up first.
int RunAndPress(CKorvelMessageBox& box, int index) {
  uitest::RunLater([&box, index] {
    QTest::qWait(10);
    box.Button(index)->click();
  });
  return box.Run();
}

TEST(KorvelMessageBox, ReturnsTheIndexOfThePressedButton) {
  for (int index = 0; index < 3; ++index) {
    // A fresh box for each index: Run returns 0, 1 and 2 for the three buttons.
    CKorvelMessageBox box(nullptr, "Caption", "Text", {"One", "Two", "Three"}, Icon::Warning, 0);
    EXPECT_EQ(RunAndPress(box, index), index);
  }
}

TEST(KorvelMessageBox, EmptyLabelsHideButtonsAndTheRestSitInARow) {
  // The empty label hides button 1, and the last argument 2 makes button 2 the default.
  CKorvelMessageBox box(nullptr, "Caption", "Text", {"Keep", "", "Drop"}, Icon::Question, 2);
  box.show();
  EXPECT_TRUE(box.Button(0)->isVisible());
  EXPECT_FALSE(box.Button(1)->isVisible());
  EXPECT_TRUE(box.Button(2)->isVisible());
  // The two visible buttons share one row, Keep to the left of Drop.
  EXPECT_EQ(box.Button(0)->y(), box.Button(2)->y());
  EXPECT_LT(box.Button(0)->x(), box.Button(2)->x());
  EXPECT_TRUE(box.Button(2)->isDefault());
  EXPECT_EQ(box.windowTitle().toStdString(), "Caption");
  EXPECT_EQ(box.Text().toStdString(), "Text");
  box.hide();
}

TEST(KorvelMessageBox, EscapeClosesOnlyABoxWithOneButton) {
  {
    // With two buttons, Escape and the close button are both refused; only clicking No ends Run,
    // with 1.
    CKorvelMessageBox box(nullptr, "C", "Choose", {"Yes", "No", ""}, Icon::Question, 0);
    uitest::RunLater([&box] {
      QTest::keyClick(&box, Qt::Key_Escape);
      box.close();  // the close button is refused too
      QTest::qWait(50);
      EXPECT_TRUE(box.isVisible());
      box.Button(1)->click();
    });
    EXPECT_EQ(box.Run(), 1);
  }
  {
    // With one button, Escape ends Run with -1, not with that button's index 0.
    CKorvelMessageBox box(nullptr, "C", "Notice", {"OK", "", ""}, Icon::Information, 0);
    uitest::RunLater([&box] { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(box.Run(), -1);
  }
}

TEST(KorvelMessageBox, CaptionsNameTheHostAndTheKind) {
  uitest::TestLanguage language(1033);
  SetWebHost("photos.example:8080");
  // The caption is the web host, " | " and the kind given by the number: 0, 1 and 2 give
  // Information, Warning and Error.
  EXPECT_EQ(MakeBoxCaption(0), "photos.example:8080 | Information");
  EXPECT_EQ(MakeBoxCaption(1), "photos.example:8080 | Warning");
  EXPECT_EQ(MakeBoxCaption(2), "photos.example:8080 | Error");
  // Restores the default hosts for later tests.
  ResetHosts();
}

TEST(KorvelMessageBox, YesNoQuestionsUseTheLanguageFile) {
  uitest::TestLanguage language(1029);
  uitest::RunLater([] {
    // The checks run while AskYesNo is blocked in its box; clicking No makes AskYesNo return
    // false.
    auto* box = uitest::WaitForModal<CKorvelMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Button(0)->text().toStdString(), LocalizeText("msgYes"));
    EXPECT_EQ(box->Button(1)->text().toStdString(), LocalizeText("msgNo"));
    EXPECT_FALSE(box->Button(2)->isVisible());
    box->Button(1)->click();
  });
  EXPECT_FALSE(AskYesNo(nullptr, "Caption", "Question?"));
}

TEST(ReadableErrorText, WebPagesAreReducedToTheirWordsOtherTextsStay) {
  EXPECT_EQ(ReadableErrorText("Wrong e-mail or password."), "Wrong e-mail or password.");
  EXPECT_EQ(ReadableErrorText("GetLogin: <b>not</b> a page"), "GetLogin: <b>not</b> a page");
  // Only a whole page is reduced: title, style and script content drop out, &amp; becomes &, and
  // line breaks become spaces, while tags inside plain text stay.
  EXPECT_EQ(ReadableErrorText("<!DOCTYPE html>\n<html><head><title>502</title><style>p{}</style></head>\n"
                              "<body><h1>502 Bad Gateway</h1>\n<p>The proxy &amp; the server</p>"
                              "<script>x()</script></body></html>"),
            "502 Bad Gateway The proxy & the server");
}

TEST(MessageDlg, ShowsItsTextAndIsReusedAndNeverClosedByTheUser) {
  CMessageDlg wait(nullptr, true);
  wait.ShowMessage("Caption", "Loading...", nullptr);
  EXPECT_TRUE(wait.isVisible());
  EXPECT_EQ(wait.Text().toStdString(), "Loading...");
  // The wait cursor is set while the message shows, and the override is gone after HideMessage.
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // A second ShowMessage reuses the same window and replaces its text.
  wait.ShowMessage("Caption", "Still loading...", nullptr);
  EXPECT_EQ(wait.Text().toStdString(), "Still loading...");
  // Neither close nor Escape hides it; HideMessage does.
  wait.close();
  QTest::keyClick(&wait, Qt::Key_Escape);
  EXPECT_TRUE(wait.isVisible());
  wait.HideMessage();
  EXPECT_FALSE(wait.isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ProxyDialog, OkNeedsBothFieldsAndFocusesTheEmptyOne) {
  uitest::TestLanguage language(1033);
  CProxyDialog dialog("msgProxyAuthenticationCaption", "msgProxyHelpText", "msgProxyUserName",
                      "msgProxyPassword");
  dialog.show();
  // Activation is needed for hasFocus to report true on the edits below.
  QApplication::setActiveWindow(&dialog);
  EXPECT_EQ(dialog.windowTitle().toStdString(), LocalizeText("msgProxyAuthenticationCaption"));
  // OK with an empty field keeps the dialog open and focuses the first empty one, user name before
  // password.
  dialog.OkButton()->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.UserEdit()->hasFocus());
  dialog.UserEdit()->setText("proxyuser");
  dialog.OkButton()->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.PasswordEdit()->hasFocus());
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  dialog.PasswordEdit()->setText("secret");
  dialog.OkButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.UserName(), "proxyuser");
  EXPECT_EQ(dialog.Password(), "secret");
}

TEST(ProxyDialog, APromptFromAWorkerThreadIsAnsweredOnTheInterfaceThread) {
  uitest::TestLanguage language(1033);
  QtProxyPrompt prompt;
  std::string user, password;
  // -1 means not answered yet; the worker writes 1 or 0.
  std::atomic<int> answer{-1};
  // The dialog runs on the interface thread; the test answers it from inside.
  uitest::OnNextModal<CProxyDialog>([](CProxyDialog* dialog) {
    dialog->UserEdit()->setText("u");
    dialog->PasswordEdit()->setText("p");
    dialog->OkButton()->click();
  });
  // The worker blocks in AskProxyCredentials while WaitFor keeps the interface thread serving
  // events, and there the dialog opens and the handler answers it.
  std::thread worker([&] { answer = prompt.AskProxyCredentials({}, user, password) ? 1 : 0; });
  ASSERT_TRUE(uitest::WaitFor([&] { return answer.load() >= 0; }));
  worker.join();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(user, "u");
  EXPECT_EQ(password, "p");

  answer = -1;
  // Cancel makes AskProxyCredentials return false.
  uitest::OnNextModal<CProxyDialog>([](CProxyDialog* dialog) { dialog->CancelButton()->click(); });
  std::thread refusing([&] { answer = prompt.AskProxyCredentials({}, user, password) ? 1 : 0; });
  ASSERT_TRUE(uitest::WaitFor([&] { return answer.load() >= 0; }));
  refusing.join();
  EXPECT_EQ(answer.load(), 0);
}

TEST(ProxyDialog, ClosingThePromptReleasesAWorkerThatTheInterfaceThreadWaitsFor) {
  // At the end of the main window the interface thread joins background
  // requests without serving its queue; one of them meeting the proxy's
  // demand just then must get "cancel" instead of waiting for ever.
  uitest::TestLanguage language(1033);
  QtProxyPrompt prompt;
  std::promise<bool> answer;
  std::future<bool> answered = answer.get_future();
  std::atomic<bool> asking{false};
  BackgroundTasks tasks;
  tasks.Run(QCoreApplication::instance(), [&]() -> std::function<void()> {
    std::string user, password;
    asking = true;
    answer.set_value(prompt.AskProxyCredentials({}, user, password));
    return {};
  });
  while (!asking) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the question reach the queue
  prompt.Close();
  // wait_for blocks without serving events, so no dialog can answer; a future that is ready within
  // 10 s can come only from Close.
  const bool released = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!released) {
    // Unblocks the worker so that the test ends.
    uitest::OnNextModal<CProxyDialog>([](CProxyDialog* dialog) { dialog->CancelButton()->click(); });
    // WaitFor serves events so the queued question shows its dialog and the handler cancels it.
    uitest::WaitFor([&] { return tasks.Pending() == 0; });
  }
  // The task captures locals by reference, so it is waited for before any assertion can end the
  // test.
  tasks.WaitAll();
  ASSERT_TRUE(released);
  EXPECT_FALSE(answered.get());

  // The question left in the queue shows no dialog, and later ones are refused at once.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  std::string user, password;
  std::thread later([&] { EXPECT_FALSE(prompt.AskProxyCredentials({}, user, password)); });
  later.join();
}

}  // namespace

// The main window without a service: its pages, header and footer, sizes,
// placement, caption, the trace gesture and the progress notices.
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <thread>

#include "app/LocalizeHook.h"
#include "app/Settings.h"
#include "app/Version.h"
#include "tests/ui/FrameFixture.h"
#include "ui/CreateAccountDlg.h"
#include "ui/FooButton.h"
#include "ui/KorvelMessageBox.h"
#include "ui/KorvelTraceWnd.h"
#include "ui/LinkLabel.h"
#include "ui/LoginDlg.h"
#include "ui/TopDlg.h"
#include "ui/UserDlg.h"

namespace {

using uitest::FrameTest;

// Where the window's placement is kept in the settings; the placement test reads and writes this
// entry directly.
const char kPlacementSection[] = "ResizableState";
const char kPlacementEntry[] = "zorvoDlgWindowPlacement";

// Null when the page under kLoginPage is not a CLoginDlg.
CLoginDlg* LoginPage(CzorvoDlg& window) { return dynamic_cast<CLoginDlg*>(window.Pages().Page(kLoginPage)); }

// Every visible control of the page lies inside it and gets at least the
// room it needs for its text.
void ExpectLaidOut(QWidget* page) {
  // findChildren is recursive, so nested controls are checked as well, each mapped into the page's
  // coordinates before it is compared with the page's rect.
  for (QWidget* child : page->findChildren<QWidget*>()) {
    if (!child->isVisibleTo(page) || child->parentWidget() == nullptr) continue;
    // Controls inside a hidden container are skipped unless the page itself is their parent.
    if (!child->parentWidget()->isVisibleTo(page) && child->parentWidget() != page) continue;
    QRect inPage(child->mapTo(page, QPoint(0, 0)), child->size());
    EXPECT_TRUE(page->rect().contains(inPage))
        << page->objectName().toStdString() << ": " << child->objectName().toStdString() << " "
        << child->metaObject()->className() << " at " << inPage.x() << "," << inPage.y() << " "
        << inPage.width() << "x" << inPage.height() << " outside " << page->width() << "x" << page->height();
    if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child)) {
      QSize needed = child->minimumSizeHint();
      // The +1 allows one pixel below the hint: a width of 99 against a needed 100 passes, 98
      // fails.
      EXPECT_GE(child->width() + 1, needed.width())
          << page->objectName().toStdString() << ": " << child->objectName().toStdString() << " is cut";
    }
  }
}

TEST_F(FrameTest, NinePagesExistInTheirOrderAndTheLoginPageComesFirst) {
  CzorvoDlg& main = OpenWindow();
  std::vector<std::string> names;
  // Names come in the order Pages() holds them; the login page is second in that list but is the
  // one shown first.
  for (CZorvoDialog* page : main.Pages().Pages()) names.push_back(page->PageName());
  EXPECT_EQ(names, (std::vector<std::string>{"AlbumsDlg", "CLoginDlg", "CreateAccountDlg", "CEditPhotosDlg",
                                             "CCopyDlg", "CEditPhotoDetailDlg", "CEditUserDetailDlg",
                                             "SendEmailDlg", "CPostCopyDlg"}));
  EXPECT_EQ(main.Pages().CurrentName(), kLoginPage);
  EXPECT_EQ(main.Header()->Title().toStdString(), LocalizeText("LoginDlgTitle"));
  EXPECT_EQ(main.Header()->Text().toStdString(), LocalizeText("LoginDlgText"));
  EXPECT_FALSE(main.Footer()->NextButton()->isEnabled());
  EXPECT_FALSE(main.Footer()->LogoutButton()->isVisible());  // nobody is logged in
  EXPECT_EQ(main.objectName().toStdString(), "ZorvoNetPrivateClass");
  uitest::SaveScreenshot(&main, "login-page");
}

TEST_F(FrameTest, PlaceholderPagesShowTheirHeaderTexts) {
  CzorvoDlg& main = OpenWindow();
  const std::pair<const char*, const char*> pages[] = {
      {kAlbumsPage, "AlbumsDlgTitle"},
      {kEditPhotosPage, "EditPhotosDlgTitle"},
      {kCopyPage, "CopyDlgTitle"},
      {kEditPhotoDetailPage, "EditPhotoDetailDlgTitle"},
      {kEditUserDetailPage, "EditUserDetailDlgTitle"},
      {kSendEmailPage, "SendAlbumDlgTitle"},
      {kPostCopyPage, "PostCopyDlgTitle"},
  };
  for (const auto& [page, titleKey] : pages) {
    // ASSERT stops at the first page that cannot be reached; a header text starting with "?"
    // counts as a failure here.
    ASSERT_TRUE(main.Pages().JumpTo(page)) << page;
    EXPECT_EQ(main.Header()->Title().toStdString(), LocalizeText(titleKey)) << page;
    EXPECT_FALSE(main.Header()->Text().startsWith("?")) << page;
    uitest::SaveScreenshot(&main, std::string("page-") + page);
  }
}

TEST_F(FrameTest, CaptionCarriesTheVersionAndTheUploadLabel) {
  CzorvoDlg& main = OpenWindow();
  EXPECT_EQ(main.windowTitle().toStdString(),
            LocalizeText("mainTitle") + " | " + LocalizeText("msgBuild") + " 1.59.52.267");
  CloseWindow();
  // The command line is changed while no window is open, and the second window's caption reflects
  // it.
  commandLine.hasFiles = true;
  commandLine.label = "Holiday";
  CzorvoDlg& labelled = OpenWindow();
  std::string caption = labelled.windowTitle().toStdString();
  // Only the tail is compared, taking as many characters from the end as the expected suffix has.
  EXPECT_EQ(caption.substr(caption.size() - std::string(" - Holiday uploader").size()),
            " - Holiday uploader");
}

TEST_F(FrameTest, MinimumSizeFollowsTheScreen) {
  EXPECT_EQ(CzorvoDlg::MinimumSizeFor({800, 600}), QSize(632, 524));
  EXPECT_EQ(CzorvoDlg::MinimumSizeFor({1024, 768}), QSize(914, 680));
  // 801x600 still gives the 800x600 result, so one extra pixel of width does not move to the
  // larger size.
  EXPECT_EQ(CzorvoDlg::MinimumSizeFor({801, 600}), QSize(632, 524));
  CzorvoDlg& main = OpenWindow();
  // The opened window applies the same rule to the size of the screen it is on.
  EXPECT_EQ(main.minimumSize(), CzorvoDlg::MinimumSizeFor(main.screen()->size()));
}

TEST_F(FrameTest, LayoutSurvivesTheMinimumSizeInEnglishAndCzech) {
  // 1033 and 1029 are the languages the screenshots label en and cs; UseLanguage rebuilds the
  // language, session and UiApp for each.
  for (int languageId : {1033, 1029}) {
    UseLanguage(languageId);
    CzorvoDlg& main = OpenWindow();
    // The minimum size leaves the least room, which is where cut or overflowing controls show.
    main.resize(main.minimumSize());
    for (const char* page : {kLoginPage, kCreateAccountPage}) {
      main.Pages().JumpTo(page);
      // Events are processed so layouts settle after the page switch before positions are read.
      QCoreApplication::processEvents();
      ExpectLaidOut(main.Pages().Page(page));
      ExpectLaidOut(main.Footer());
      for (QWidget* w : main.Pages().Page(page)->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
          EXPECT_FALSE(label->text().startsWith("?")) << w->objectName().toStdString();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
          EXPECT_FALSE(button->text().startsWith("?")) << w->objectName().toStdString();
        }
      }
      uitest::SaveScreenshot(&main, std::string("minimum-") + (languageId == 1029 ? "cs-" : "en-") + page);
    }
    // A logged-in user with the longest name, the VIP mark and a news item.
    session->userID = 7;
    session->name = std::string(25, 'n');
    session->userType = 111;
    session->newsUrl = "http://localhost/news/";
    session->newsCaption = "Co je nového ve službě";
    // The footer is refreshed after the session fields are set, and the albums page is shown
    // before its marks and layout are checked.
    main.Footer()->RefreshUser();
    main.Pages().JumpTo(kAlbumsPage);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.Footer()->VipMark()->isVisible());
    EXPECT_TRUE(main.Footer()->NewsLink()->isVisible());
    ExpectLaidOut(main.Footer());
    uitest::SaveScreenshot(&main,
                           std::string("minimum-") + (languageId == 1029 ? "cs-" : "en-") + "logged-in");
    session->userID = 0;
    CloseWindow();
  }
}

TEST_F(FrameTest, PlacementIsSavedAtCloseAndRestoredNextTime) {
  CzorvoDlg& main = OpenWindow();
  main.setGeometry(40, 30, 700, 560);
  CloseWindow();
  std::string saved = ReadSetting(kPlacementSection, kPlacementEntry);
  // Saved as left, top, right, bottom and four more numbers: 40+700 gives 740 and 30+560 gives
  // 590.
  EXPECT_EQ(saved, "40,30,740,590,1,0,0,0");

  CzorvoDlg& again = OpenWindow();
  // The next window comes back with the same position and size.
  EXPECT_EQ(again.geometry(), QRect(40, 30, 700, 560));
  CloseWindow();

  // Seven numbers are not a placement: the window opens at its default place.
  WriteSetting(kPlacementSection, kPlacementEntry, "40,30,740,590,1,0,0");
  CzorvoDlg& fresh = OpenWindow();
  // Opening at the default place shows as a size equal to the minimum size.
  EXPECT_EQ(fresh.size(), fresh.minimumSize());
  CloseWindow();

  // A placement off the screen comes back onto it.
  WriteSetting(kPlacementSection, kPlacementEntry, "5000,4000,5700,4560,1,0,0,0");
  CzorvoDlg& moved = OpenWindow();
  // The check is only that the whole window lies within the screen's available area.
  EXPECT_TRUE(moved.screen()->availableGeometry().contains(moved.geometry()));
}

TEST_F(FrameTest, ShiftCtrlDoubleClickOnAPageOpensTheTraceWindow) {
  CzorvoDlg& main = OpenWindow();
  QWidget* page = main.Pages().Current();
  // Plain and Shift-only double clicks come first to show that neither opens the window; only
  // Shift with Ctrl does.
  QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_FALSE(ui->TraceWindowOpen());
  QTest::mouseDClick(page, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  EXPECT_FALSE(ui->TraceWindowOpen());
  QTest::mouseDClick(page, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(5, 5));
  ASSERT_TRUE(ui->TraceWindowOpen());
  EXPECT_TRUE(ui->TraceWindow()->windowTitle().startsWith("Trace - WinVer "));
  EXPECT_EQ(ui->TraceWindow()->LevelFilter(), 10);
  // The gesture does not close it again; closing the window does.
  QTest::mouseDClick(page, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(5, 5));
  EXPECT_TRUE(ui->TraceWindowOpen());
  ui->TraceWindow()->close();
  EXPECT_FALSE(ui->TraceWindowOpen());
}

TEST_F(FrameTest, ToolTipsFollowTheirKeysAndTheAsItStandsMark) {
  CzorvoDlg& main = OpenWindow();
  auto* account = dynamic_cast<CreateAccountDlg*>(main.Pages().Page(kCreateAccountPage));
  ASSERT_NE(account, nullptr);
  main.Pages().JumpTo(kCreateAccountPage);
  EXPECT_EQ(account->ToolTipText(account->NicknameEdit()).toStdString(), LocalizeText("btnNickTool"));
  // A key beginning with @@@ is not looked up; the text after the mark is shown as it stands.
  account->SetToolTipKey(account->NicknameEdit(), "@@@Plain words");
  EXPECT_EQ(account->ToolTipText(account->NicknameEdit()).toStdString(), "Plain words");
  // A ToolTip help event sent straight to the edit shows the tooltip the way hovering would,
  // without moving the mouse.
  QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), account->NicknameEdit()->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(account->NicknameEdit(), &help);
  EXPECT_EQ(QToolTip::text().toStdString(), "Plain words");
  // Hiding the tooltip keeps it from lingering into later tests.
  QToolTip::hideText();
}

TEST_F(FrameTest, VideoToolProgressReachesTheFooterFromAnyThread) {
  CzorvoDlg& main = OpenWindow();
  // Send is called from a worker thread; WaitFor keeps the interface thread serving events until
  // the label changes, and the worker is joined only after that.
  std::thread worker([&] { main.Target().Send(kMsgProgress, 42, 0); });
  ASSERT_TRUE(uitest::WaitFor([&] { return !main.Footer()->StatusLabel()->text().isEmpty(); }));
  worker.join();
  // 42 gives the updating text with " (42 %)"; 100 gives the finished text and 0 empties the
  // label, as the steps below check.
  EXPECT_EQ(main.Footer()->StatusLabel()->text().toStdString(), LocalizeText("msgUpdating") + " (42 %)");
  main.Target().Post(kMsgProgress, 100, 0);
  ASSERT_TRUE(uitest::WaitFor([&] {
    return main.Footer()->StatusLabel()->text().toStdString() == LocalizeText("msgUpdateFinished");
  }));
  main.Target().Post(kMsgProgress, 0, 0);
  ASSERT_TRUE(uitest::WaitFor([&] { return main.Footer()->StatusLabel()->text().isEmpty(); }));
}

TEST_F(FrameTest, EnterAndEscapeDoNotCloseTheWindow) {
  CzorvoDlg& main = OpenWindow();
  // Escape and Return are sent to the window itself; it stays visible, and close is what hides it.
  QTest::keyClick(&main, Qt::Key_Escape);
  QTest::keyClick(&main, Qt::Key_Return);
  EXPECT_TRUE(main.isVisible());
  main.close();
  EXPECT_FALSE(main.isVisible());
}

TEST(LoginEmail, PastedAddressesLoseTheCharactersAroundThem) {
  // Spaces, tabs, line ends, quotes, angle brackets and trailing , ; : . are removed; dots inside
  // the address stay, and "...:" becomes empty.
  EXPECT_EQ(TrimEmail(" <jana@example.org>; "), "jana@example.org");
  EXPECT_EQ(TrimEmail("\t\"jana@example.org\",\r\n"), "jana@example.org");
  EXPECT_EQ(TrimEmail("'a.b@c.d.'"), "a.b@c.d");
  EXPECT_EQ(TrimEmail("...:"), "");
}

TEST_F(FrameTest, EmailHistoryMenuChoosesAndRemovesAddresses) {
  // Two addresses in history, the newer one also being the remembered email.
  WriteList("setup", "EmailHistory", "email", {"old@example.org", "new@example.org"});
  WriteSetting("setup", "email", "new@example.org");
  CzorvoDlg& main = OpenWindow();
  CLoginDlg* login = LoginPage(main);
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->HistoryButton()->isEnabled());
  QMenu menu;
  login->FillHistoryMenu(menu);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), "old@example.org");

  login->SetPasswordTyped("typed");
  login->RememberBox()->setChecked(true);
  // Choosing another address clears the typed password and the Remember mark set just before.
  login->ChooseHistoryEmail("old@example.org");
  EXPECT_EQ(login->EmailEdit()->text().toStdString(), "old@example.org");
  EXPECT_FALSE(login->RememberBox()->isChecked());
  EXPECT_TRUE(login->PasswordEdit()->text().isEmpty());
  // Focus is only demanded when the window is active, since an inactive window gives no widget
  // focus.
  EXPECT_TRUE(login->PasswordEdit()->hasFocus() || !main.isActiveWindow());

  login->RemoveHistoryEmail("old@example.org");
  EXPECT_EQ(ReadList("setup", "EmailHistory", "email"), (StringList{"new@example.org"}));
  login->RemoveHistoryEmail("new@example.org");
  // With the last address removed, the history button is disabled.
  EXPECT_FALSE(login->HistoryButton()->isEnabled());
}

TEST_F(FrameTest, PasswordFieldStandsForTheRememberedDigestUntilTyped) {
  CzorvoDlg& main = OpenWindow();
  CLoginDlg* login = LoginPage(main);
  const std::string digest = "00112233445566778899aabbccddeeff";
  // In stored mode PasswordDigest returns the remembered digest while the field shows other text.
  login->SetPasswordStored(digest);
  EXPECT_TRUE(login->PasswordStored());
  EXPECT_EQ(login->PasswordDigest(), digest);
  // The field never holds the digest itself.
  EXPECT_EQ(login->PasswordEdit()->text().toStdString().find(digest), std::string::npos);

  login->PasswordEdit()->setFocus();
  // Typing leaves stored mode; the digest is then worked out from the typed text.
  QTest::keyClicks(login->PasswordEdit(), "demo");
  EXPECT_FALSE(login->PasswordStored());
  EXPECT_EQ(login->PasswordEdit()->text().toStdString(), "demo");
  EXPECT_EQ(login->PasswordDigest(), "fe9d483299598c8a8a7727714d57daa4");  // MD5 of "demo"
  // An empty typed password gives an empty digest, not the digest of an empty string.
  login->SetPasswordTyped({});
  EXPECT_EQ(login->PasswordDigest(), "");
}

TEST_F(FrameTest, UncheckingRememberClearsTheStoredDigestAtOnce) {
  WriteSetting("setup", "email", "");
  CzorvoDlg& main = OpenWindow();
  CLoginDlg* login = LoginPage(main);
  // The digest is written after the window opened, so its removal can come only from the Remember
  // box.
  WriteProtectedSetting("setup", "pass", "00112233445566778899aabbccddeeff");
  login->RememberBox()->setChecked(true);
  // Checking then unchecking: the uncheck alone empties the protected setting, with no login.
  login->RememberBox()->setChecked(false);
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), "");
}

TEST_F(FrameTest, LoginAgainstAnUnreachableServiceExplainsAndStaysOnTheLoginPage) {
  CzorvoDlg& main = OpenWindow();
  CLoginDlg* login = LoginPage(main);
  login->EmailEdit()->setText("jana@example.org");
  login->SetPasswordTyped("secret");
  std::string caption, text;
  uitest::OnNextModal<CKorvelMessageBox>([&](CKorvelMessageBox* box) {
    caption = box->windowTitle().toStdString();
    text = box->Text().toStdString();
    // Button 0 ends the error box so the login call can return.
    box->Button(0)->click();
  });
  login->LoginButton()->click();
  EXPECT_EQ(caption, LocalizeText("loginError"));
  // The failure text from UnreachableServices is shown as it is.
  EXPECT_EQ(text, "The service cannot be reached.");
  EXPECT_EQ(main.Pages().CurrentName(), kLoginPage);
  EXPECT_FALSE(session->loggedIn);
  // The address is saved and put into history even though the login failed.
  EXPECT_EQ(ReadSetting("setup", "email"), "jana@example.org");
  EXPECT_EQ(ReadList("setup", "EmailHistory", "email"), (StringList{"jana@example.org"}));
  // "Remember" was not checked: nothing is stored.
  EXPECT_EQ(ReadProtectedSetting("setup", "pass"), "");
}

}  // namespace

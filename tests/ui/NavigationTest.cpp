// The wizard's road: the navigation table, and the page manager's protocol
// (who is asked, who may refuse, what the new page is told).
#include <QWidget>

#include "tests/ui/UiTestEnv.h"
#include "ui/Navigation.h"
#include "ui/PageManager.h"
#include "ui/ZorvoDialog.h"

namespace {

// One row of the navigation table: the current page, whether the albums are known to be empty, the
// page the send-link page was opened from, and the expected target and direction.
struct Case {
  std::string current;
  bool albumsEmpty;
  std::string openedFrom;
  std::string target;  // "" stays
  NavDirection direction;
};

// From no page, Next goes to the login page. From the login page it goes to the albums page, or to
// the edit-photos page when the albums are empty. The send-link page returns to whichever page
// opened it.
TEST(NavigationTable, NextFollowsTheTable) {
  const Case cases[] = {
      {"", false, "", kLoginPage, NavDirection::Next},
      {kLoginPage, false, "", kAlbumsPage, NavDirection::Next},
      {kLoginPage, true, "", kEditPhotosPage, NavDirection::Next},
      {kCreateAccountPage, false, "", "", NavDirection::Next},
      {kAlbumsPage, false, "", kEditPhotosPage, NavDirection::Next},
      {kEditPhotosPage, false, "", kCopyPage, NavDirection::Next},
      {kEditPhotoDetailPage, false, "", kCopyPage, NavDirection::Next},
      {kCopyPage, false, "", kPostCopyPage, NavDirection::Next},
      {kPostCopyPage, false, "", "", NavDirection::Next},
      {kEditUserDetailPage, false, "", kAlbumsPage, NavDirection::Next},
      {kSendEmailPage, false, kPostCopyPage, kPostCopyPage, NavDirection::Next},
      {kSendEmailPage, false, kAlbumsPage, kAlbumsPage, NavDirection::Next},
  };
  for (const Case& c : cases) {
    NavStep step = NextStep(c.current, {c.albumsEmpty, c.openedFrom});
    EXPECT_EQ(step.target, c.target) << "next from " << c.current;
    // A row that stays has no direction worth checking, so only moving rows compare it.
    if (!c.target.empty()) {
      EXPECT_EQ(step.direction, c.direction) << c.current;
    }
  }
  // Going on from the send-link page back to the post-copy page carries no argument along.
  EXPECT_FALSE(NextStep(kSendEmailPage, {false, kPostCopyPage}).passArgument);
}

// Back from the copy page is a Jump rather than a Back; the albums page has nowhere to go back to.
TEST(NavigationTable, BackFollowsTheTable) {
  const Case cases[] = {
      {kLoginPage, false, "", kCreateAccountPage, NavDirection::Back},
      {kCreateAccountPage, false, "", kLoginPage, NavDirection::Back},
      {kAlbumsPage, false, "", "", NavDirection::Back},
      {kEditPhotosPage, false, "", kAlbumsPage, NavDirection::Back},
      {kEditPhotoDetailPage, false, "", kEditPhotosPage, NavDirection::Back},
      {kCopyPage, false, "", kEditPhotosPage, NavDirection::Jump},
      {kPostCopyPage, false, "", kAlbumsPage, NavDirection::Back},
      {kEditUserDetailPage, false, "", kAlbumsPage, NavDirection::Back},
      {kSendEmailPage, false, kPostCopyPage, kPostCopyPage, NavDirection::Back},
      {kSendEmailPage, false, kAlbumsPage, kAlbumsPage, NavDirection::Back},
  };
  for (const Case& c : cases) {
    NavStep step = BackStep(c.current, {c.albumsEmpty, c.openedFrom});
    EXPECT_EQ(step.target, c.target) << "back from " << c.current;
    if (!c.target.empty()) {
      EXPECT_EQ(step.direction, c.direction) << c.current;
    }
  }
}

// A page that records what it is asked and answers as told.
class RecordingPage : public CZorvoDialog {
 public:
  // log_ refers to the caller's vector, so that vector must outlive the page. Each hook appends
  // "Page.Hook", which lets a test compare the whole order of calls.
  RecordingPage(const std::string& name, std::vector<std::string>& log, QWidget* parent)
      : CZorvoDialog(name, parent), log_(log) {}
  void InitTexts() override { log_.push_back(PageName() + ".InitTexts"); }
  void InitLayout() override { log_.push_back(PageName() + ".InitLayout"); }
  void InitData() override { log_.push_back(PageName() + ".InitData"); }
  // Logs "(back)" when the manager says the page was entered by going back, and "()" otherwise.
  void OnEnter(bool fromBack) override {
    log_.push_back(PageName() + ".OnEnter(" + (fromBack ? "back" : "") + ")");
  }
  // The argument is the name of the page being switched to; returning allowLeave as false keeps
  // this page current.
  bool OnLeave(const std::string& next) override {
    log_.push_back(PageName() + ".OnLeave(" + next + ")");
    return allowLeave;
  }
  bool OnNext() override {
    log_.push_back(PageName() + ".OnNext");
    return allowNext;
  }
  bool OnBack() override {
    log_.push_back(PageName() + ".OnBack");
    return allowBack;
  }
  // All three answers start true, so a page allows every switch until a test sets one of them to
  // false.
  bool allowLeave = true, allowNext = true, allowBack = true;

 private:
  std::vector<std::string>& log_;
};

// Builds the nine pages under one frame, registers them with the manager, and routes the manager's
// albums-empty question to the albumsEmpty field.
class PageManagerTest : public ::testing::Test {
 protected:
  PageManagerTest() : manager(&frame) {
    for (const char* name : {kAlbumsPage, kLoginPage, kCreateAccountPage, kEditPhotosPage, kCopyPage,
                             kEditPhotoDetailPage, kEditUserDetailPage, kSendEmailPage, kPostCopyPage}) {
      auto* page = new RecordingPage(name, log, &frame);
      pages[name] = page;
      manager.AddPage(page);
    }
    // The field is read at call time, so a test can change it just before GoNext.
    manager.knownAlbumsEmpty = [this] { return albumsEmpty; };
    // Tests see only the log entries made after construction.
    log.clear();
  }
  // Places the manager on a page by a jump without an argument, then clears the log so the test
  // sees only its own step.
  void GoTo(const char* name) {
    manager.Switch(NavDirection::Jump, name, {});
    log.clear();
  }

  QWidget frame;
  std::vector<std::string> log;
  // The pages are parented to frame, so they are owned by Qt rather than by this map.
  std::map<std::string, RecordingPage*> pages;
  // frame is declared before manager, so it is constructed first and destroyed after the manager.
  CPageManager manager;
  bool albumsEmpty = false;
};

// Uses a separate frame and manager so the fixture's pages stay out of the log. Initialize runs
// the three init hooks in this order and leaves the page hidden, and adding a page does not make
// it current.
TEST_F(PageManagerTest, PagesAreInitializedOnceInOrderAndHidden) {
  std::vector<std::string> initLog;
  QWidget otherFrame;
  CPageManager other(&otherFrame);
  auto* page = new RecordingPage("CLoginDlg", initLog, &otherFrame);
  other.AddPage(page);
  page->Initialize();
  EXPECT_EQ(initLog,
            (std::vector<std::string>{"CLoginDlg.InitTexts", "CLoginDlg.InitLayout", "CLoginDlg.InitData"}));
  EXPECT_TRUE(page->isHidden());
  EXPECT_EQ(other.Current(), nullptr);
}

// With no current page there is nobody to ask, so only the login page's OnEnter is logged.
TEST_F(PageManagerTest, FirstNextShowsTheLoginPage) {
  ASSERT_TRUE(manager.GoNext());
  EXPECT_EQ(manager.CurrentName(), kLoginPage);
  EXPECT_EQ(log, (std::vector<std::string>{"CLoginDlg.OnEnter()"}));
  EXPECT_TRUE(pages[kLoginPage]->isVisibleTo(&frame));
}

// Order: the old page's OnNext, then OnLeave with the target's name, then the new page's OnEnter
// without "back". The argument given to GoNext is kept and can be read back through Argument().
TEST_F(PageManagerTest, NextAsksOnNextThenOnLeaveAndTheNewPageEnters) {
  GoTo(kAlbumsPage);
  ASSERT_TRUE(manager.GoNext(std::string("argument")));
  EXPECT_EQ(log, (std::vector<std::string>{"AlbumsDlg.OnNext", "AlbumsDlg.OnLeave(CEditPhotosDlg)",
                                           "CEditPhotosDlg.OnEnter()"}));
  EXPECT_EQ(std::any_cast<std::string>(manager.Argument()), "argument");
  EXPECT_TRUE(pages[kAlbumsPage]->isHidden());
  EXPECT_EQ(manager.LastDirection(), NavDirection::Next);
}

// Refusing in OnNext or in OnLeave both leave the page current and visible. On GoBack, OnLeave is
// the last thing the page is asked.
TEST_F(PageManagerTest, ARefusingPageStaysCurrent) {
  GoTo(kEditPhotosPage);
  pages[kEditPhotosPage]->allowNext = false;
  EXPECT_FALSE(manager.GoNext());
  EXPECT_EQ(manager.CurrentName(), kEditPhotosPage);
  pages[kEditPhotosPage]->allowNext = true;
  pages[kEditPhotosPage]->allowLeave = false;
  EXPECT_FALSE(manager.GoBack());
  EXPECT_EQ(log.back(), "CEditPhotosDlg.OnLeave(AlbumsDlg)");
  EXPECT_EQ(manager.CurrentName(), kEditPhotosPage);
  EXPECT_FALSE(pages[kEditPhotosPage]->isHidden());
}

// Both steps have an empty target in the table, so no page is asked anything.
TEST_F(PageManagerTest, BackOnTheAlbumsPageAndNextAfterTheUploadDoNothing) {
  GoTo(kAlbumsPage);
  EXPECT_FALSE(manager.GoBack());
  GoTo(kPostCopyPage);
  EXPECT_FALSE(manager.GoNext());
  EXPECT_TRUE(log.empty());
}

TEST_F(PageManagerTest, LoginWithoutAlbumsLeadsToTheAlbumEditingPage) {
  GoTo(kLoginPage);
  albumsEmpty = true;
  ASSERT_TRUE(manager.GoNext());
  EXPECT_EQ(manager.CurrentName(), kEditPhotosPage);
  albumsEmpty = false;
  GoTo(kLoginPage);
  ASSERT_TRUE(manager.GoNext());
  EXPECT_EQ(manager.CurrentName(), kAlbumsPage);
}

// Since the step is a Jump, OnBack is skipped and allowBack has no effect, but OnLeave is still
// asked.
TEST_F(PageManagerTest, BackFromTheUploadIsADirectJumpWithoutQuestions) {
  GoTo(kCopyPage);
  pages[kCopyPage]->allowBack = false;  // not asked
  ASSERT_TRUE(manager.GoBack());
  EXPECT_EQ(log, (std::vector<std::string>{"CCopyDlg.OnLeave(CEditPhotosDlg)", "CEditPhotosDlg.OnEnter()"}));
}

// Without an argument, the jump to login asks no OnBack and enters normally. With an argument such
// as 1, it counts as going back and the argument is dropped. A jump to any other page keeps its
// argument, here 7.
TEST_F(PageManagerTest, JumpToLoginCountsAsBackOnlyWithAnArgument) {
  GoTo(kAlbumsPage);
  ASSERT_TRUE(manager.JumpTo(kLoginPage));
  EXPECT_EQ(log, (std::vector<std::string>{"AlbumsDlg.OnLeave(CLoginDlg)", "CLoginDlg.OnEnter()"}));

  GoTo(kAlbumsPage);
  ASSERT_TRUE(manager.JumpTo(kLoginPage, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"AlbumsDlg.OnBack", "AlbumsDlg.OnLeave(CLoginDlg)",
                                           "CLoginDlg.OnEnter(back)"}));
  EXPECT_FALSE(manager.Argument().has_value());

  GoTo(kAlbumsPage);
  ASSERT_TRUE(manager.JumpTo(kEditUserDetailPage, 7));
  EXPECT_EQ(std::any_cast<int>(manager.Argument()), 7);
  EXPECT_EQ(manager.LastDirection(), NavDirection::Jump);
}

// Opened from the post-copy page with 3, the page's GoNext(5) returns to the post-copy page with
// no argument. Opened from the albums page, GoBack returns to the albums page.
TEST_F(PageManagerTest, TheSendLinkPageReturnsWhereItWasOpenedFromWithoutArgument) {
  GoTo(kPostCopyPage);
  manager.JumpTo(kSendEmailPage, 3);
  ASSERT_TRUE(manager.GoNext(5));
  EXPECT_EQ(manager.CurrentName(), kPostCopyPage);
  EXPECT_FALSE(manager.Argument().has_value());

  GoTo(kAlbumsPage);
  manager.JumpTo(kSendEmailPage);
  ASSERT_TRUE(manager.GoBack());
  EXPECT_EQ(manager.CurrentName(), kAlbumsPage);
}

// An unknown name makes JumpTo return false and leaves the current page as it was.
TEST_F(PageManagerTest, UnknownPagesAreRefused) {
  GoTo(kAlbumsPage);
  EXPECT_FALSE(manager.JumpTo("NoSuchDlg"));
  EXPECT_EQ(manager.CurrentName(), kAlbumsPage);
}

// A text starting with "@@@" is shown with that prefix cut off, so "@@@" alone gives an empty
// tooltip. An empty text stays empty, and any other text is localized as a key.
TEST(ToolTipRule, AsItStandsOrLocalized) {
  uitest::TestLanguage localization(1033);
  EXPECT_EQ(ToolTipFor("@@@Word"), "Word");
  EXPECT_EQ(ToolTipFor("@@@"), "");
  EXPECT_EQ(ToolTipFor(""), "");
  EXPECT_EQ(ToolTipFor("msgLogoutTool"), localization->Localize("msgLogoutTool"));
  EXPECT_NE(ToolTipFor("msgLogoutTool").find("Log out"), std::string::npos);
}

}  // namespace

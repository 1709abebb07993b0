// The trace window: what it lists, how it unfolds XML, its filter, its cap,
// its buttons and how messages from other threads reach it.
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <thread>

#include "app/KorvelBuffer.h"
#include "app/Trace.h"
#include "tests/ui/UiTestEnv.h"
#include "ui/KorvelTraceWnd.h"
#include "ui/TraceElements.h"

namespace {

using testsupport::IsolatedEnvTest;

std::string ItemText(const QTreeWidgetItem* item) { return item->text(0).toStdString(); }

// The text after the prefix "(LL) (tid) date time ".
std::string MessagePart(const QTreeWidgetItem* item) {
  // The prefix length comes from a newly built level-10 prefix, so the cut is right only while
  // prefixes for every level, thread and time have that same length.
  std::string text = ItemText(item);
  return text.substr(MakeTracePrefix(MakeTraceTag(10)).size());
}

class TraceWindowTest : public IsolatedEnvTest {
 protected:
  TraceWindowTest() : window(10, "Trace", [this] { ++closeRequests; }) {}
  // Adds the message directly, bypassing the path between threads used in the last test.
  void Add(int level, const std::string& text) { window.AddMessage(MakeTraceTag(level), text); }
  QTreeWidget* tree() { return window.Tree(); }

  // Declared before window so it is initialised before the window's constructor stores the
  // callback that increments it.
  int closeRequests = 0;
  CKorvelTraceWnd window;
};

// Only top-level elements become nodes; the surrounding text ("answer ", " end") is dropped. An
// element holding another element shows "..." before its closing tag and lists the inner element
// as a child.
TEST(TraceElements, ElementsUnfoldIntoChildrenWithNestedOnesMarked) {
  std::vector<TraceNode> nodes;
  EXPECT_TRUE(ExpandTraceElements("answer <id>12</id><list><item>ab</item></list> end", nodes));
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].text, "<id>12</id>");
  EXPECT_TRUE(nodes[0].children.empty());
  EXPECT_EQ(nodes[1].text, "<list><item>ab</item>...</list>");
  ASSERT_EQ(nodes[1].children.size(), 1u);
  EXPECT_EQ(nodes[1].children[0].text, "<item>ab</item>");
}

// Each text lacks a complete element, so the function returns false and leaves nodes empty.
TEST(TraceElements, TextsWithoutCompleteElementsGiveNothing) {
  const char* cases[] = {
      "an <open> tag that is never closed",  // no closing tag
      "no markup at all",
      "a <> b </>",      // "<" not two characters before ">"
      "x > y <z>1</z>",  // the first ">" comes before the first "<"
  };
  for (const char* text : cases) {
    std::vector<TraceNode> nodes;
    EXPECT_FALSE(ExpandTraceElements(text, nodes)) << text;
    EXPECT_TRUE(nodes.empty()) << text;
  }
}

// <a> gets "..." because it holds <b>; <c>, holding only plain text, keeps its text unchanged and
// has no children.
TEST(TraceElements, OnlyContentHoldingElementsIsMarkedWithDots) {
  std::vector<TraceNode> nodes;
  ASSERT_TRUE(ExpandTraceElements("<a><b>x</b></a><c>abcdef</c>", nodes));
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].text, "<a><b>x</b>...</a>");
  EXPECT_EQ(nodes[1].text, "<c>abcdef</c>");
  EXPECT_TRUE(nodes[1].children.empty());
}

TEST_F(TraceWindowTest, MessageWithElementsListsOneItemWithTwoChildren) {
  Add(kTraceNotice, "GetAlbums (R): <id>12</id><list><item>ab</item></list>");
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* top = tree()->topLevelItem(0);
  // The top item keeps the whole message; its elements are added beneath it as children.
  EXPECT_EQ(MessagePart(top), "GetAlbums (R): <id>12</id><list><item>ab</item></list>");
  ASSERT_EQ(top->childCount(), 2);
  EXPECT_EQ(ItemText(top->child(0)), "<id>12</id>");
  EXPECT_EQ(top->child(0)->childCount(), 0);
  EXPECT_EQ(ItemText(top->child(1)), "<list><item>ab</item>...</list>");
  ASSERT_EQ(top->child(1)->childCount(), 1);
  EXPECT_EQ(ItemText(top->child(1)->child(0)), "<item>ab</item>");

  // The tag is stored as the item's UserRole data, with the level in its top four bits: tag >> 28
  // gives 10 for a notice.
  const uint32_t tag = top->data(0, Qt::UserRole).toUInt();
  EXPECT_EQ(tag >> 28, 10u);
  // A child carries its parent's tag with kElementBits set, which tells element lines from message
  // lines.
  EXPECT_EQ(top->child(0)->data(0, Qt::UserRole).toUInt(), tag | CKorvelTraceWnd::kElementBits);
}

TEST_F(TraceWindowTest, LineBreaksAreRemovedNotReplaced) {
  Add(kTraceNotice, "first\r\nsecond\nthird\r");
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  // "\r" and "\n" are deleted, not turned into spaces, so "first\r\nsecond" becomes "firstsecond".
  EXPECT_EQ(MessagePart(tree()->topLevelItem(0)), "firstsecondthird");
}

TEST_F(TraceWindowTest, FilterDropsLaterMessagesAboveTheChosenLevel) {
  Add(kTraceNotice, "before");
  // The user picks "1 (error)" in the combo box.
  QComboBox* combo = window.LevelCombo();
  // Ten entries for levels 1 to 10 (index = level − 1); index 9, level 10, is the start, so
  // nothing is filtered.
  ASSERT_EQ(combo->count(), 10);
  EXPECT_EQ(combo->itemText(0).toStdString(), "1 (error)");
  EXPECT_EQ(combo->itemText(4).toStdString(), "5 (warning)");
  EXPECT_EQ(combo->itemText(9).toStdString(), "10 (notice)");
  EXPECT_EQ(combo->currentIndex(), 9);
  combo->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt sends only for user picks, so the test emits
  // it to run the window's handler.
  emit combo->activated(0);
  EXPECT_EQ(window.LevelFilter(), 1);

  Add(kTraceWarning, "warning");
  Add(kTraceNotice, "notice");
  Add(kTraceError, "error");
  // Warning (5) and notice (10) are above level 1 and are dropped, while "before", listed earlier,
  // is not removed.
  ASSERT_EQ(tree()->topLevelItemCount(), 2);  // what was listed stays
  EXPECT_EQ(MessagePart(tree()->topLevelItem(0)), "before");
  EXPECT_EQ(MessagePart(tree()->topLevelItem(1)), "error");
}

TEST_F(TraceWindowTest, ListKeepsTheNewest201Messages) {
  for (int i = 0; i < 250; ++i) Add(kTraceNotice, "message " + std::to_string(i));
  // 250 messages against a cap of 201: the oldest 49 (0 to 48) are removed, so the list runs from
  // 49 to 249.
  ASSERT_EQ(tree()->topLevelItemCount(), 201);
  EXPECT_EQ(MessagePart(tree()->topLevelItem(0)), "message 49");
  EXPECT_EQ(MessagePart(tree()->topLevelItem(200)), "message 249");
}

TEST_F(TraceWindowTest, LevelsHaveTheirColoursAndElementLinesAreLighter) {
  Add(kTraceError, "e <a>1</a>");
  Add(kTraceWarning, "w");
  Add(kTraceNotice, "n");
  Add(3, "three");
  // Masking with 0xffffff drops the alpha byte so that only the RGB value is compared.
  auto colour = [&](QTreeWidgetItem* item) { return item->foreground(0).color().rgb() & 0xffffff; };
  EXPECT_EQ(colour(tree()->topLevelItem(0)), 0xff0000u);
  EXPECT_EQ(colour(tree()->topLevelItem(0)->child(0)), 0xff8080u);
  EXPECT_EQ(colour(tree()->topLevelItem(1)), 0x0000ffu);
  EXPECT_EQ(colour(tree()->topLevelItem(2)), 0x000000u);
  // Level 3 gets the warning's blue, not the notice's black.
  EXPECT_EQ(colour(tree()->topLevelItem(3)), 0x0000ffu);
}

TEST_F(TraceWindowTest, ButtonsFollowTheListAndTheSelection) {
  auto enabled = [&] {
    return std::vector<bool>{window.CopyAllButton()->isEnabled(), window.CopyButton()->isEnabled(),
                             window.DeleteButton()->isEnabled(), window.DeleteAllButton()->isEnabled()};
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  Add(kTraceNotice, "one <x>1</x>");
  Add(kTraceNotice, "two");
  // With items but no selection, only Copy All and Delete All are enabled.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, true}));

  // Copy All: every line, children indented by two spaces per level.
  QApplication::clipboard()->setText("untouched");
  window.CopyAllButton()->click();
  std::string all = QApplication::clipboard()->text().toStdString();
  std::string prefix = MakeTracePrefix(MakeTraceTag(kTraceNotice));
  // The clipboard holds exactly AllText, not the earlier "untouched".
  ASSERT_EQ(all.size(), window.AllText().size());
  // Lines end with "\r\n", and a child line is indented by two spaces.
  EXPECT_NE(all.find("one <x>1</x>\r\n  <x>1</x>\r\n"), std::string::npos) << all;
  // The last line has no trailing line break.
  EXPECT_EQ(all.substr(all.size() - 3), "two");

  // Selecting a line, here a child, enables Copy and Delete; Copy takes just that line's text.
  tree()->setCurrentItem(tree()->topLevelItem(0)->child(0));
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
  window.CopyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "<x>1</x>");

  tree()->setCurrentItem(tree()->topLevelItem(1));
  // Delete removes the selected top-level item, leaving only "one".
  window.DeleteButton()->click();
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(MessagePart(tree()->topLevelItem(0)), "one <x>1</x>");

  window.DeleteAllButton()->click();
  EXPECT_EQ(tree()->topLevelItemCount(), 0);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  // With nothing listed Copy All leaves the clipboard alone.
  QApplication::clipboard()->setText("kept");
  // Called directly because the button is disabled and clicking it would do nothing, so this tests
  // CopyAll's own guard.
  window.CopyAll();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kept");
}

TEST_F(TraceWindowTest, EscapeAsksTheOwnerToCloseTheWindow) {
  window.show();
  // reject, which Escape triggers, and close each call the owner's callback once.
  window.reject();
  EXPECT_EQ(closeRequests, 1);
  window.close();
  EXPECT_EQ(closeRequests, 2);
}

TEST_F(TraceWindowTest, MessagesFromWorkerThreadsArriveInOrderAndClosedWindowsFreeTheirBuffers) {
  // Routes TraceText calls from any thread to this window's target.
  SetTraceWindow(&window.Target());
  std::thread worker([] {
    for (int i = 0; i < 5; ++i) TraceText(kTraceNotice, "from worker " + std::to_string(i));
  });
  // Joining first posts all five worker messages before the interface thread's, fixing the
  // expected order.
  worker.join();
  TraceText(kTraceNotice, "from the interface thread");
  // Messages posted to the target are listed only as events are processed, so the test waits for
  // all six.
  ASSERT_TRUE(uitest::WaitFor([&] { return tree()->topLevelItemCount() == 6; }));
  EXPECT_EQ(MessagePart(tree()->topLevelItem(0)), "from worker 0");
  EXPECT_EQ(MessagePart(tree()->topLevelItem(5)), "from the interface thread");
  // A worker's messages carry its own thread id.
  EXPECT_NE(tree()->topLevelItem(0)->data(0, Qt::UserRole).toUInt(),
            tree()->topLevelItem(5)->data(0, Qt::UserRole).toUInt());

  // Queued but never handled: the window frees the buffers (the leak checker watches).
  TraceText(kTraceNotice, "queued and dropped");
  // Unregistering before Detach keeps further TraceText calls away from the window.
  SetTraceWindow(nullptr);
  window.Detach();
  // Had Detach not dropped the queued message, processing events here would list it and the count
  // would become 7.
  QCoreApplication::processEvents();
  EXPECT_EQ(tree()->topLevelItemCount(), 6);
  // Once detached, the target refuses new posts.
  EXPECT_FALSE(window.Target().Post(kMsgTraceText, 0, 0));
}

}  // namespace

// Marking by hand in the windows: the list window's rows and labels, the marking window's keys,
// its 요약 boxes, restore, and what stays in manual_edited_texts.
#include "options/manual_marking.hpp"
#include "options/ui/marking_windows.hpp"
#include "options/ui/option_windows.hpp"
#include "options_fixture.hpp"

namespace kestrin {
namespace {

class MarkingWindows : public test::OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    open_workbook({{"3", "Passage three."}, {7, "Seven [[has]] its [[own]] marks."}, {"5", "Five."}});
  }
  // The list window of a type, through its launcher, for these ids.
  ManualQuestionPopup문제선택* open_list(const char* opener, const std::string& ids) {
    box_ids = ids;
    frame->openers.open(opener);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* l = dynamic_cast<LauncherOptionsWindow*>(w); l && l->isVisible()) l->button()->click();
    QCoreApplication::processEvents();
    return find_window<ManualQuestionPopup문제선택>();
  }
  ManualPlacementPopup* press_row(ManualQuestionPopup문제선택* list, int row) {
    list->row_button(row)->click();
    QCoreApplication::processEvents();
    return find_window<ManualPlacementPopup>();
  }
};

TEST_F(MarkingWindows, AMarkUnderTheNormalKeyServesEveryRowOfThatId) {
  auto* list = open_list("어휘3단계_option", "3\n5\n3");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->row_count(), 3);
  auto* marking = press_row(list, 1);
  ASSERT_NE(marking, nullptr);
  EXPECT_EQ(marking->passage_box()->toPlainText(), "Passage three.");
  EXPECT_EQ(marking->key(), "3 // 어휘3단계");
  marking->passage_box()->setPlainText("[a] [b] [c] [d] <e>");
  marking->on_confirm();
  QCoreApplication::processEvents();
  EXPECT_EQ(manual_edited_texts().find("3 // 어휘3단계").value_or(""), "[a] [b] [c] [d] <e>");
  EXPECT_EQ(list->status_text(1), "수동");
  EXPECT_EQ(list->status_text(2), "자동");
  EXPECT_EQ(list->status_text(3), "자동") << "refreshed only when its own window closes";
  // Row 3's window opens with the stored copy; 닫기 refreshes its label.
  marking = press_row(list, 3);
  EXPECT_EQ(marking->passage_box()->toPlainText(), "[a] [b] [c] [d] <e>");
  marking->on_cancel();
  EXPECT_EQ(list->status_text(3), "수동");
  // Restore and 닫기: the key is gone and the row shows 자동; the close box refreshes as 닫기 does.
  marking = press_row(list, 1);
  marking->on_restore_default();
  EXPECT_FALSE(manual_edited_texts().contains("3 // 어휘3단계"));
  EXPECT_EQ(marking->passage_box()->toPlainText(), "Passage three.");
  marking->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(list->status_text(1), "자동");
}

TEST_F(MarkingWindows, BadMarksAndAnEmptyPassageAreRefused) {
  auto* list = open_list("빈칸추론_option", "9");  // 9 is not in the queue: the box opens empty
  // 빈칸추론's window is a range window: its button opens the list after its own 확인.
  if (!list) {
    auto* w = find_window<QuestionOptions빈칸추론>();
    ASSERT_NE(w, nullptr);
    w->launcher_button()->click();
    QCoreApplication::processEvents();
    list = find_window<ManualQuestionPopup문제선택>();
  }
  ASSERT_NE(list, nullptr);
  auto* marking = press_row(list, 1);
  ASSERT_NE(marking, nullptr);
  EXPECT_EQ(marking->passage_box()->toPlainText(), "");
  marking->on_confirm();
  EXPECT_EQ(manual_edited_texts().size(), 0u);
  marking->passage_box()->setPlainText("no marks");
  marking->on_confirm();
  EXPECT_EQ(manual_edited_texts().size(), 0u);
  EXPECT_EQ(warnings(), (std::vector<std::string>{"경고/빈칸으로 출제할 부분을 [[  ]]로 표시하세요.",
                                                  "경고/빈칸으로 출제할 부분을 [[  ]]로 표시하세요."}));
  EXPECT_EQ(find_window<ManualPlacementPopup>(), marking);
  EXPECT_EQ(marking->passage_box()->toPlainText(), "no marks");
}

TEST_F(MarkingWindows, ANumericIdInColumnAFindsItsPassage) {
  auto* list = open_list("영작1_option", "7");
  ASSERT_NE(list, nullptr);
  auto* marking = press_row(list, 1);
  EXPECT_EQ(marking->passage_box()->toPlainText(), "Seven [[has]] its [[own]] marks.");
}

TEST_F(MarkingWindows, SummaryKeepsPassageAndSummaryApartWhenReopened) {
  auto* list = open_list("요약_option", "7");
  ASSERT_NE(list, nullptr);
  auto* marking = press_row(list, 1);
  ASSERT_NE(marking->summary_box(), nullptr);
  EXPECT_TRUE(marking->passage_box()->isReadOnly());
  // A queue passage with two [[ and two ]] of its own is shown whole; the summary box shows the hint.
  EXPECT_EQ(marking->passage_box()->toPlainText(), "Seven [[has]] its [[own]] marks.");
  EXPECT_TRUE(marking->summary_hint_shown());
  EXPECT_EQ(marking->summary_box()->toPlainText(), QString::fromUtf8(options::kSummaryHint));
  marking->on_confirm();  // the hint alone never passes
  EXPECT_EQ(manual_edited_texts().size(), 0u);
  // A stored copy of several paragraphs comes back into the two boxes.
  manual_edited_texts().store("7 // 요약", "Para one.\n\nPara [[two]].\n\nPara three.\n\nSo [[a]] then [[b]].");
  marking->close();
  QCoreApplication::processEvents();
  marking = press_row(list, 1);
  EXPECT_EQ(marking->passage_box()->toPlainText(), "Para one.\n\nPara [[two]].\n\nPara three.");
  EXPECT_EQ(marking->summary_box()->toPlainText(), "So [[a]] then [[b]].");
  EXPECT_FALSE(marking->summary_hint_shown());
  marking->summary_box()->setPlainText("Now [[c]] and [[d]].");
  marking->on_confirm();
  EXPECT_EQ(manual_edited_texts().find("7 // 요약").value_or(""),
            "Para one.\n\nPara [[two]].\n\nPara three.\n\nNow [[c]] and [[d]].");
}

TEST_F(MarkingWindows, MockTestMarksUseTheRowKeyAndRefreshTheComposer) {
  struct Composer : QObject, MockTestStatusRefresh {
    int refreshed = 0;
    void refresh_all_status_labels() override { ++refreshed; }
  } composer;
  frame->openers.open("순서_option", {{"실모flag", true},
                                      {"수동출제할지문번호", "5"},
                                      {"row_idx", 2},
                                      {"난이도", "Normal"},
                                      {"manual_mocktest_popup", QVariant::fromValue<QObject*>(&composer)}});
  auto* launcher = find_window<QuestionOptions순서>();
  ASSERT_NE(launcher, nullptr);
  launcher->button()->click();
  QCoreApplication::processEvents();
  auto* marking = find_window<ManualPlacementPopup>();
  ASSERT_NE(marking, nullptr);
  marking->passage_box()->setPlainText("a // b // c // d");
  marking->on_confirm();
  EXPECT_EQ(manual_edited_texts().find("5 // 순서_Normal").value_or(""), "a // b // c // d");
  EXPECT_FALSE(manual_edited_texts().contains("5 // 순서"));
  EXPECT_EQ(composer.refreshed, 1);
}

}  // namespace
}  // namespace kestrin

// The composer as the manual launch opens it: rows from the queue sheet, the hand-over to the run,
// status labels, the row "옵션" and the presets.
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <fstream>

#include "generation/ui/mocktest/manual_launch.hpp"
#include "options/ui/mocktest_composer_window.hpp"
#include "options/ui/option_windows.hpp"
#include "log_capture.hpp"
#include "options_fixture.hpp"
#include "platform/atomic_file.hpp"
#include "platform/json_state.hpp"

namespace kestrin {
namespace {

class ComposerWindow : public test::OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    open_workbook({{"1", "One."}, {"2", "Two."}, {"3", "Three."}, {"4", "Four."}, {"5", "Five."}});
    frame->openers["process_excel_실모_wrapper"] = [this](const OpenerArgs& args) {
      handed_titles = args.value("titles").toStringList();
      handed_types = args.value("types").toStringList();
      ++hand_overs;
    };
  }
  ManualMocktestPopup* open(int count) {
    frame->openers.open(opener::kManualMockTestComposer, {{"count", count}});
    return find_window<ManualMocktestPopup>();
  }
  QStringList handed_titles, handed_types;
  int hand_overs = 0;
};

TEST_F(ComposerWindow, HandsExactlyTheComposedRowsToTheRun) {
  auto* w = open(3);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "실전모의고사 수동출제");
  w->on_problem_type_change(0, "빈칸추론");
  w->on_hardness_change(0, "Hard");
  w->on_problem_type_change(1, "순서");
  w->on_waiting_type_change(2, "5");
  w->on_problem_type_change(2, "요지");
  click(w, "start");
  EXPECT_EQ(hand_overs, 1);
  EXPECT_EQ(handed_titles, (QStringList{"1", "2", "5"}));
  EXPECT_EQ(handed_types, (QStringList{"빈칸추론_Hard", "순서_Normal", "요지_Normal"}));
  EXPECT_EQ(find_window<ManualMocktestPopup>(), nullptr);
}

// The wheel over a row's menu scrolls the rows and changes no row; only a menu the teacher gave
// the focus (by a click or Tab) takes the wheel.
TEST_F(ComposerWindow, TheWheelOverAMenuScrollsTheRowsAndChangesNoRow) {
  nlohmann::ordered_json queue = nlohmann::ordered_json::array();
  for (int i = 1; i <= 40; ++i) queue.push_back({std::to_string(i), "Passage."});
  open_workbook(queue);
  auto* w = open(40);
  ASSERT_NE(w, nullptr);
  QCoreApplication::processEvents();
  QScrollBar* bar = w->findChild<QScrollArea*>()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  auto turn = [](QComboBox* menu, int notches) {
    const QPointF at(menu->width() / 2.0, menu->height() / 2.0);
    QWheelEvent wheel(at, menu->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(menu, &wheel);
    QCoreApplication::processEvents();
  };
  for (QComboBox* menu : {w->type_menu(2), w->passage_menu(3)}) {
    const int before = bar->value();
    const QString shown = menu->currentText();
    turn(menu, 3);
    EXPECT_GT(bar->value(), before) << "the rows scroll";
    EXPECT_EQ(menu->currentText(), shown) << "the menu under the pointer keeps its value";
    EXPECT_FALSE(menu->hasFocus());
  }
  // A menu with the focus takes the wheel as usual.
  bar->setValue(0);
  w->activateWindow();
  QComboBox* focused = w->type_menu(5);
  focused->setFocus(Qt::MouseFocusReason);
  const int at = bar->value();
  turn(focused, 1);
  EXPECT_NE(focused->currentText(), "어휘3단계");
  EXPECT_EQ(bar->value(), at);
  const QString picked = focused->currentText();

  click(w, "start");
  ASSERT_EQ(handed_types.size(), 40);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(handed_types[i], i == 5 ? picked + "_Normal" : QStringLiteral("어휘3단계_Normal")) << i;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(handed_titles[i], QString::number(i + 1)) << i;
}

TEST_F(ComposerWindow, MinusAndPlusKeepTheOtherRowsAsTheyWereShownAndNumbered) {
  auto* w = open(4);
  ASSERT_NE(w, nullptr);
  w->on_problem_type_change(0, "빈칸추론");
  w->on_hardness_change(0, "Hard");
  w->on_problem_type_change(1, "순서");
  w->on_waiting_type_change(2, "5");
  w->on_problem_type_change(2, "요지");
  w->on_problem_type_change(3, "빈칸추론");
  manual_edited_texts().store("4 // 빈칸추론_Normal", "Four [[marked]].");
  w->refresh_all_status_labels();
  // The "-" of row 2 (순서): the rows below move up with what they showed.
  QList<QPushButton*> minus;  // the rows' "-", in row order (made with their rows)
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == "-") minus.push_back(b);
  ASSERT_EQ(minus.size(), 4);
  minus[1]->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(w->row_count(), 3);
  EXPECT_EQ(w->number_text(0) + w->number_text(1) + w->number_text(2), "123");
  EXPECT_EQ(w->status_text(2), "수동") << "the marked row kept its status when it moved up";
  EXPECT_TRUE(w->level_menu(0)->isEnabled());
  EXPECT_EQ(w->level_menu(0)->currentText(), "Hard");
  // "+" adds one row below, numbered on.
  click(w, "plus");
  ASSERT_EQ(w->row_count(), 4);
  EXPECT_EQ(w->number_text(3), "4");
  EXPECT_TRUE(w->option_button(3)->isVisible());
  w->on_waiting_type_change(3, "2");
  click(w, "start");
  EXPECT_EQ(handed_titles, (QStringList{"1", "5", "4", "2"}));
  EXPECT_EQ(handed_types, (QStringList{"빈칸추론_Hard", "요지_Normal", "빈칸추론_Normal", "빈칸추론_Normal"}));
}

TEST_F(ComposerWindow, RefusesWithItsThreeWarningsAndStaysOpen) {
  auto* w = open(7);
  ASSERT_EQ(w->row_count(), 7);
  w->start();
  w->delete_row(6);
  w->delete_row(5);
  w->on_waiting_type_change(4, "2");  // rows 2 and 5: same passage, type and difficulty
  w->start();
  for (int i = 0; i < 5; ++i) w->delete_row(0);
  w->start();
  EXPECT_EQ(
      warnings(),
      (std::vector<std::string>{
          "경고/6, 7번 문제의 지문이 선택되지 않았습니다.",
          "경고/2번과 5번의 지문, 유형, 난이도가 동일합니다. 같은 지문에 같은 유형과 난이도로 중복 출제할 수 없습니다.",
          "경고/지문이 없습니다. '+' 버튼을 클릭하여 지문을 1개 이상 추가하세요"}));
  EXPECT_EQ(hand_overs, 0);
  EXPECT_EQ(find_window<ManualMocktestPopup>(), w);
}

TEST_F(ComposerWindow, StatusLabelsFollowTheCurrentKey) {
  auto* w = open(4);
  for (int i = 0; i < 4; ++i) w->on_problem_type_change(i, "빈칸추론");
  manual_edited_texts().store("2 // 빈칸추론_Normal", "[[x]]");
  manual_edited_texts().store("3 // 빈칸추론_Normal", "[[y]]");
  w->refresh_all_status_labels();
  EXPECT_EQ(w->status_text(1), "수동");
  // 전부 Hard: the keys now end in _Hard.
  w->set_all_hard();
  EXPECT_EQ(w->status_text(1), "자동");
  w->on_hardness_change(2, "Normal");
  EXPECT_EQ(w->status_text(2), "수동");
  // Deleting row 2 renumbers the rows below; their labels stay with their keys.
  w->delete_row(1);
  QCoreApplication::processEvents();
  ASSERT_EQ(w->row_count(), 3);
  EXPECT_EQ(w->number_text(1), "2");
  EXPECT_EQ(w->status_text(1), "수동");
  EXPECT_EQ(w->model().rows()[1].passage, "3");
  // The "옵션" of the new row 2 marks that row's passage, with its new number.
  w->option_button(1)->click();
  QCoreApplication::processEvents();
  auto* launcher = find_window<QuestionOptions빈칸추론>();
  ASSERT_NE(launcher, nullptr);
  launcher->launcher_button()->click();
  QCoreApplication::processEvents();
  auto* marking = find_window<ManualPlacementPopup>();
  ASSERT_NE(marking, nullptr);
  EXPECT_EQ(marking->key(), "3 // 빈칸추론_Normal");
  EXPECT_EQ(marking->passage_box()->toPlainText(), "[[y]]");
  marking->on_restore_default();
  marking->on_cancel();
  EXPECT_EQ(w->status_text(1), "자동");
}

TEST_F(ComposerWindow, OptionButtonEnableTableAndTheHardMenu) {
  auto* w = open(1);
  for (const std::string& type : 실모rows()) {
    w->on_problem_type_change(0, QString::fromStdString(type));
    const bool enabled = options::row_option_for(type) != options::RowOption::None;
    EXPECT_EQ(w->option_button(0)->isEnabled(), enabled) << type;
    EXPECT_EQ(w->level_menu(0)->isEnabled(), list_contains(실모rows_with_hard_level(), type)) << type;
  }
  w->on_problem_type_change(0, "추론불가");
  w->on_hardness_change(0, "Hard");
  w->on_problem_type_change(0, "삽입");
  EXPECT_EQ(w->level_menu(0)->currentText(), "Normal");
  EXPECT_EQ(w->level_menu(0)->count(), 1);
  w->on_problem_type_change(0, "추론불가");
  EXPECT_EQ(w->level_menu(0)->currentText(), "Normal");
  EXPECT_EQ(w->level_menu(0)->count(), 2);
  // A plain type's "옵션" opens its window for all items.
  w->option_button(0)->click();
  QCoreApplication::processEvents();
  EXPECT_NE(find_window<QuestionOptions추론불가>(), nullptr);
}

TEST_F(ComposerWindow, PresetsOfThreeRowsAppliedToFiveAndToTwo) {
  auto* w = open(3);
  w->on_problem_type_change(0, "빈칸추론");
  w->on_hardness_change(0, "Hard");
  w->on_problem_type_change(1, "순서");
  w->on_problem_type_change(2, "요약");
  w->name_field()->setText("셋");
  w->save_preset();
  EXPECT_EQ(
      read_whole_file(app_env().app_data_dir / "manual_mocktest_presets.json").value_or(""),
      "{\n    \"셋\": {\n        \"types\": [\n            \"빈칸추론\",\n            \"순서\",\n            \"요약\"\n"
      "        ],\n        \"hardness\": [\n            \"Hard\",\n            \"Normal\",\n            \"Normal\"\n"
      "        ]\n    }\n}");
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Success/프리셋 '셋'이(가) 저장되었습니다."}));
  // Overwrite answered No keeps the stored record.
  w->on_problem_type_change(0, "주제");
  w->name_field()->setText("셋");
  answer_questions = false;
  w->save_preset();
  w->cancel();
  QCoreApplication::processEvents();

  answer_questions = true;
  w = open(5);
  w->on_preset_selected("셋");
  EXPECT_EQ(w->model().selected_types(), (std::vector<std::string>{"빈칸추론_Hard", "순서_Normal", "요약_Normal",
                                                                   "어휘3단계_Normal", "어휘3단계_Normal"}));
  w->cancel();
  QCoreApplication::processEvents();
  w = open(2);
  w->on_preset_selected("셋");
  EXPECT_EQ(w->model().selected_types(), (std::vector<std::string>{"빈칸추론_Hard", "순서_Normal"}));
  // An unknown type in a preset becomes 어휘3단계.
  std::ofstream(app_env().app_data_dir / "manual_mocktest_presets.json")
      << R"({"old": {"types": ["사라진유형", "순서"], "hardness": ["Hard", "Normal"]}})";
  w->cancel();
  QCoreApplication::processEvents();
  w = open(2);
  w->on_preset_selected("old");
  EXPECT_EQ(w->model().selected_types(), (std::vector<std::string>{"어휘3단계_Normal", "순서_Normal"}));
}

// The issue's case: a presets file cut short by a crash. The composer says it cannot read it, and
// the next save keeps the damaged file beside the new one, with a line in the log.
TEST_F(ComposerWindow, ADamagedPresetsFileIsKeptAsideByTheNextSave) {
  const auto file = app_env().app_data_dir / "manual_mocktest_presets.json";
  const std::string damaged =
      "{\n    \"p1\": {\"types\": [\"주제\"], \"hardness\": [\"Normal\"]},\n"
      "    \"p2\": {\"types\": [\"제목\"], \"hardness\": [\"Hard\"]}\n";
  ASSERT_TRUE(write_file_atomic(file, damaged));
  test::LogCapture log;
  auto* w = open(1);
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Error/프리셋 파일을 불러오는 중 오류가 발생했습니다."}));
  w->name_field()->setText("p3");
  w->save_preset();
  EXPECT_EQ(read_whole_file(file.string() + ".corrupt").value_or("<missing>"), damaged);
  EXPECT_EQ(read_json_file(file), parse_json(R"({"p3": {"types": ["어휘3단계"], "hardness": ["Normal"]}})"));
  EXPECT_TRUE(log.has(LogLevel::Warning, "manual_mocktest_presets.json.corrupt"));
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    QCoreApplication::processEvents();
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/composer_after_damaged_presets.png"));
    frame->grab().save(QString::fromUtf8(dir) + QStringLiteral("/main_log_after_damaged_presets.png"));
  }
}

// The texts a menu's drop-down list shows, in order.
QStringList list_texts(QComboBox* menu) {
  QStringList out;
  for (int i = 0; i < menu->view()->model()->rowCount(); ++i)
    out << menu->view()->model()->index(i, 0).data().toString();
  return out;
}

// Clicks the entry `text` in the open drop-down list of `menu`.
void click_list_entry(QComboBox* menu, const QString& text) {
  QAbstractItemView* list = menu->view();
  const QModelIndexList hits =
      list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
  ASSERT_EQ(hits.size(), 1) << text.toStdString();
  list->scrollTo(hits[0]);
  const QPoint at = list->visualRect(hits[0]).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
}

TEST_F(ComposerWindow, EachRowKeepsThePassageChosenInItsOwnMenu) {
  auto* w = open(3);
  ASSERT_NE(w, nullptr);
  // Row 2 by its drop-down list: it offers the whole queue and takes the entry clicked.
  QComboBox* second = w->passage_menu(1);
  second->showPopup();
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  ASSERT_TRUE(second->view()->isVisible());
  EXPECT_EQ(list_texts(second), (QStringList{"1", "2", "3", "4", "5"}));
  click_list_entry(second, "4");
  EXPECT_FALSE(second->view()->isVisible());
  // Row 3 by the keyboard.
  w->passage_menu(2)->setFocus();
  QTest::keyClick(w->passage_menu(2), Qt::Key_Up);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->passage_menu(0)->currentText() + w->passage_menu(1)->currentText() + w->passage_menu(2)->currentText(),
            "142");
  click(w, "start");
  EXPECT_EQ(handed_titles, (QStringList{"1", "4", "2"}));
}

// Whether the widget, as drawn, holds red text.
bool drawn_red(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 90 && c.blue() < 90) return true;
    }
  return false;
}

TEST_F(ComposerWindow, AStatusLabelIsDrawnRedWhileItsRowIsMarkedAndBlackAgainAfter) {
  auto* w = open(2);
  w->on_problem_type_change(0, "빈칸추론");
  w->on_problem_type_change(1, "빈칸추론");
  QCoreApplication::processEvents();
  QLabel* first = w->findChildren<QLabel*>(QStringLiteral("rowStatus"))[0];
  QLabel* second = w->findChildren<QLabel*>(QStringLiteral("rowStatus"))[1];
  EXPECT_FALSE(drawn_red(first));
  manual_edited_texts().store("1 // 빈칸추론_Normal", "One [[x]].");
  w->refresh_all_status_labels();
  EXPECT_EQ(w->status_text(0), "수동");
  EXPECT_TRUE(drawn_red(first));
  EXPECT_FALSE(drawn_red(second)) << "the unmarked row stays black";
  // A row that moves up under the mark takes the red; one that leaves it goes black.
  manual_edited_texts().erase("1 // 빈칸추론_Normal");
  manual_edited_texts().store("2 // 빈칸추론_Normal", "Two [[y]].");
  w->refresh_all_status_labels();
  EXPECT_FALSE(drawn_red(first));
  EXPECT_TRUE(drawn_red(second));
}

// The composer at its upper count over a queue as long, as the count dialog opens it.
class ComposerAtItsUpperCount : public test::OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    frame->openers["process_excel_실모_wrapper"] = [this](const OpenerArgs& args) {
      handed_titles = args.value("titles").toStringList();
    };
  }
  QStringList handed_titles;
};

TEST_F(ComposerAtItsUpperCount, OpensWithAThousandRowsWithoutBuildingThemAllAndShowsTheLast) {
  nlohmann::ordered_json queue = nlohmann::ordered_json::array();
  for (int i = 1; i <= kMaxManualItems; ++i) queue.push_back({"P" + std::to_string(i), "Passage."});
  open_workbook(queue);
  frame->openers.open(opener::kManualMockTestComposer, {{"count", kMaxManualItems}});
  QCoreApplication::processEvents();
  auto* w = find_window<ManualMocktestPopup>();
  ASSERT_NE(w, nullptr);
  // Building every row's menus in full before the window showed took about nine seconds here: it
  // shows with the rows a screen holds and builds the rest in steps (bench/composer_bench.cpp
  // holds the opening's time against a later opening).
  EXPECT_LT(w->built_rows(), kMaxManualItems) << "the window waited for every row to be built";
  ASSERT_EQ(w->row_count(), kMaxManualItems);
  const int last = kMaxManualItems - 1;
  EXPECT_EQ(w->number_text(last), "1000");
  EXPECT_EQ(w->passage_menu(last)->currentText(), "P1000");
  QComboBox* menu = w->passage_menu(last);
  menu->showPopup();
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  EXPECT_EQ(list_texts(menu).size(), kMaxManualItems);
  click_list_entry(menu, "P7");
  w->on_problem_type_change(last, "요지");
  click(w, "start");
  EXPECT_TRUE(warnings().empty());
  ASSERT_EQ(handed_titles.size(), kMaxManualItems);
  EXPECT_EQ(handed_titles.front() + handed_titles[last - 1] + handed_titles.back(), "P1P999P7");
}

// The window appears with the rows a screen shows and builds the others while the event loop
// runs: the list's length is the full one from the start, and a row built late shows what was
// chosen for it before (here by a preset-like change of the model's row 900).
TEST_F(ComposerAtItsUpperCount, RowsBuiltInStepsKeepTheirPlacesAndTheirChoices) {
  nlohmann::ordered_json queue = nlohmann::ordered_json::array();
  for (int i = 1; i <= kMaxManualItems; ++i) queue.push_back({"P" + std::to_string(i), "Passage."});
  open_workbook(queue);
  frame->openers.open(opener::kManualMockTestComposer, {{"count", kMaxManualItems}});
  QCoreApplication::processEvents();
  auto* w = find_window<ManualMocktestPopup>();
  ASSERT_NE(w, nullptr);
  ASSERT_LT(w->built_rows(), kMaxManualItems);
  QScrollBar* bar = w->findChild<QScrollArea*>()->verticalScrollBar();
  const int length = bar->maximum();
  EXPECT_GT(length, 25 * (kMaxManualItems - 20)) << "every row has its place before it is built";
  w->on_problem_type_change(900, "요지");
  // A jump to the end before the steps got there shows the last rows at once.
  bar->setValue(bar->maximum());
  EXPECT_EQ(w->built_rows(), kMaxManualItems);
  bar->setValue(0);
  ASSERT_TRUE(wait_until([&] { return w->built_rows() == kMaxManualItems; }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->maximum(), length);
  EXPECT_EQ(w->type_menu(900)->currentText(), "요지");
  EXPECT_EQ(w->passage_menu(900)->currentText(), "P901");
  EXPECT_EQ(w->number_text(kMaxManualItems - 1), "1000");
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->passage_menu(kMaxManualItems - 1)->isVisible());
}

}  // namespace
}  // namespace kestrin

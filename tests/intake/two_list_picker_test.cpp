// The two-list picker over a real main frame: its frame, the copy rules and their duplicate
// warnings, deleting with the selection follow-up, the move menu and the hover windows.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include "drawn_text.hpp"
#include "intake/ui/two_list_picker.hpp"
#include "shell/ui/drag_table.hpp"
#include "shell_fixture.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::intake;

PickerConfig config(bool clear_all_in_header = true) {
  PickerConfig c;
  c.title = QStringLiteral("시험용 선택 창");
  c.columns = {{QStringLiteral("문항")}, {QStringLiteral("유형")}};
  c.candidate_widths = {120, 60};
  c.chosen_widths = {150, 50};
  // The three strings are the box title, the text before the joined keys and the text after them.
  // With an empty middle one the message starts with the keys, as in "18, 20" followed by the
  // suffix.
  c.duplicates_of_add_selected = {QStringLiteral("중복 알림"), QString(),
                                  QStringLiteral("는 이미 존재하여 추가되지 않았습니다.")};
  c.duplicates_of_add_all = {QStringLiteral("중복 경고"), QStringLiteral("이미 존재하는 항목: "), QString()};
  c.first_target = QStringLiteral("새로운 파일로 저장");
  c.second_target = QStringLiteral("현재 파일에 추가");
  c.clear_all_in_header = clear_all_in_header;
  return c;
}

// A loader whose fetch lists the rows it was given.
class ListingPicker : public TwoListPicker {
 public:
  ListingPicker(MainFrame& frame, PickerConfig c) : TwoListPicker(frame, std::move(c)) {}
  // The rows stay here after a fetch, so a second click lists the same ones again until a test
  // assigns others.
  std::vector<QStringList> next_fetch;
  int imports = 0;
  // Old candidates have to go first, or the new rows would be added below them. The hover text is
  // stored under the row's first column, the same key the duplicate rules use.
  void on_fetch_button_click() override {
    clear_candidates();
    for (const QStringList& r : next_fetch) {
      add_candidate(r);
      add_hover_text(r.front(), QStringLiteral("passage of ") + r.front());
    }
    update_all_tooltips();
  }
  void on_generate_set_button_click() override { ++imports; }
};

// The second column is derived from the key, so a test can tell whether a copied row brought its
// other values along.
std::vector<QStringList> items(std::initializer_list<const char*> keys) {
  std::vector<QStringList> out;
  for (const char* k : keys) out.push_back({QString::fromUtf8(k), QStringLiteral("type of ") + QString::fromUtf8(k)});
  return out;
}

class TwoListPickerTest : public MainWindowFixture {
 protected:
  // The picker is held in a raw pointer and in window. The raw one is for calls while it is open;
  // window turns null when the picker deletes itself.
  ListingPicker* open(PickerConfig c = config()) {
    auto* p = new ListingPicker(*frame, std::move(c));
    p->show();
    window = p;
    return p;
  }
  void select(QTreeView* view, std::initializer_list<int> rows) {
    // Clearing also resets the current index, so nothing from an earlier step leaks into the next.
    // The Rows flag widens each index to its whole row, which the selected row numbers depend on.
    view->selectionModel()->clear();
    for (int r : rows)
      view->selectionModel()->select(view->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QStringList chosen_keys() { return window->chosen_model()->keys(); }
  QPointer<ListingPicker> window;
  void TearDown() override {
    // The picker refers to the main frame, so it is deleted before the base class tears down. If a
    // test has already closed and destroyed it, this deletes a null pointer, which does nothing.
    delete window.data();
    MainWindowFixture::TearDown();
  }
};

TEST(PickerListModel, PassesTheModelTesterThroughMovesRemovalsAndSorts) {
  PickerListModel m({{QStringLiteral("a")}, {QStringLiteral("b")}});
  // In Fatal mode the tester aborts the run at the first broken model signal or index, so the
  // calls below are checked even where no expectation follows them.
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The key "1" is appended twice on purpose: the model itself accepts duplicates, and refusing
  // them is left to the copy steps of the picker.
  for (const char* k : {"3", "1", "2", "1"}) m.append_row({QString::fromUtf8(k), QStringLiteral("x") + k});
  // The destination is counted before the move, as Qt defines it, so 4 means behind the last of
  // four rows. 3, 1, 2, 1 becomes 1, 2, 1, 3.
  EXPECT_TRUE(m.moveRows({}, 0, 1, {}, 4));
  EXPECT_EQ(m.keys(), (QStringList{"1", "2", "1", "3"}));
  // Destination 2 is the gap directly below row 1, where the row already sits. Qt does not allow
  // such a move to begin, so the model has to answer false.
  EXPECT_FALSE(m.moveRows({}, 1, 1, {}, 2)) << "onto itself is no move";
  m.stable_sort([](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
  EXPECT_EQ(m.keys(), (QStringList{"1", "1", "2", "3"}));
  // The second column must travel with its key when rows are sorted.
  EXPECT_EQ(m.row(0)[1], QStringLiteral("x1"));
  EXPECT_TRUE(m.removeRows(1, 2));
  EXPECT_EQ(m.keys(), (QStringList{"1", "3"}));
  EXPECT_TRUE(m.contains_key(QStringLiteral("3")));
  EXPECT_FALSE(m.contains_key(QStringLiteral("2")));
}

TEST_F(TwoListPickerTest, FrameHasItsSizeHeadersTargetsAndEscapeCloses) {
  ListingPicker* p = open();
  EXPECT_EQ(p->windowTitle(), QStringLiteral("시험용 선택 창"));
  EXPECT_EQ(p->size(), QSize(800, 600));
  EXPECT_EQ(p->minimumSize(), QSize(800, 600));
  EXPECT_EQ(p->header_label(0)->text(), QStringLiteral("1. 가져올 모의고사 선택"));
  EXPECT_EQ(p->header_label(1)->text(), QStringLiteral("2. 가져올 문제 선택"));
  EXPECT_EQ(p->header_label(2)->text(), QStringLiteral("3. 선택된 문제"));
  EXPECT_EQ(p->header_label(2)->font().pointSize(), 15);
  EXPECT_EQ(p->clear_all_button()->size(), QSize(60, 20));
  EXPECT_TRUE(p->clear_all_button()->isVisible()) << "in the header row";
  EXPECT_TRUE(p->first_target_radio()->isChecked());
  EXPECT_EQ(p->second_target_radio()->text(), QStringLiteral("현재 파일에 추가"));
  EXPECT_TRUE(p->preview_check()->isChecked());
  EXPECT_FALSE(p->candidate_view()->rootIsDecorated());
  EXPECT_EQ(p->candidate_view()->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(p->chosen_view()->header()->sectionSize(0), 150);
  EXPECT_EQ(p->candidate_view()->header()->sectionSize(0), 120);
  const int candidate = p->candidate_view()->width(), chosen = p->chosen_view()->width();
  EXPECT_LE(std::abs(candidate - chosen), 2) << "the two lists share the width equally";
  // Nothing was set for the fetch, so this click only shows that an empty result is harmless. The
  // import click must reach the subclass handler exactly once.
  p->fetch_button()->click();
  p->import_button()->click();
  EXPECT_EQ(p->imports, 1);
  QTest::keyClick(p, Qt::Key_Escape);
  // Closing only schedules the deletion, and no event loop runs here to carry it out. Flushing the
  // deferred deletes destroys the picker, so from here on only window may be used, not p.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull()) << "Escape closes the window";
}

TEST_F(TwoListPickerTest, ClearAllGoesWhereTheLoaderPutsIt) {
  // With false the button moves from the header row to the layout above the chosen list; the rest
  // of the test shows that it still empties that list there.
  ListingPicker* p = open(config(false));
  EXPECT_EQ(p->above_chosen_layout()->indexOf(p->clear_all_button()), 1) << "centred above the chosen list";
  EXPECT_TRUE(p->clear_all_button()->isVisible());
  EXPECT_LT(p->clear_all_button()->y(), p->chosen_view()->y());
  p->next_fetch = items({"a", "b"});
  p->fetch_button()->click();
  p->add_all_button()->click();
  p->clear_all_button()->click();
  EXPECT_TRUE(chosen_keys().isEmpty());
}

TEST_F(TwoListPickerTest, CopiesSkipKeysAlreadyChosenWithTheLoadersWarnings) {
  ListingPicker* p = open();
  p->next_fetch = items({"18", "19", "20", "21"});
  p->fetch_button()->click();
  // Nothing is selected yet. Copying the selection then tells the user so, unlike copying all from
  // an empty list, which stays silent.
  p->add_selected_button()->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Info);
  EXPECT_EQ(boxes[0].title, QStringLiteral("정보"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("위 목록에서 선택된 항목이 없습니다."));
  EXPECT_TRUE(chosen_keys().isEmpty());

  // The rows are selected in the order 2, 0, but the copy follows the list, so 18 comes before 20.
  select(p->candidate_view(), {2, 0});
  p->add_selected_button()->click();
  EXPECT_EQ(chosen_keys(), (QStringList{"18", "20"})) << "in list order";
  EXPECT_EQ(p->chosen_model()->row(0)[1], QStringLiteral("type of 18")) << "with all its values";

  // Two of the three keys are already chosen. The new one, 19, is still appended, and both refused
  // keys share a single warning.
  select(p->candidate_view(), {0, 1, 2});
  p->add_selected_button()->click();
  EXPECT_EQ(chosen_keys(), (QStringList{"18", "20", "19"}));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].kind, BoxKind::Warning);
  EXPECT_EQ(boxes[1].title, QStringLiteral("중복 알림"));
  EXPECT_EQ(boxes[1].text, QStringLiteral("18, 20는 이미 존재하여 추가되지 않았습니다."));

  p->add_all_button()->click();
  EXPECT_EQ(chosen_keys(), (QStringList{"18", "20", "19", "21"}));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].title, QStringLiteral("중복 경고"));
  // Refused keys are named in candidate order, 18, 19, 20, although the chosen list holds them as
  // 18, 20, 19.
  EXPECT_EQ(boxes[2].text, QStringLiteral("이미 존재하는 항목: 18, 19, 20"));

  // A new fetch empties the candidates; the chosen rows stay.
  p->next_fetch = items({"18", "30", "30"});
  p->fetch_button()->click();
  EXPECT_EQ(p->candidate_model()->keys(), (QStringList{"18", "30", "30"}));
  p->add_all_button()->click();
  EXPECT_EQ(chosen_keys(), (QStringList{"18", "20", "19", "21", "30"})) << "a key twice in one copy is taken once";
  // The second 30 is reported as existing because the first was added a moment earlier in the same
  // copy. Keys are thus checked against the growing list, not against its state at the start.
  EXPECT_EQ(boxes.back().text, QStringLiteral("이미 존재하는 항목: 18, 30"));

  p->next_fetch = {};
  p->fetch_button()->click();
  const size_t before = boxes.size();
  p->add_all_button()->click();
  EXPECT_EQ(boxes.size(), before) << "an empty candidate list copies nothing and says nothing";
}

TEST_F(TwoListPickerTest, DeleteKeysRemoveTheSelectionAndSelectTheRowThatTakesItsPlace) {
  ListingPicker* p = open();
  p->next_fetch = items({"a", "b", "c", "d", "e"});
  p->fetch_button()->click();
  p->add_all_button()->click();
  auto* chosen = p->chosen_view();
  chosen->setFocus();
  // Removing b and d leaves a, c, e. The smallest removed position is 1, where c now stands, so c
  // becomes both selected and current.
  select(chosen, {1, 3});
  QTest::keyClick(chosen, Qt::Key_Delete);
  EXPECT_EQ(chosen_keys(), (QStringList{"a", "c", "e"}));
  EXPECT_EQ(chosen->selected_row_numbers(), std::vector<int>{1}) << "the row now at the smallest removed position";
  EXPECT_EQ(chosen->currentIndex().row(), 1);

  select(chosen, {1, 2});
  // Rows 1 and 2 are removed from three, so position 1 no longer exists and the selection falls
  // back to row 0. Repeated key presses can therefore empty the list from any point.
  QTest::keyClick(chosen, Qt::Key_Backspace);
  EXPECT_EQ(chosen_keys(), QStringList{"a"});
  EXPECT_EQ(chosen->selected_row_numbers(), std::vector<int>{0}) << "past the end: the new last row";
  // A window that was never activated has no focus widget, so that case is accepted; what must not
  // happen is the focus going to another widget.
  EXPECT_TRUE(chosen->hasFocus() || !QApplication::focusWidget());

  chosen->selectionModel()->clear();
  QTest::keyClick(chosen, Qt::Key_Delete);
  EXPECT_EQ(chosen_keys(), QStringList{"a"}) << "nothing selected, nothing happens";
  // Deleting the only row leaves no row to select afterwards, and the follow-up has to cope with
  // the empty list.
  select(chosen, {0});
  QTest::keyClick(chosen, Qt::Key_Delete);
  EXPECT_TRUE(chosen_keys().isEmpty());
}

TEST_F(TwoListPickerTest, MoveMenuMovesEachSelectedRowOnePlace) {
  ListingPicker* p = open();
  p->next_fetch = items({"a", "b", "c", "d"});
  p->fetch_button()->click();
  p->add_all_button()->click();
  auto* chosen = p->chosen_view();
  const auto actions = p->right_click_menu()->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("위로 이동"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("아래로 이동"));
  EXPECT_FALSE(p->right_click_menu()->isTearOffEnabled());

  chosen->selectionModel()->clear();
  p->show_right_click_menu(QPoint(5, 5));
  EXPECT_FALSE(p->right_click_menu()->isVisible()) << "no menu without a selection";

  // Row 0 has nowhere to go, but it does not block row 1, which trades places with it. Both stay
  // selected, since the selection follows the rows and not their old positions.
  select(chosen, {0, 1});
  actions[0]->trigger();
  EXPECT_EQ(chosen_keys(), (QStringList{"b", "a", "c", "d"})) << "the first stays, the second moves above it";
  EXPECT_EQ(chosen->selected_row_numbers(), (std::vector<int>{0, 1}));

  // Now a at 1 and d at 3 are selected. The last row stays, a steps over c to position 2, and the
  // selection becomes 2 and 3.
  select(chosen, {1, 3});
  actions[1]->trigger();
  EXPECT_EQ(chosen_keys(), (QStringList{"b", "c", "a", "d"})) << "the last stays, the other moves down";
  EXPECT_EQ(chosen->selected_row_numbers(), (std::vector<int>{2, 3}));

  select(chosen, {2});
  p->show_right_click_menu(QPoint(5, 5));
  EXPECT_TRUE(p->right_click_menu()->isVisible());
  p->right_click_menu()->hide();
}

TEST_F(TwoListPickerTest, AQuickClickOnASelectedChosenRowKeepsTheSelection) {
  ListingPicker* p = open();
  p->next_fetch = items({"a", "b", "c"});
  p->fetch_button()->click();
  p->add_all_button()->click();
  auto* chosen = p->chosen_view();
  select(chosen, {0, 2});
  const QPoint at = chosen->visualRect(chosen->model()->index(2, 0)).center();
  // This is a press and release with no movement. An ordinary click would reduce the selection to
  // row 2; the list keeps both rows so that a drag can start from either of them.
  QTest::mouseClick(chosen->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(chosen->selected_row_numbers(), (std::vector<int>{0, 2})) << "ready to be dragged as one";
  QTest::mouseClick(chosen->viewport(), Qt::LeftButton, Qt::NoModifier,
                    chosen->visualRect(chosen->model()->index(1, 0)).center());
  EXPECT_EQ(chosen->selected_row_numbers(), std::vector<int>{1}) << "a click elsewhere selects that row";
}

TEST_F(TwoListPickerTest, HoverWindowsShowTheLastFetchsTextsPlainAndFollowTheSwitch) {
  ListingPicker* p = open();
  p->next_fetch = items({"a", "b"});
  p->fetch_button()->click();
  p->add_all_button()->click();
  // Adding a text for a key that already has one replaces it. The tags check that the text is not
  // read as rich text.
  p->add_hover_text(QStringLiteral("b"), QStringLiteral("<b>not bold</b>"));
  QTreeView* left = p->candidate_view();
  const QPoint row0 = left->visualRect(left->model()->index(0, 0)).center();
  const QPoint row1 = left->visualRect(left->model()->index(1, 0)).center();

  // The first point is in viewport coordinates and finds the row; the second is the pointer on the
  // screen and places the window, here 300 + 20 and 200 + 20.
  p->on_tree_motion_left(row0, QPoint(300, 200));
  ASSERT_TRUE(p->left_hover().shown());
  QLabel* tip = p->left_hover().tip_window();
  EXPECT_EQ(tip->text(), QStringLiteral("passage of a"));
  EXPECT_EQ(tip->pos(), QPoint(320, 220)) << "20 pixels right of and below the pointer";
  EXPECT_EQ(tip->font().pointSize(), ListHoverWindow::point_size());
  EXPECT_EQ(tip->textFormat(), Qt::PlainText);

  p->on_tree_motion_left(row1, QPoint(300, 230));
  EXPECT_EQ(p->left_hover().shown_text(), QStringLiteral("<b>not bold</b>"));
  EXPECT_EQ(p->left_hover().tip_window()->textFormat(), Qt::PlainText) << "server texts show literally";

  // Two rows do not fill the list, so a point just above the viewport's bottom edge lies over
  // empty space.
  p->on_tree_motion_left(QPoint(5, left->viewport()->height() - 2), QPoint(300, 400));
  EXPECT_FALSE(p->left_hover().shown()) << "over no row";

  p->on_tree_motion_right(row0, QPoint(600, 200));
  EXPECT_TRUE(p->right_hover().shown()) << "the chosen list has a window of its own";
  p->preview_check()->setChecked(false);
  EXPECT_FALSE(p->right_hover().shown()) << "unticking hides both at once";
  // The switch does more than hide what is open: further pointer movement must not bring a window
  // back while it is off.
  p->on_tree_motion_left(row0, QPoint(300, 200));
  EXPECT_FALSE(p->left_hover().shown());
  p->preview_check()->setChecked(true);

  // A new fetch: rows chosen from the earlier one show no text any more.
  p->next_fetch = items({"z"});
  p->fetch_button()->click();
  p->on_tree_motion_right(row0, QPoint(600, 200));
  EXPECT_FALSE(p->right_hover().shown());
  p->on_tree_motion_left(row0, QPoint(300, 200));
  EXPECT_EQ(p->left_hover().shown_text(), QStringLiteral("passage of z"));

  QEvent leave(QEvent::Leave);
  // The event goes to the viewport because that is the widget the pointer leaves; it is delivered
  // at once, so the result can be checked directly.
  QCoreApplication::sendEvent(left->viewport(), &leave);
  EXPECT_FALSE(p->left_hover().shown()) << "leaving the list hides it";
}

TEST_F(TwoListPickerTest, HoverWindowWrapsALongTextAt650Pixels) {
  ListingPicker* p = open();
  p->next_fetch = items({"a"});
  p->fetch_button()->click();
  QStringList words;
  // The 120 words run far past one line of 650 pixels, and the spaces between them give the label
  // places to break.
  for (int i = 0; i < 120; ++i) words << QStringLiteral("word%1").arg(i);
  p->add_hover_text(QStringLiteral("a"), words.join(QLatin1Char(' ')));
  QTreeView* left = p->candidate_view();
  p->on_tree_motion_left(left->visualRect(left->model()->index(0, 0)).center(), QPoint(300, 200));
  QLabel* tip = p->left_hover().tip_window();
  ASSERT_NE(tip, nullptr);
  const InkRows seen = ink_rows(tip->grab().toImage(), QColor(QStringLiteral("#ffffe0")), 2);
  // Bands are the separate runs of drawn rows in the picture, so three or more mean the text
  // really wrapped. The last drawn row must also end above the lower edge, or the window would be
  // too low for its text.
  EXPECT_GE(seen.bands, 3);
  EXPECT_LT(seen.last_row, tip->height() - 2) << "no line is cut";
  EXPECT_LE(tip->width(), 650 + 4) << "the text, its 1-pixel margin and its border";
  // The lower bound catches a label that wraps much too early, which the upper limit alone would
  // let pass.
  EXPECT_GE(tip->width(), 560);
}

TEST_F(TwoListPickerTest, PointerMotionOverTheListOpensItsWindow) {
  ListingPicker* p = open();
  p->next_fetch = items({"a"});
  p->fetch_button()->click();
  QTreeView* left = p->candidate_view();
  const QPoint at = left->visualRect(left->model()->index(0, 0)).center();
  QTest::mouseMove(left->viewport(), at);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(left->viewport()->mapToGlobal(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // The event is built by hand and sent straight to the viewport, so it arrives before the next
  // line whatever the platform does with the simulated pointer. No button is pressed, which makes
  // it a hover and not a drag.
  QCoreApplication::sendEvent(left->viewport(), &move);
  ASSERT_TRUE(p->left_hover().shown());
  EXPECT_EQ(p->left_hover().tip_window()->pos(), left->viewport()->mapToGlobal(at) + QPoint(20, 20));
  p->close();
  // The picker can still be read after closing because its deletion is deferred until events are
  // processed.
  EXPECT_FALSE(p->left_hover().shown()) << "closing hides the hover windows";
}

TEST_F(TwoListPickerTest, TheMoveMenuHidesTheHoverWindowAndNoneOpensOverIt) {
  ListingPicker* p = open();
  p->next_fetch = items({"a", "b"});
  p->fetch_button()->click();
  p->add_all_button()->click();
  QTreeView* right = p->chosen_view();
  // A selection is required here, since the menu does not open without one.
  select(right, {1});
  const QPoint at = right->visualRect(right->model()->index(1, 0)).center();
  auto move_over = [&] {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(right->viewport()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(right->viewport(), &move);
  };
  move_over();
  ASSERT_TRUE(p->right_hover().shown());
  // The signal is emitted directly in place of a right click. The handler has to return while the
  // menu is still open, or the checks below would not run until it closed.
  emit right->customContextMenuRequested(at);
  ASSERT_TRUE(p->right_click_menu()->isVisible());
  EXPECT_FALSE(p->right_hover().shown()) << "the hover window would cover the menu";
  move_over();
  EXPECT_FALSE(p->right_hover().shown()) << "no hover window while the menu is open";
  p->right_click_menu()->hide();
  // The pointer is at the same place as before. The window must open again anyway, so hiding it
  // for the menu may not leave the row marked as already shown.
  move_over();
  EXPECT_TRUE(p->right_hover().shown()) << "back once the menu has closed";
}

}  // namespace
}  // namespace kestrin::test

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <functional>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>
#include <QTimer>
#include <thread>

#include "shell/ui/drag_table.hpp"
#include "shell/ui/question_row_model.hpp"
#include "shell/ui/text_handler.hpp"
#include "shell/ui/tooltips.hpp"
#include "event_loop.hpp"

using namespace kestrin;

namespace {
void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
QColor colour_of_block(QPlainTextEdit& box, int block) {
  QTextCursor c(box.document()->findBlockByNumber(block));
  c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  return c.charFormat().foreground().color();
}
}  // namespace

TEST(TextHandler, ErrorLinesAreRedAndWorkerLinesArrive) {
  QPlainTextEdit box;
  Logger& logger = Logger::get("widget-test");
  logger.set_console(false);
  TextHandler handler(&box, logger);
  logger.error("실패했습니다");
  logger.info("first\nsecond\nthird");
  std::thread([&] { logger.info("from a worker"); }).join();
  pump(50);
  const QStringList lines = box.toPlainText().split('\n');
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[0], "실패했습니다");
  EXPECT_EQ(lines[1], "first");
  EXPECT_EQ(lines[3], "third");
  EXPECT_EQ(lines[4], "from a worker");
  EXPECT_TRUE(box.toPlainText().endsWith("from a worker\n"));
  EXPECT_EQ(colour_of_block(box, 0), QColor(Qt::red));
  EXPECT_EQ(colour_of_block(box, 1), QColor(Qt::black));
}

// A shown log box of the main window's width under a handler of its own logger.
class TextHandlerFlood : public ::testing::Test {
 protected:
  TextHandlerFlood() {
    box.resize(153, 300);
    box.show();
    logger.set_console(false);
  }
  QPlainTextEdit box;
  Logger& logger = Logger::get(::testing::UnitTest::GetInstance()->current_test_info()->name());
  TextHandler handler{&box, logger};
};

TEST_F(TextHandlerFlood, AFloodOfLinesKeepsTheWindowAnsweringAndTheBoxKeepsTheNewest) {
  // An export logs a line for each passage id that a ticked type lacks: 100,000 lines at once.
  // The box took them in one append each, the window frozen for half a minute, holding them all.
  constexpr int kLines = 100'000;
  auto line = [](int i) {
    return i % 10 == 9 ? std::to_string(i) + ": 출제된 문제가 없습니다."
                       : "[에러★] '빈칸추론_Normal' 유형에 '" + std::to_string(i) +
                             "' 지문이 없음. (추출할 유형과 지문번호를 다시 확인해보세요)";
  };
  for (int i = 0; i < kLines; ++i) {
    if (i % 10 == 9)
      logger.info(line(i));
    else
      logger.error(line(i));
  }
  // The window answers while the box takes them in: its thread handles other events between the
  // box's appends (taken in at one go, there would be no turn of the event loop in between).
  const QString newest = QString::fromStdString(line(kLines - 1));
  auto last_line = [&] { return box.document()->lastBlock().previous().text(); };
  const auto watch = test::watch_until([&] { return last_line() == newest; }, [&] { return !last_line().isEmpty(); });
  ASSERT_EQ(last_line(), newest);
  EXPECT_GE(watch.turns_midway, 3) << "the window did not answer while the box took the lines (its longest wait "
                                   << watch.longest_ms << " ms)";
  // The newest 20,000 lines in the order logged, each followed by a line break, errors red.
  QTextDocument* doc = box.document();
  ASSERT_EQ(doc->blockCount(), TextHandler::kMaxLines + 1);
  EXPECT_EQ(doc->lastBlock().text(), "");
  const int first = kLines - TextHandler::kMaxLines;
  for (int b : {0, 1, 8, 9, TextHandler::kMaxLines / 2, TextHandler::kMaxLines - 1}) {
    SCOPED_TRACE(b);
    EXPECT_EQ(doc->findBlockByNumber(b).text().toStdString(), line(first + b));
    EXPECT_EQ(colour_of_block(box, b), (first + b) % 10 == 9 ? QColor(Qt::black) : QColor(Qt::red));
  }
}

TEST_F(TextHandlerFlood, ASecondFloodReplacesTheFirstWholeAndAFewLinesAfterItFollowTheNewest) {
  // A second flood in one session pushed the first one's 20,000 lines out of the box's top one
  // by one, each removal costing its own layout, at twice the cost of the first flood.
  QTextDocument* doc = box.document();
  // Characters that left the box's top while lines stayed below them: what the box's bound
  // pushed out (a box emptied at once is left empty by its change).
  qint64 pushed_out = 0;
  QObject::connect(doc, &QTextDocument::contentsChange, doc, [&](int position, int removed, int added) {
    if (position == 0 && removed > added && !doc->isEmpty()) pushed_out += removed - added;
  });
  auto flood = [&](const std::string& tag, int lines) {
    auto last_line = [&] { return doc->lastBlock().previous().text(); };
    const QString before = last_line();
    for (int i = 0; i < lines; ++i)
      (i % 2 ? logger.info(tag + std::to_string(i)) : logger.error(tag + std::to_string(i)));
    const QString newest = QString::fromStdString(tag + std::to_string(lines - 1));
    const test::LoopWatch watch =
        test::watch_until([&] { return last_line() == newest; }, [&] { return last_line() != before; });
    std::printf("%s: %d lines, the window answering in %d turns between\n", tag.c_str(), lines, watch.turns_midway);
    return watch;
  };
  struct Step {
    std::string tag;
    int lines;
    std::string first_block;  // what the box then shows at its top
    qint64 pushed_out;        // characters the box's bound pushed out of its top meanwhile
  } steps[] = {
      {"a", 30'000, "a10000", 0},
      {"b", 25'000, "b5000", 0},  // fills the box by itself: it replaces the first flood at once
      {"c", 3, "b5003", 18},      // follows it: the oldest three, "b5000" to "b5002", leave
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tag);
    pushed_out = 0;
    const test::LoopWatch watch = flood(step.tag, step.lines);
    EXPECT_EQ(pushed_out, step.pushed_out) << "lines left the box one by one";
    // A flood of more lines than one append takes leaves the window answering between appends.
    if (step.lines > TextHandler::kBatchLines) {
      EXPECT_GE(watch.turns_midway, 3) << "the window did not answer while the box took it";
    }
    ASSERT_EQ(doc->blockCount(), TextHandler::kMaxLines + 1);
    EXPECT_EQ(doc->firstBlock().text().toStdString(), step.first_block);
    EXPECT_EQ(doc->lastBlock().text(), "");
    EXPECT_EQ(colour_of_block(box, 0), std::stoi(step.first_block.substr(1)) % 2 ? QColor(Qt::black) : QColor(Qt::red));
  }
  EXPECT_EQ(doc->findBlockByNumber(TextHandler::kMaxLines - 4).text(), "b24999");
  EXPECT_EQ(doc->findBlockByNumber(TextHandler::kMaxLines - 3).text(), "c0");
}

TEST(Tooltips, ShowAtTheirOffsetsAndNeverForAnEmptyText) {
  QWidget owner;
  owner.show();
  ToolTip tip(&owner);
  tip.show_tip("", 10, 10);
  EXPECT_EQ(tip.tip_window(), nullptr);
  tip.show_tip("전체 지문", 100, 200);
  ASSERT_NE(tip.tip_window(), nullptr);
  EXPECT_EQ(tip.tip_window()->pos(), QPoint(120, 220));
  tip.show_tip("second", 1, 1);
  EXPECT_EQ(tip.tip_window()->text(), "전체 지문") << "a second show while one is open does nothing";
  tip.hide_tip();
  EXPECT_EQ(tip.tip_window(), nullptr);
  EXPECT_EQ(tooltip_point_size(), 12);

  QWidget button;
  ToolTip유형설명 delayed(&button, "설명", "Arial", 1000);
  delayed.schedule(QPoint(50, 60));
  pump(300);
  delayed.cancel();
  pump(900);
  EXPECT_EQ(delayed.tip_window(), nullptr) << "left before the delay: nothing shows";
  delayed.enter(QPoint(50, 60));
  ASSERT_NE(delayed.tip_window(), nullptr);
  EXPECT_EQ(delayed.tip_window()->pos(), QPoint(70, 80));
}

namespace {
// The hover texts on screen: visible tip windows and what they say.
QStringList shown_tips() {
  QStringList out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* l = qobject_cast<QLabel*>(w); l && l->isVisible() && (l->windowFlags() & Qt::ToolTip) == Qt::ToolTip)
      out << l->text();
  return out;
}
}  // namespace

// A drop-down's tip goes when its list opens, when an entry is picked and when its window loses
// the focus: the pointer never leaves the box in those cases, so no Leave would hide it.
TEST(Tooltips, ADropDownsTipHidesWhenItsListOpensAPickIsMadeOrTheWindowLosesFocus) {
  struct Case {
    const char* what;
    std::function<void(QComboBox&)> act;
  };
  QWidget other;
  const Case cases[] = {
      {"the list opens", [](QComboBox& box) { box.showPopup(); }},
      {"a sheet is picked",
       [](QComboBox& box) {
         box.setFocus();
         QTest::keyClick(&box, Qt::Key_Down);
         ASSERT_EQ(box.currentText(), "빈칸추론_Normal");
       }},
      {"the window loses the focus",
       [&other](QComboBox&) {
         other.show();
         other.activateWindow();
         QApplication::setActiveWindow(&other);
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* box = new QComboBox(&window);
    box->addItems({"대기열", "빈칸추론_Normal"});
    ToolTip유형설명 tip(box, "원하는 유형을 선택하면 해당 유형으로 제작된 문제를 볼 수 있습니다.", "Arial", 1000);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    tip.enter(box->mapToGlobal(QPoint(5, 5)));
    ASSERT_EQ(shown_tips(), QStringList{tip.tip_text()});
    c.act(*box);
    pump(50);
    EXPECT_EQ(shown_tips(), QStringList{});
    box->hidePopup();
    other.hide();
  }
}

// The drag step: each selected row in index order goes to the computed position.
TEST(DragTable, MoveSelectionOntoTable) {
  struct Case {
    const char* what;
    std::vector<int> selected;
    int target;
    const char* expected;
  };
  const Case cases[] = {
      {"one row onto the next swaps", {1}, 2, "ACBDEF"},
      {"one row onto the previous swaps", {2}, 1, "ACBDEF"},
      {"two rows up onto the row above", {2, 3}, 1, "ACDBEF"},
      {"two rows down onto the row below", {2, 3}, 4, "ABEFCD"},
  };
  for (const auto& c : cases) {
    MultiDragDropTreeview table;
    QuestionRowModel model;
    WholeRows rows;
    for (char ch : std::string("ABCDEF")) rows.push_back(text_row({std::string(1, ch), std::string("F") + ch}));
    model.reset_rows(rows);
    table.setModel(&model);
    for (int r : c.selected)
      table.selectionModel()->select(model.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.move_selection_onto(c.target);
    std::string order;
    for (const auto& row : model.rows()) {
      order += row[0].text;
      EXPECT_EQ(row[1].text, "F" + row[0].text) << c.what << ": a row moves whole";
    }
    EXPECT_EQ(order, c.expected) << c.what;
    EXPECT_EQ(table.selected_row_numbers().size(), c.selected.size()) << c.what;
  }
}

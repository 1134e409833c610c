// What the export windows show: the nothing-to-export window, fields that show their whole text,
// row lines that fit without a horizontal scroll bar, and check boxes that show their tick under the
// pointer.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <cstdlib>

#include "export/ui/cover_window.hpp"
#include "export/ui/export_session.hpp"
#include "export/ui/export_window.hpp"
#include "export_window_open.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::word_export {
namespace window_sizes {

using nlohmann::ordered_json;

// Gives each test the main window with a workbook loaded: a queue sheet, one type with two levels,
// one with a single level and a mock test. In the export window that makes three rows with four
// boxes between them, and the counts below rest on this.
class ExportWindowSizes : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    // The base class goes first, as the lines after it use its frame and home. A failed ASSERT
    // here ends the setup, and gtest then skips the test body.
    MainWindowFixture::SetUp();
    session = ExportSession::of(*frame);
    ASSERT_NE(session, nullptr);
    const auto path = home / "book.xlsx";
    test::make_workbook(path, {{"대기열", ordered_json::array({{"A1", "p"}})},
                               {"빈칸추론_Normal", {{"A1", "p"}}},
                               {"빈칸추론_Hard", {{"A1", "p"}}},
                               {"동반의어문제2_Normal", {{"A1", "p"}}},
                               {"실전모의고사 12회", {{"A1 // 빈칸추론_Normal", "p"}}}});
    frame->load_file(QString::fromStdString(path.string()));
    app_state().is_logged_in = true;
  }
  // Hidden windows are passed over, so a null result can also mean a window that was closed but
  // still exists.
  static QWidget* top_level_named(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }
  ExportSession* session = nullptr;
};

// The width a line edit has for its text (its frame and margins taken off).
int text_room(QLineEdit* e) {
  // QLineEdit fills such an option in a protected method, so it is built by hand here. The line
  // width must be 0 for a frameless field, or the style would take off a frame that is not drawn.
  QStyleOptionFrame option;
  option.initFrom(e);
  option.rect = e->rect();
  option.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e) : 0;
  // The style knows nothing of the text margins, so they come off separately.
  const QMargins m = e->textMargins();
  return e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e).width() - m.left() - m.right();
}

TEST_F(ExportWindowSizes, NothingToExportIsAWindowOfItsOwnThatTheRunDoesNotWaitFor) {
  bool returned = false;
  // Takes the place of the conversion. A dialog that ran its own event loop would hold this
  // function at the hook call until someone closed it, and submit would not come back.
  session->convert = [&](const ExportRequest&, ConverterHooks& h) {
    h.show_nothing_to_export();
    returned = true;  // the dialog did not block the run
    return Status::error(StatusCode::NotFound, "추출할 지문이 없습니다.");
  };
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  w->tick_box("빈칸추론_Normal")->click();
  // The answer for the save dialog is set beforehand, so that submit runs through without a user.
  FileDialog::set_next_file_name(QString::fromStdString((home / "a.docx").string()));
  w->submit();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(boxes.empty()) << "no standard message box";
  QWidget* dialog = top_level_named(kNothingToExportName);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "오류");
  // Lets pending layout work run before sizes are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->width(), 500);
  EXPECT_GE(dialog->height(), 150) << "it grows to hold its contents";
  EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal) << "it takes the input";
  auto* label = dialog->findChild<QLabel*>(QStringLiteral("message"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(
      label->text(),
      "-추출할 지문이 없습니다.\n'추출할 지문번호 입력'창에 추출할 지문번호가 올바르게 입력되어 있는지 확인하세요.");
  EXPECT_GE(label->width(), 300);
  EXPECT_GE(label->height(), 120);
  auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_GE(ok->width(), 70);
  EXPECT_GE(ok->height(), 30);
  // The button's corner has to be translated into the dialog's coordinates, while geometry() below
  // is already in those of the parent.
  const QRect shown = QRect(ok->mapTo(dialog, QPoint(0, 0)), ok->size());
  EXPECT_TRUE(dialog->rect().contains(shown)) << "the whole button shows";
  EXPECT_TRUE(ok->parentWidget()->rect().contains(ok->geometry())) << "inside its bar";
  dialog->resize(800, 300);
  QCoreApplication::processEvents();
  EXPECT_GT(label->width(), 600) << "the label grows with the window";
  EXPECT_EQ(session->export_popup(), w) << "the export window stays open";
  ok->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(top_level_named(kNothingToExportName), nullptr);
  w->on_popup_close();
}

TEST_F(ExportWindowSizes, RowLinesFitWithoutAHorizontalScrollBarAndShowTheirNames) {
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  QCoreApplication::processEvents();
  auto* scroll = w->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  // A scroll area whose bar is switched off would pass the check above and still cut its lines, so
  // the wanted width is compared with the visible one as well.
  EXPECT_LE(scroll->widget()->sizeHint().width(), scroll->viewport()->width()) << "nothing of a line is cut off";
  int strips = 0;
  for (QWidget* strip : scroll->widget()->findChildren<QWidget*>(QStringLiteral("strip"))) {
    ++strips;
    EXPECT_GE(strip->width(), 230);
    EXPECT_GE(strip->height(), 14);
    for (auto* arrow : strip->findChildren<QPushButton*>()) {
      EXPECT_GE(arrow->width(), arrow->fontMetrics().horizontalAdvance(arrow->text()));
      EXPECT_GE(arrow->height(), 12);
    }
    auto* name = strip->findChild<QLabel*>();
    ASSERT_NE(name, nullptr);
    EXPECT_GE(name->width(), std::max(80, name->fontMetrics().horizontalAdvance(name->text()))) << s(name->text());
  }
  // One strip a row: 빈칸추론 with both its levels, 동반의어문제2 and 실전모의고사 12회. The count also keeps the
  // test from passing when the loop finds nothing.
  EXPECT_EQ(strips, 3);
  w->on_popup_close();
}

// The centre of a check box's indicator as drawn, with the pointer on the box or away from it.
QColor indicator_centre(QCheckBox* box, bool pointer_on_box) {
  QStyleOptionButton option;
  option.initFrom(box);
  const QPoint centre = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
  // Away means the point (1, 1) of the box's window. The events must run before the grab, so that
  // the box learns of the pointer and is drawn in its new state.
  QTest::mouseMove(pointer_on_box ? box : box->window(), pointer_on_box ? centre : QPoint(1, 1));
  QCoreApplication::processEvents();
  // The centre is in widget coordinates, which match image pixels at a device pixel ratio of 1.
  return box->grab().toImage().pixelColor(centre);
}

// A ticked box under the pointer looks ticked, so a click that ticks a box shows at once: the type
// boxes ("Normal", "Hard"), the remember box and "옵션 적용".
TEST_F(ExportWindowSizes, ABoxUnderThePointerShowsWhetherItIsTicked) {
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  QCoreApplication::processEvents();
  // Hides the other boxes, the message boxes checked in the first test, inside this one.
  int boxes = 0;
  for (QCheckBox* box : w->findChildren<QCheckBox*>()) {
    if (!box->isVisible()) continue;
    ++boxes;
    SCOPED_TRACE(s(box->text()));
    // setChecked changes the state without a click, so the tick and the pointer are varied one at
    // a time.
    box->setChecked(false);
    const QColor unticked_under = indicator_centre(box, true);
    box->setChecked(true);
    const QColor ticked_under = indicator_centre(box, true);
    // Must come before the pointer moves away; it shows that the colour just taken was truly the
    // hover one.
    ASSERT_TRUE(box->underMouse());
    const QColor ticked_away = indicator_centre(box, false);
    EXPECT_NE(ticked_under.name().toStdString(), unticked_under.name().toStdString())
        << "under the pointer a ticked box looks unticked";
    EXPECT_EQ(ticked_under.name().toStdString(), ticked_away.name().toStdString());
  }
  // KESTRIN_EXPORT_PNG_DIR: the window with the pointer on a ticked "Hard" box.
  if (const char* dir = std::getenv("KESTRIN_EXPORT_PNG_DIR")) {
    for (QCheckBox* box : w->findChildren<QCheckBox*>())
      if (box->isVisible() && box->text() == QLatin1String("Hard")) {
        box->setChecked(true);
        // Called for the pointer move alone; the colour is not used.
        indicator_centre(box, true);
        w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/export-window-pointer-on-ticked-box.png"));
        break;
      }
  }
  // The rows give four: two for 빈칸추론, one for 동반의어문제2 and one for the mock test. At least one more
  // has to come from outside the rows.
  EXPECT_GE(boxes, 5);
  w->on_popup_close();
}

TEST_F(ExportWindowSizes, SizeAndSpacingFieldsShowTheWholeNumberTyped) {
  test::open_export_window(*frame);
  auto* w = session->export_popup();
  ASSERT_NE(w, nullptr);
  auto* cover = session->create_edit_popup(w);
  for (int role = 0; role < 4; ++role) {
    QLineEdit* field = cover->size_entry(role);
    SCOPED_TRACE(role);
    EXPECT_GE(field->width(), role == 0 ? 40 : 50);
    for (const char* typed : {"10.5", "12.25", "8"}) {
      field->setText(QString::fromLatin1(typed));
      QCoreApplication::processEvents();
      // The text is measured in the field's own font, so the check follows whatever font size the
      // field has.
      EXPECT_GE(text_room(field), field->fontMetrics().horizontalAdvance(field->text())) << typed;
    }
  }
  // The cover texts, their start texts and longer ones, show whole too.
  for (int which = 0; which < 3; ++which) {
    QLineEdit* field = cover->cover_text(which);
    EXPECT_GE(field->width(), 200);
    for (const char* typed : {"2024 한국학교 1학년 1학기", "중간고사 내신대비", "2025 서울한국고등학교 2학년 2학기"}) {
      field->setText(QString::fromUtf8(typed));
      QCoreApplication::processEvents();
      EXPECT_GE(text_room(field), field->fontMetrics().horizontalAdvance(field->text())) << typed;
    }
  }
  // The cover window was created for w and is closed before it.
  cover->on_popup_close_edit();
  w->on_popup_close();
}

}  // namespace window_sizes
}  // namespace kestrin::word_export

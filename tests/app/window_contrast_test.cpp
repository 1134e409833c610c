// Every window the program's openers show can be read in both appearances: the text of each label,
// check box and radio button stands off the face it is drawn on by a contrast of at least 4.5:1
// (the WCAG ratio), measured from the rendered pixels, and a check box's indicator shows on that
// face. Every drop-down of those windows and of the main window is opened, the pointer resting on
// one of its entries, and each entry of its list must stand off the list's face too. The windows are
// opened with content: saved presets in every preset list, the composer with rows, the question
// editor on a type-sheet row and on a mock-test row, and the passage loader reached from "Load
// from". The dark appearance is a KDE-like dark application palette set before the windows are
// built, as a desktop theme gives it.
//   KESTRIN_APPEARANCE_SHOTS=<folder> also writes each window's and each open list's picture there
//   (run under Xvfb with QT_QPA_PLATFORM=xcb to see them as a user does).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_installers.hpp"
#include "appearance.hpp"
#include "opener_names.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "intake/ui/load_windows.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace {

// The part of a label, check box or radio button where its text is drawn, in the window's picture.
QRect text_area(QWidget* widget, QWidget* window) {
  QRect area = widget->contentsRect();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<QRadioButton*>(widget) != nullptr;
    area = button->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                           &option, button);
  }
  area &= widget->visibleRegion().boundingRect();
  return QRect(widget->mapTo(window, area.topLeft()), area.size());
}

// The check box's indicator in the window's picture.
QRect indicator_area(QAbstractButton* button, QWidget* window) {
  QStyleOptionButton option;
  option.initFrom(button);
  const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
  QRect area = button->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                               &option, button);
  area &= button->visibleRegion().boundingRect();
  return QRect(button->mapTo(window, area.topLeft()), area.size());
}

// What is wrong with how a check box's or radio button's indicator shows on `face`, or "". An
// unticked box is white inside (the program's boxes are), or shows the face inside an outline that
// stands off it by 3:1 (WCAG's ratio for parts of controls); a ticked one stands off its face.
std::string indicator_fault(QAbstractButton* button, QWidget* window, const QImage& image, const QColor& face) {
  const QRect box = indicator_area(button, window);
  if (box.width() < 4 || box.height() < 4) return {};
  const QColor centre = image.pixelColor(box.center());
  const SeenText drawn = seen_text(image, box);
  double off_face = 1;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      off_face = std::max(off_face, wcag_contrast(image.pixelColor(x, y), face));
  const bool white_inside = centre.red() >= 0xF0 && centre.green() >= 0xF0 && centre.blue() >= 0xF0;
  const bool outlined = centre.rgb() == face.rgb() && off_face >= 3;
  std::ostringstream why;
  why << "indicator " << (button->isChecked() ? "ticked" : "unticked") << ", inside " << centre.name().toStdString()
      << " (mostly " << drawn.face.name().toStdString() << ") on " << face.name().toStdString() << ", contrast "
      << std::round(off_face * 10) / 10;
  if (!button->isChecked() && !white_inside && !outlined) return why.str();
  if (button->isChecked() && off_face < 2) return why.str();
  return {};
}

std::string describe(QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
  return std::string(w->metaObject()->className()) + " \"" + text.left(30).toStdString() + "\"";
}

// The faults of one window: every readable text that does not stand off its face, and every
// check box whose indicator does not show.
std::vector<std::string> contrast_faults(QWidget* window, const QImage& image) {
  std::vector<std::string> faults;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled() || w->window() != window) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (!l->pixmap().isNull()) continue;
      text = l->text();
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      text = static_cast<QAbstractButton*>(w)->text();
    } else {
      continue;
    }
    const QRect area = text_area(w, window);
    if (!text.trimmed().isEmpty() && area.width() > 2 && area.height() > 2) {
      const SeenText seen = seen_text(image, area);
      std::ostringstream line;
      line << describe(w) << ": " << seen.ink.name().toStdString() << " on " << seen.face.name().toStdString()
           << ", contrast " << std::round(seen.ratio * 10) / 10;
      if (seen.ratio < 4.5) faults.push_back(line.str());
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (const std::string fault = indicator_fault(b, window, image, seen.face); !fault.empty())
          faults.push_back(describe(w) + ": " + fault);
      }
    }
  }
  return faults;
}

// The entries of a drop-down's open list that do not stand off the list's face. Opens the list,
// reads its picture (saved as `shot` when given), closes it. Sets `entries` to how many were read.
std::vector<std::string> list_faults(QComboBox* menu, const QString& shot, int& entries) {
  std::vector<std::string> faults;
  entries = 0;
  menu->showPopup();
  QAbstractItemView* view = menu->view();
  QElapsedTimer t;
  t.start();
  while (!view->isVisible() && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
  // The pointer rests on an entry (the second, where there is one), which the list marks.
  const int pointed = std::min(1, menu->count() - 1);
  const QModelIndex pointed_index = menu->model()->index(pointed, menu->modelColumn(), menu->rootModelIndex());
  QTest::mouseMove(view->viewport(), view->visualRect(pointed_index).center());
  QCoreApplication::processEvents();
  QWidget* list = view->window();
  const QImage image = list->grab().toImage();
  if (!shot.isEmpty()) image.save(shot);
  const QString menu_text = menu->currentText().isEmpty() ? menu->placeholderText() : menu->currentText();
  for (int row = 0; row < menu->count(); ++row) {
    const QModelIndex index = menu->model()->index(row, menu->modelColumn(), menu->rootModelIndex());
    const QString text = index.data().toString();
    QRect area = view->visualRect(index) & view->viewport()->rect();
    if (text.trimmed().isEmpty() || area.width() < 4 || area.height() < 4) continue;
    area = QRect(view->viewport()->mapTo(list, area.topLeft()), area.size()).adjusted(1, 1, -1, -1);
    const SeenText seen = seen_text(image, area);
    ++entries;
    if (seen.ratio >= 4.5) continue;
    std::ostringstream line;
    line << "list of QComboBox \"" << menu_text.left(20).toStdString() << "\", entry \"" << text.left(20).toStdString()
         << "\"" << (row == pointed ? " (under the pointer)" : "") << ": " << seen.ink.name().toStdString() << " on "
         << seen.face.name().toStdString() << ", contrast " << std::round(seen.ratio * 10) / 10;
    faults.push_back(line.str());
  }
  menu->hidePopup();
  QCoreApplication::processEvents();
  return faults;
}

QPushButton* button_named(QWidget* window, const char* text) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->isVisible() && b->text() == QString::fromUtf8(text)) return b;
  return nullptr;
}

class WindowAppearance : public MainWindowFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) dark = std::make_unique<DarkPalette>(kde_dark_palette());
    MainApp::frame_installers() = every_frame_installer();
    MainWindowFixture::SetUp();
    apply_application_look();
    app_state().is_logged_in = true;
    app_state().set_user_token("token");
    frame->set_username(QStringLiteral("teacher"));
    const auto path = home / "book.xlsx";
    make_workbook(path, {{"대기열", {{"1", "The first passage. It has two sentences."}, {"2", "The second passage."}}},
                         {"빈칸추론_Normal", {{"1", "The first passage.", "Q", "②", "E"}}},
                         {"빈칸추론_Hard", {{"1", "The first passage.", "Q", "②", "E"}}},
                         {"순서_Normal", {{"2", "The second passage.", "Q", "③", "E"}}},
                         {"실전모의고사1", {{"1 // 빈칸추론_Normal", "The first passage.", "Q", "②", "E"}}}});
    frame->load_file(QString::fromStdString(path.string()));
    // A saved entry in every preset list, so that each list opens with something to read.
    frame->checkbox_presets().map.set("조합1", CheckboxPreset{});
    const std::pair<const char*, const char*> presets[] = {
        {"presets_mocktest.json", R"({"실모조합1": {"checkbox_vars": {}, "entry_vars": {}, "총문항수": "0"}})"},
        {"row_order_presets.json", R"({"순서1": ["빈칸추론"]})"},
        {"edit_presets.json", R"({"서식1": {}})"},
        {"manual_mocktest_presets.json", R"({"유형조합1": {"types": ["빈칸추론"], "hardness": ["Normal"]}})"},
        {"customprompt_presets.json", R"({"프롬프트1": "A prompt."})"},
        {"copyquestion_presets.json", R"({"샘플1": "A sample."})"},
    };
    for (const auto& [file, json] : presets) std::ofstream(app_env().app_data_dir / file) << json;
  }
  // A sheet shown with its first row chosen, as the editor and the sheet tools need.
  void show_sheet_row(const char* sheet) {
    frame->sheet_selector()->setCurrentText(QString::fromUtf8(sheet));
    frame->on_sheet_select(QString::fromUtf8(sheet));
    frame->select_rows({0}, 0);
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    MainApp::frame_installers().clear();
    dark.reset();
  }

  // The visible top-level windows other than the root and those in `before`.
  std::vector<QWidget*> new_windows(const std::set<QWidget*>& before) const {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !before.count(w) && w != root.get() && !qobject_cast<QMenu*>(w)) out.push_back(w);
    return out;
  }

  std::unique_ptr<DarkPalette> dark;
};

TEST_P(WindowAppearance, EveryOpenedWindowsTextStandsOffItsFace) {
  ASSERT_NE(frame, nullptr);
  const char* shots = std::getenv("KESTRIN_APPEARANCE_SHOTS");
  std::set<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) before.insert(w);
  std::vector<std::string> faults;
  std::set<std::string> seen_windows;
  std::vector<std::string> silent;  // openers that showed no window
  std::set<std::string> empty_lists;  // drop-downs that opened with nothing to read
  int lists = 0;
  const QString appearance = GetParam() ? QStringLiteral("dark") : QStringLiteral("light");
  // Opens every drop-down of a window and measures its list.
  auto measure_lists = [&](QWidget* window, const std::string& title) {
    int n = 0;
    for (QComboBox* menu : window->findChildren<QComboBox*>()) {
      if (!menu->isVisible() || !menu->isEnabled() || menu->window() != window) continue;
      const QString shot = shots ? QStringLiteral("%1/%2_list%3_%4.png")
                                       .arg(QString::fromUtf8(shots),
                                            QString::fromStdString(title).replace(QLatin1Char('/'), QLatin1Char('_')))
                                       .arg(++n)
                                       .arg(appearance)
                                 : QString();
      int entries = 0;
      for (const std::string& f : list_faults(menu, shot, entries)) faults.push_back(title + ": " + f);
      if (entries == 0)
        empty_lists.insert(title + " / " + menu->placeholderText().toStdString() + menu->currentText().toStdString());
      else
        ++lists;
    }
  };
  root->show_frame(MainApp::Frame::Main);
  root->show();
  QCoreApplication::processEvents();
  if (shots) root->grab().save(QStringLiteral("%1/main window_%2.png").arg(QString::fromUtf8(shots), appearance));
  measure_lists(root.get(), "main window");
  EXPECT_EQ(lists, 1) << "the main window's sheet list";
  // What the program's callers hand the launchers (the passage box, the editor's row).
  const std::map<std::string, OpenerArgs> args = [] {
    std::map<std::string, OpenerArgs> a;
    for (const char* type : {"어휘3단계", "함축의미", "빈칸추론", "순서", "삽입", "요약", "영작1", "영작2"})
      a[std::string(type) + "_option"] = {{"passage_ids", "1"}};
    a[opener::kEditorOptions] = {{"sheet_name", "빈칸추론_Normal"}, {"passage_id", "1"}};
    a[opener::kManualMockTestComposer] = {{"count", "3"}};  // the composer with three rows
    return a;
  }();
  // Each opener on a type-sheet row; the question editor also on a mock-test row, where it shows
  // its type and level menus.
  std::vector<std::pair<std::string, const char*>> cases;
  for (const std::string& name : every_called_opener_name())
    if (name != kProcessManualMocktestOpener) cases.emplace_back(name, "빈칸추론_Normal");  // that one starts a run
  cases.emplace_back(opener::kEditCell, "실전모의고사1");
  for (const auto& one_case : cases) {
    const std::string& name = one_case.first;
    const char* sheet = one_case.second;
    bool measured = false;
    std::set<QWidget*> measured_windows;
    auto measure = [&](QWidget* window) {
      measured_windows.insert(window);
      const QImage image = window->grab().toImage();
      const std::string title = name + " / " + sheet + " / " + window->windowTitle().toStdString();
      seen_windows.insert(title);
      if (shots) {
        QString file = QString::fromStdString(name + "_" + sheet + "_" + window->metaObject()->className() + "_" +
                                              window->windowTitle().toStdString());
        file.replace(QLatin1Char('/'), QLatin1Char('_'));
        image.save(QStringLiteral("%1/%2_%3.png").arg(QString::fromUtf8(shots), file, appearance));
      }
      for (const std::string& f : contrast_faults(window, image)) faults.push_back(title + ": " + f);
      measure_lists(window, title);
    };
    // A window that waits in its own event loop is measured and closed from inside that loop.
    auto measure_and_close = [&] {
      if (measured) return;
      measured = true;
      if (new_windows(before).empty()) silent.push_back(name);
      for (QWidget* window : new_windows(before)) measure(window);
      // Windows reached only from these: "Load from" leads on to the passage loader, the export
      // window's "편집 옵션" to the cover window.
      for (QWidget* window : new_windows(before)) {
        if (auto* chooser = qobject_cast<intake::LoadTextOrQuestionPopup*>(window))
          chooser->on_load_text_button_click();
        else if (QPushButton* options = button_named(window, "편집 옵션"))
          options->click();
        else
          continue;
        QCoreApplication::processEvents();
        for (QWidget* next : new_windows(before))
          if (!measured_windows.count(next)) measure(next);
      }
      for (QWidget* window : new_windows(before)) {
        if (auto* d = qobject_cast<QDialog*>(window))
          d->reject();
        else
          window->close();
      }
    };
    show_sheet_row(sheet);
    QTimer::singleShot(300, frame, measure_and_close);
    frame->openers.open(name, args.count(name) ? args.at(name) : OpenerArgs{});
    QElapsedTimer t;
    t.start();
    while (!measured && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
  }
  EXPECT_GE(seen_windows.size(), 30u);
  EXPECT_GE(lists, 20) << "drop-down lists read";
  std::string unread;
  for (const std::string& name : empty_lists) unread += "\n  " + name;
  std::cout << lists << " lists read; opened with nothing to read:" << unread << "\n";
  std::string none;
  for (const std::string& name : silent) none += " " + name;
  EXPECT_EQ(none, "") << "these openers showed no window to measure:" << none;
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " texts do not stand off their faces:" << all;
}

INSTANTIATE_TEST_SUITE_P(BothAppearances, WindowAppearance, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace kestrin::test

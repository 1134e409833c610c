// Every window the program's openers show can be read in both appearances: the text of each label,
// check box and radio button stands off the face it is drawn on by a contrast of at least 4.5:1
// (the WCAG ratio), measured from the rendered pixels, and a check box's indicator shows on that
// face. The dark appearance is a KDE-like dark application palette set before the windows are built,
// as a desktop theme gives it.
//   KESTRIN_APPEARANCE_SHOTS=<folder> also writes each window's picture there (run under Xvfb with
//   QT_QPA_PLATFORM=xcb to see them as a user does).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <cmath>
#include <cstdlib>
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
                         {"순서_Normal", {{"2", "The second passage.", "Q", "③", "E"}}}});
    frame->load_file(QString::fromStdString(path.string()));
  }
  // A type sheet shown with a chosen row, as the editor and the sheet tools need.
  void show_type_sheet_row() {
    frame->sheet_selector()->setCurrentText(QStringLiteral("빈칸추론_Normal"));
    frame->on_sheet_select(QStringLiteral("빈칸추론_Normal"));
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
  // What the program's callers hand the launchers (the passage box, the editor's row).
  const std::map<std::string, OpenerArgs> args = [] {
    std::map<std::string, OpenerArgs> a;
    for (const char* type : {"어휘3단계", "함축의미", "빈칸추론", "순서", "삽입", "요약", "영작1", "영작2"})
      a[std::string(type) + "_option"] = {{"passage_ids", "1"}};
    a[opener::kEditorOptions] = {{"sheet_name", "빈칸추론_Normal"}, {"passage_id", "1"}};
    return a;
  }();
  for (const std::string& name : every_called_opener_name()) {
    if (name == kProcessManualMocktestOpener) continue;  // starts a run; no window
    bool measured = false;
    // A window that waits in its own event loop is measured and closed from inside that loop.
    auto measure_and_close = [&] {
      if (measured) return;
      measured = true;
      if (new_windows(before).empty()) silent.push_back(name);
      for (QWidget* window : new_windows(before)) {
        const QImage image = window->grab().toImage();
        const std::string title = name + " / " + window->windowTitle().toStdString();
        seen_windows.insert(title);
        if (shots) {
          QString file = QString::fromStdString(name + "_" + window->metaObject()->className());
          file.replace(QLatin1Char('/'), QLatin1Char('_'));
          image.save(
              QStringLiteral("%1/%2_%3.png")
                  .arg(QString::fromUtf8(shots), file, GetParam() ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        for (const std::string& f : contrast_faults(window, image)) faults.push_back(title + ": " + f);
      }
      for (QWidget* window : new_windows(before)) {
        if (auto* d = qobject_cast<QDialog*>(window))
          d->reject();
        else
          window->close();
      }
    };
    show_type_sheet_row();
    QTimer::singleShot(300, frame, measure_and_close);
    frame->openers.open(name, args.count(name) ? args.at(name) : OpenerArgs{});
    QElapsedTimer t;
    t.start();
    while (!measured && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
  }
  EXPECT_GE(seen_windows.size(), 30u);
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

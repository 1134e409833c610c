#pragma once
// The main window with question generation and the generation options installed, as app/ does,
// and helpers to find the option windows that the openers show.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "generation/selection/manual_marks.hpp"
#include "generation/selection/options_link.hpp"
#include "generation/ui/install.hpp"
#include "options/ui/install.hpp"
#include "shell/ui/main_app.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {

inline const bool kOptionsInstalled = [] {
  MainApp::frame_installers() = {install_generation, install_options};
  return true;
}();

class OptionsFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    manual_edited_texts().clear();
    // The make-questions window is not open: its "문제출제" box reads as this text.
    make_questions_link().question_passage_ids = [this] { return box_ids; };
    make_questions_link().set_custom_checkbox_state = [this](bool on) {
      ticks.push_back("커스텀_Normal=" + std::to_string(on));
    };
    make_questions_link().set_tts_checkbox_state = [this](bool on) {
      ticks.push_back("음성파일_Normal=" + std::to_string(on));
    };
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != root.get() && w->isVisible() && w->window() == w && w->parentWidget()) w->close();
    QCoreApplication::processEvents();
    make_questions_link() = {};
    manual_edited_texts().clear();
    MainWindowFixture::TearDown();
  }

  // The visible window of that class that was shown last, or nullptr.
  template <typename W>
  W* find_window() const {
    W* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* x = dynamic_cast<W*>(w); x && x->isVisible()) found = x;
    return found;
  }
  template <typename W>
  int count_windows() const {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* x = dynamic_cast<W*>(w); x && x->isVisible()) ++n;
    return n;
  }
  // Clicks the window's button of that object name.
  static void click(QWidget* window, const char* name) {
    auto* b = window->findChild<QPushButton*>(QString::fromUtf8(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
    QCoreApplication::processEvents();
  }
  // A workbook whose queue sheet holds these rows, opened in the main frame.
  std::filesystem::path open_workbook(const nlohmann::ordered_json& queue) {
    const auto path = home / "book.xlsx";
    make_workbook(path, {{"대기열", queue}});
    frame->load_file(QString::fromStdString(path.string()));
    return path;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& b : boxes) out.push_back(b.title.toStdString() + "/" + b.text.toStdString());
    return out;
  }

  std::string box_ids;
  std::vector<std::string> ticks;
};

}  // namespace kestrin::test

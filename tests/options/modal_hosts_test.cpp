// The 빈칸추론 marking windows opened from each window that hosts the option windows modally (the
// make-questions window, the mock-test composer, the question editor): the marking window holds
// the input grab, and clicks and keys sent through the window system reach it and mark a blank.
#include <QComboBox>
#include <QPointer>
#include <QScreen>
#include <cstdlib>

#include "editor/ui/install.hpp"
#include "editor/ui/question_editor_window.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
#include "generation/ui/run_control.hpp"
#include "options/ui/marking_windows.hpp"
#include "options/ui/mocktest_composer_window.hpp"
#include "options/ui/option_windows.hpp"
#include "options_fixture.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin {
namespace {

class ModalHosts : public test::OptionsFixture {
 protected:
  void SetUp() override {
    // The program's own set of windows, the question editor among them.
    saved_installers_ = MainApp::frame_installers();
    MainApp::frame_installers() = {install_generation, install_editor, install_options};
    OptionsFixture::SetUp();
    workbook_ = home / "book.xlsx";
    test::make_workbook(workbook_, {{"대기열", {{"3", "Passage three."}, {"7", "Seven days make a week."}, {"8", "Eight days."}}},
                              {"빈칸추론_Hard", {{"8", "Eight days.", "Q", "A", "E"}}}});
    frame->load_file(QString::fromStdString(workbook_.string()));
    app_state().set_user_token(standin->login_token());
    // The composer's hand-over, as the generation side installs it: its rows become a manual run.
    frame->openers["process_excel_실모_wrapper"] = [this](const OpenerArgs& args) {
      std::vector<std::string> titles, types;
      for (const QString& t : args.value("titles").toStringList()) titles.push_back(t.toStdString());
      for (const QString& t : args.value("types").toStringList()) types.push_back(t.toStdString());
      RunController::of(*frame)->run_manual_mocktest(titles, types);
    };
  }
  void TearDown() override {
    if (auto* e = editor::QuestionEditorWindow::current(*frame)) {
      e->setAttribute(Qt::WA_DeleteOnClose, false);
      delete e;
    }
    OptionsFixture::TearDown();
    MainApp::frame_installers() = saved_installers_;
  }

  // A click as the pointer gives it: through the window system, so a window that a modal window
  // blocks does not get it.
  static void user_click(QWidget* target) {
    ASSERT_NE(target, nullptr);
    QWindow* window = target->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, target->mapTo(target->window(), target->rect().center()));
    QCoreApplication::processEvents();
  }
  // Keys as the keyboard gives them, to whichever window is active.
  static void user_type(const char* text) {
    for (const char* c = text; *c; ++c) {
      QWindow* active = QGuiApplication::focusWindow();
      ASSERT_NE(active, nullptr);
      QTest::keyClick(active, *c);
    }
    QCoreApplication::processEvents();
  }
  static void user_keys(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWindow* active = QGuiApplication::focusWindow();
    ASSERT_NE(active, nullptr);
    QTest::keyClick(active, key, mods);
    QCoreApplication::processEvents();
  }
  static QPushButton* button_with_text(QWidget* window, const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }

  // Marks a blank in the marking window by keyboard and confirms with a click.
  void mark_and_confirm(ManualPlacementPopup* marking) {
    user_click(marking->passage_box());
    user_keys(Qt::Key_A, Qt::ControlModifier);
    user_type("[[Seven]] days.");
    user_click(marking->findChild<QPushButton*>(QStringLiteral("confirm")));
  }

  // Under Xvfb with KESTRIN_OPTIONS_SHOTS set: the whole screen, host and marking window.
  static void screen_shot(const std::string& name) {
    const char* folder = std::getenv("KESTRIN_OPTIONS_SHOTS");
    if (!folder) return;
    QTest::qWait(200);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
  }
  // A normal run of 빈칸추론 Normal over one passage, to its end. (A run leaves out passages its
  // type sheet already holds, so each case marks a passage of its own.)
  bool run_blank_normal(const std::string& id) {
    RunController& run = *RunController::of(*frame);
    RunSelection sel;
    sel.question_keys = {{"빈칸추론_Normal", true}};
    sel.question_ids = {id};
    run.set_selection(sel);
    if (!run.run_processing_threaded()) return false;
    return wait_until([&] { return !run.running(); }, 60000);
  }
  // The passages of the generation requests the stand-in received, by sheet type.
  std::map<std::string, std::string> sent_passages() {
    std::map<std::string, std::string> out;
    for (const auto& r : standin->requests("/process_passage")) {
      ojson body = *parse_json(r["body"].get<std::string>());
      out[body["sheet_type"].get<std::string>()] = body["passage"].get<std::string>();
    }
    return out;
  }

  std::filesystem::path workbook_;

 private:
  std::vector<std::function<void(MainFrame&)>> saved_installers_;
};

TEST_F(ModalHosts, TheBlankMarkingWindowTakesInputUnderEachModalHost) {
  enum class Host { MakeQuestions, Composer, Editor };
  struct Case {
    const char* name;
    Host host;
    const char* id;   // the passage marked
    const char* key;  // where the mark is stored
  };
  const Case cases[] = {
      {"make_questions", Host::MakeQuestions, "7", "7 // 빈칸추론"},
      {"composer", Host::Composer, "3", "3 // 빈칸추론_Normal"},
      {"editor", Host::Editor, "8", "8 // 빈칸추론"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manual_edited_texts().clear();
    QPointer<QWidget> host;
    switch (c.host) {
      case Host::MakeQuestions: {
        app_state().is_logged_in = true;
        box_ids = c.id;
        frame->openers.at("pre_open_question_checkbox")();
        // Its queue reads run off the UI thread.
        while (MakeQuestions::of(*frame)->opening()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        MakeQuestionsWindow* w = MakeQuestions::of(*frame)->popup();
        ASSERT_NE(w, nullptr);
        w->passage_box(SelectionTab::Questions)->setPlainText(QString::fromUtf8(c.id));
        host = w;
        // The 빈칸추론 row's "옵션": the n-th "옵션" of the questions tab.
        int nth = 0;
        for (const auto& type : 문제rows()) {
          if (type == "빈칸추론") break;
          if (list_contains(문제rows_with_options(), type)) ++nth;
        }
        ASSERT_TRUE(QApplication::activeModalWidget() == w);
        user_click(w->button(SelectionTab::Questions, QStringLiteral("옵션"), nth));
        break;
      }
      case Host::Composer: {
        box_ids = "";
        frame->openers.open(opener::kManualMockTestComposer, {{"count", 1}});
        auto* w = find_window<ManualMocktestPopup>();
        ASSERT_NE(w, nullptr);
        host = w;
        w->on_waiting_type_change(0, QString::fromUtf8(c.id));
        w->on_problem_type_change(0, "빈칸추론");
        ASSERT_TRUE(QApplication::activeModalWidget() == w);
        user_click(w->option_button(0));
        break;
      }
      case Host::Editor: {
        box_ids = "";
        QComboBox* selector = frame->sheet_selector();
        selector->setCurrentIndex(selector->findText(QStringLiteral("빈칸추론_Hard")));
        if (frame->loaded_sheet() != QStringLiteral("빈칸추론_Hard"))
          frame->load_excel_into_treeview(QString::fromStdString(workbook_.string()), QStringLiteral("빈칸추론_Hard"));
        frame->select_rows({0}, 0);
        editor::QuestionEditorWindow::reset_click_guard(*frame);
        frame->openers.open(opener::kEditCell);
        auto* w = editor::QuestionEditorWindow::current(*frame);
        ASSERT_NE(w, nullptr);
        host = w;
        ASSERT_TRUE(QApplication::activeModalWidget() == w);
        user_click(button_with_text(w, QStringLiteral("옵션")));
        break;
      }
    }
    auto* options = find_window<QuestionOptions빈칸추론>();
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(QApplication::activeModalWidget() == options);
    user_click(options->launcher_button());
    EXPECT_EQ(find_window<QuestionOptions빈칸추론>(), nullptr) << "its rows were fine: saved and closed";

    ManualPlacementPopup* marking = nullptr;
    ManualQuestionPopup문제선택* list = nullptr;
    if (c.host == Host::Composer) {
      marking = find_window<ManualPlacementPopup>();
      ASSERT_NE(marking, nullptr);
      EXPECT_TRUE(QApplication::activeModalWidget() == marking);
    } else {
      list = find_window<ManualQuestionPopup문제선택>();
      ASSERT_NE(list, nullptr);
      ASSERT_TRUE(QApplication::activeModalWidget() == list) << "the list window holds the grab";
      ASSERT_EQ(list->row_count(), 1);
      user_click(list->row_button(1));  // "수동출제"
      marking = find_window<ManualPlacementPopup>();
      ASSERT_NE(marking, nullptr);
      EXPECT_TRUE(QApplication::activeModalWidget() == marking);
    }
    screen_shot(std::string("marking_over_") + c.name);
    mark_and_confirm(marking);
    EXPECT_EQ(find_window<ManualPlacementPopup>(), nullptr);
    EXPECT_EQ(manual_edited_texts().find(c.key).value_or("<none>"), "[[Seven]] days.");
    if (list) {
      EXPECT_EQ(list->status_text(1), "수동");
      user_click(list->findChild<QPushButton*>(QStringLiteral("confirm")));
      EXPECT_EQ(find_window<ManualQuestionPopup문제선택>(), nullptr);
    } else {
      EXPECT_EQ(static_cast<ManualMocktestPopup*>(host.data())->status_text(0), "수동");
    }
    // Back to the host, which takes input again.
    EXPECT_TRUE(QApplication::activeModalWidget() == host);

    // The mark is what the generation request carries as the passage.
    standin->clear();
    if (c.host == Host::Composer) {
      user_click(host->findChild<QPushButton*>(QStringLiteral("start")));  // "출제시작"
      ASSERT_TRUE(wait_until([&] { return !RunController::of(*frame)->running(); }, 60000));
    } else {
      host->close();
      QCoreApplication::processEvents();
      ASSERT_TRUE(run_blank_normal(c.id));
    }
    EXPECT_EQ(sent_passages()["빈칸추론_Normal"], "[[Seven]] days.") << [&] {
      std::string seen;
      for (const auto& r : standin->requests()) seen += r["path"].get<std::string>() + " " + r["body"].dump() + "\n";
      return seen;
    }();
    if (host && host->isVisible()) host->close();
    QCoreApplication::processEvents();
  }
}

}  // namespace
}  // namespace kestrin

// The sample editor, the prompt and AI-model window and the plain prompt editor, through their
// openers: the files they write, their presets, and what reaches the process state.
#include <QAction>
#include <QComboBox>
#include <fstream>
#include <QRadioButton>

#include "generation/core/generation_options.hpp"
#include "options/option_files.hpp"
#include "options/ui/copy_question_popup.hpp"
#include "options/ui/prompt_windows.hpp"
#include "appearance.hpp"
#include "options_fixture.hpp"
#include "platform/atomic_file.hpp"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Exercises the sample editor, the prompt and model window and the plain prompt editor, comparing
// the exact text of the files they leave in the app data folder. Tests seed those files or put a
// folder in their place, open a window through its opener, act on it, and then look at the files,
// the recorded boxes, the selected model and the checkbox ticks. Windows are found again after
// each reopening, since an earlier pointer belongs to a closed window.
class PromptAndSample : public test::OptionsFixture {
 protected:
  fs::path data(const char* name) const { return app_env().app_data_dir / name; }
  // The "<missing>" text tells an absent file from an empty one when a comparison fails.
  std::string read(const char* name) const { return read_whole_file(data(name)).value_or("<missing>"); }
};

TEST_F(PromptAndSample, SampleEditorWritesTheSampleFormAndReadsItBack) {
  ASSERT_TRUE(frame->openers.open("동형문제_option"));
  auto* w = find_window<CopyQuestionPopup>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "동형문제 복사기");
  w->box(0)->setPlainText("  Para 1\n\nPara 2  ");
  w->box(1)->setPlainText("Which is true?");
  // One empty required box is enough to refuse the save, and no file is written.
  w->box(2)->setPlainText("");
  w->save_and_close();
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Warning/'지문', '문제', '정답'란을 모두 채워주세요."}));
  EXPECT_FALSE(fs::exists(data(kLastCopyQuestionFileName)));
  w->box(2)->setPlainText(" ② ");
  w->save_and_close();
  QCoreApplication::processEvents();
  EXPECT_EQ(find_window<CopyQuestionPopup>(), nullptr);
  // Each field is trimmed at its ends only, so the blank line between the two paragraphs stays.
  // The explanation was never filled in and gets the placeholder sentence.
  EXPECT_EQ(read(kLastCopyQuestionFileName),
            "[Passage]\nPara 1\n\nPara 2\n[Question]\nWhich is true?\n[Answer]\n②\n[Explanation]\n"
            "(Write your own explanation for the answer(s))");
  frame->openers.open("동형문제_option");
  w = find_window<CopyQuestionPopup>();
  EXPECT_EQ(w->box(0)->toPlainText(), "Para 1\n\nPara 2");
  // The placeholder comes back as ordinary text in the box, because the file does not mark it as
  // one.
  EXPECT_EQ(w->box(3)->toPlainText(), "(Write your own explanation for the answer(s))");
}

TEST_F(PromptAndSample, SampleEditorBoxesFollowTheAppearance) {
  const struct {
    const char* name;
    bool dark;
    const char* shown;
  } cases[] = {{"light", false, "#000000 on #ffffff"}, {"dark", true, "#dbe1ec on #353638"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made before the window opens and held until the end of the round, so that the window is
    // built and measured under the dark palette.
    std::unique_ptr<test::DarkPalette> dark;
    if (c.dark) dark = std::make_unique<test::DarkPalette>();
    ASSERT_TRUE(frame->openers.open("동형문제_option"));
    auto* w = find_window<CopyQuestionPopup>();
    ASSERT_NE(w, nullptr);
    const QStringList shown = QString::fromLatin1(c.shown).split(QStringLiteral(" on "));
    for (int i = 0; i < 4; ++i) {
      // The box needs some text, or there would be nothing drawn in the text colour to compare.
      w->box(i)->setPlainText("HHHH sample");
      QCoreApplication::processEvents();
      EXPECT_EQ(test::shows(w->box(i), QColor(shown[0]), QColor(shown[1])), c.shown) << i;
    }
    w->close();
    QCoreApplication::processEvents();
  }
}

TEST_F(PromptAndSample, SamplePresetsRoundTripWithOverwriteAndDelete) {
  frame->openers.open("동형문제_option");
  auto* w = find_window<CopyQuestionPopup>();
  // The fourth box stays empty, which a preset allows: it is stored as an empty 해설 and not left
  // out.
  for (int i = 0; i < 3; ++i) w->box(i)->setPlainText(QStringLiteral("field %1").arg(i));
  w->name_field()->setText("  세트 1 ");
  w->save_preset();
  // The name is trimmed to "세트 1". The file is indented by four spaces and keeps Korean text
  // unescaped, unlike the prompt presets.
  EXPECT_EQ(read(options::kCopyQuestionPresetsFileName),
            "{\n    \"세트 1\": {\n        \"지문\": \"field 0\",\n        \"문제\": \"field 1\",\n"
            "        \"정답\": \"field 2\",\n        \"해설\": \"\"\n    }\n}");
  EXPECT_EQ(w->preset_list()->currentText(), "세트 1");
  EXPECT_TRUE(w->name_field()->text().isEmpty());
  // Overwrite answered No keeps the stored record.
  w->box(0)->setPlainText("changed");
  w->name_field()->setText("세트 1");
  // Sets the answer that the question box gets. No must leave "field 0" in the file although the
  // box now says "changed".
  answer_questions = false;
  w->save_preset();
  EXPECT_NE(read(options::kCopyQuestionPresetsFileName).find("field 0"), std::string::npos);
  // Choosing it brings the fields back, the empty 해설 included.
  w->box(3)->setPlainText("something");
  w->on_preset_selected("세트 1");
  EXPECT_EQ(w->box(0)->toPlainText(), "field 0");
  EXPECT_EQ(w->box(3)->toPlainText(), "");
  answer_questions = true;
  w->delete_preset();
  // Deleting the last preset leaves an empty object and does not remove the file.
  EXPECT_EQ(read(options::kCopyQuestionPresetsFileName), "{}");
  boxes.clear();
  w->delete_preset();
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Warning/삭제할 프리셋을 선택해주세요."}));
}

TEST_F(PromptAndSample, AGarbledSamplePresetFileOpensWithNoPresets) {
  fs::create_directories(app_env().app_data_dir);
  // This is valid JSON but an array, so it is the shape check that has to catch it and not the
  // parser.
  std::ofstream(data(options::kCopyQuestionPresetsFileName)) << "[\"not an object\"]";
  frame->openers.open("동형문제_option");
  auto* w = find_window<CopyQuestionPopup>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->preset_list()->count(), 0);
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Error/프리셋 파일을 불러오는 중 오류가 발생했습니다."}));
}

TEST_F(PromptAndSample, ModelChoiceReachesTheStateOnlyAfterConfirm) {
  // The window ticks the button of the model held in the state, so the state is set before
  // opening.
  app_state().set_selected_ai("gpt-4o");
  ASSERT_TRUE(frame->openers.open(opener::kCustomOptionsFromMenu));
  auto* w = find_window<CustomOptionWindow>();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->model_button("OPENAI GPT-4o")->isChecked());
  // Escape after changing the model keeps the earlier one.
  w->model_button("CLAUDE 3.5 Sonnet")->setChecked(true);
  // Escape closes the window without confirming, so neither the state nor the options file may
  // change.
  QTest::keyClick(w, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(find_window<CustomOptionWindow>(), nullptr);
  EXPECT_EQ(app_state().selected_ai(), "gpt-4o");
  EXPECT_FALSE(fs::exists(data(kAppOptionsFileName)));

  fs::create_directories(app_env().app_data_dir);
  // Two keys this window does not own. They must survive the confirm, with last_ai added after
  // them.
  std::ofstream(data(kAppOptionsFileName)) << R"({"last_voice": "nova", "last_synonym_option": "x"})";
  std::ofstream(data(kCustomPromptFileName)) << "\n\n  Be brief.\nUse Korean.  \n";
  frame->openers.open(opener::kCustomOptionsFromMenu);
  w = find_window<CustomOptionWindow>();
  EXPECT_EQ(w->prompt_box()->toPlainText(), "Be brief.\nUse Korean.");  // shown trimmed
  w->model_button("CLAUDE 3.5 Sonnet")->setChecked(true);
  w->prompt_box()->setPlainText("  New prompt\n\n");
  EXPECT_TRUE(w->on_confirm());
  QCoreApplication::processEvents();
  EXPECT_EQ(app_state().selected_ai(), "claude-3-5-sonnet-latest");
  EXPECT_EQ(read(kAppOptionsFileName),
            R"({"last_voice": "nova", "last_synonym_option": "x", "last_ai": "claude-3-5-sonnet-latest"})");
  EXPECT_EQ(read(kCustomPromptFileName), "New prompt");
  EXPECT_TRUE(ticks.empty()) << "the menu's window ticks nothing";
  // The 커스텀 "옵션" window ticks 커스텀_Normal and opens with the stored model.
  frame->openers.open(opener::kCustomOptions);
  w = find_window<CustomOptionWindow>();
  EXPECT_TRUE(w->model_button("CLAUDE 3.5 Sonnet")->isChecked());
  w->on_confirm();
  // The tick comes with the confirm, and only in the window opened from 커스텀. The same confirm from
  // the menu left the list empty above.
  EXPECT_EQ(ticks, (std::vector<std::string>{"커스텀_Normal=1"}));
}

TEST_F(PromptAndSample, TheMenuEntryOpensThePromptAndModelWindow) {
  QAction* entry = nullptr;
  for (QAction* a : root->findChildren<QAction*>())
    if (a->text() == QStringLiteral("커스텀 프롬프트 편집")) entry = a;
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  QCoreApplication::processEvents();
  auto* w = find_window<CustomOptionWindow>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "커스텀 프롬프트 편집");
  EXPECT_EQ(w->size(), QSize(800, 380));
  w->on_confirm();
  // Confirming was allowed here, so an empty list shows that the menu entry uses the opener
  // without the tick.
  EXPECT_TRUE(ticks.empty());
}

TEST_F(PromptAndSample, AFailedConfirmSetsAndTicksNothing) {
  app_state().set_selected_ai("gpt-4o");
  // A non-empty folder at the prompt's path makes that write fail while the rest of the data
  // folder stays writable.
  fs::create_directories(data(kCustomPromptFileName) / "blocked");  // the prompt cannot be written
  frame->openers.open(opener::kCustomOptions);
  auto* w = find_window<CustomOptionWindow>();
  w->model_button("OPENAI GPT-4-Turbo")->setChecked(true);
  EXPECT_FALSE(w->on_confirm());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(find_window<CustomOptionWindow>(), w);
  // The window reports a model only after a successful confirm, so closing it now hands nothing to
  // the state.
  EXPECT_FALSE(w->selected_ai());
  w->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(app_state().selected_ai(), "gpt-4o");
  EXPECT_TRUE(ticks.empty());
}

TEST_F(PromptAndSample, APromptThatCannotBeWrittenPutsTheStoredModelBack) {
  struct Case {
    const char* stored;  // app_options.json before, nullptr for none
    const char* after;   // and after the failed 확인
    const char* next_start_ai;
  };
  // The first case has an earlier model to restore. The second has none, so the key must be absent
  // again afterwards, and the next start falls back to gpt-4o.
  const Case cases[] = {
      {R"({"last_voice": "nova", "last_ai": "claude-3-5-sonnet-latest"})",
       R"({"last_voice": "nova", "last_ai": "claude-3-5-sonnet-latest"})", "claude-3-5-sonnet-latest"},
      {R"({"last_voice": "nova"})", R"({"last_voice": "nova"})", "gpt-4o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    boxes.clear();
    fs::remove_all(app_env().app_data_dir);
    // This also recreates the data folder just removed, which the options file written next needs.
    fs::create_directories(data(kCustomPromptFileName) / "blocked");  // the prompt cannot be written
    std::ofstream(data(kAppOptionsFileName)) << c.stored;
    frame->openers.open(opener::kCustomOptions);
    auto* w = find_window<CustomOptionWindow>();
    ASSERT_NE(w, nullptr);
    w->model_button("OPENAI GPT-4-Turbo")->setChecked(true);
    EXPECT_FALSE(w->on_confirm());
    EXPECT_EQ(boxes.size(), 1u);
    // Compared as text, so the restored file must match the earlier one down to its spacing.
    EXPECT_EQ(read(kAppOptionsFileName), c.after);
    // Reads the file as a program start does, so a leftover GPT-4-Turbo choice would show up here.
    EXPECT_EQ(load_start_options(app_env().app_data_dir).selected_ai, c.next_start_ai);
    w->close();
    QCoreApplication::processEvents();
  }
}

TEST_F(PromptAndSample, PromptPresetsAreCompactEscapedAndNeedNoQuestion) {
  frame->openers.open(opener::kCustomOptionsFromMenu);
  auto* w = find_window<CustomOptionWindow>();
  w->prompt_box()->setPlainText(" 쉽게 ");
  w->name_field()->setText("기본");
  w->save_preset();
  w->prompt_box()->setPlainText("second");
  w->name_field()->setText("기본");  // replaced without a question
  w->save_preset();
  w->name_field()->setText("b");
  w->save_preset();
  // The raw string means the escapes for 기본 are in the file literally. Both names hold "second"
  // because the prompt box was not changed between the two saves.
  EXPECT_EQ(read(options::kCustomPromptPresetsFileName), R"({"\uae30\ubcf8": "second", "b": "second"})");
  EXPECT_TRUE(boxes.empty());
  w->delete_preset();  // "b" is shown
  EXPECT_EQ(read(options::kCustomPromptPresetsFileName), R"({"\uae30\ubcf8": "second"})");
  // After a delete the remaining preset becomes the current one.
  EXPECT_EQ(w->preset_list()->currentText(), "기본");
  w->name_field()->setText("   ");
  w->save_preset();  // an empty name stores nothing
  EXPECT_EQ(read(options::kCustomPromptPresetsFileName), R"({"\uae30\ubcf8": "second"})");
}

TEST_F(PromptAndSample, PlainEditorShowsThePromptAsStoredAndHasNoEscape) {
  fs::create_directories(app_env().app_data_dir);
  // The blank lines and spaces are there to show the difference from the prompt and model window,
  // which trims the same file for display.
  std::ofstream(data(kCustomPromptFileName)) << "\n  stored as is  \n";
  ASSERT_TRUE(frame->openers.open(opener::kUpdatePrompt));
  auto* w = find_window<PromptEditor>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size(), QSize(600, 400));
  EXPECT_EQ(w->prompt_box()->toPlainText(), "\n  stored as is  \n");
  // This editor ignores Escape, so the window must still be the same one afterwards.
  QTest::keyClick(w, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(find_window<PromptEditor>(), w);
  w->prompt_box()->setPlainText("\n edited \n");
  click(w, "select");
  EXPECT_EQ(find_window<PromptEditor>(), nullptr);
  // Text is shown untouched but trimmed on saving: "\n edited \n" is stored as "edited", and
  // load_custom_prompt returns the same.
  EXPECT_EQ(read(kCustomPromptFileName), "edited");
  EXPECT_EQ(load_custom_prompt(app_env().app_data_dir), "edited");
}

}  // namespace
}  // namespace kestrin

// Submission of a selection: the checks in their order, each failing one with its exact message
// and nothing recorded or stored; the passing paths with what they record, store and hand over.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <random>

#include "generation/selection/selection_model.hpp"
#include "platform/atomic_file.hpp"
#include "platform/json_state.hpp"
#include "platform/logger.hpp"
#include "test_support.hpp"

using namespace kestrin;
using kestrin::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Gives the first part of an event string. Whatever is neither Info nor Warning counts as an
// error.
const char* kind_name(NoticeKind k) {
  return k == NoticeKind::Info ? "info" : k == NoticeKind::Warning ? "warning" : "error";
}

// Records every message, question, editor and dialog in order; answers from a script.
struct FakeUi : SelectionUi {
  // One list for all kinds of events, so a comparison also checks the order between messages,
  // questions and editors.
  std::vector<std::string> events;
  std::deque<Answer> answers;
  // Left empty, it plays a folder dialog that the user cancelled.
  std::optional<std::string> folder;
  // The starting folders are kept apart from the events, so the event strings do not depend on
  // paths.
  std::vector<std::optional<std::string>> folder_starts;

  void show(const Notice& n) override {
    events.push_back(std::string(kind_name(n.kind)) + "|" + n.title + "|" + n.text);
  }
  Answer ask(const std::string& title, const std::string& text) override {
    events.push_back("ask|" + title + "|" + text);
    // A question beyond the script is cancelled, so an unexpected one cannot carry a submission
    // further; it still shows up in events.
    if (answers.empty()) return Answer::Cancel;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void open_sample_editor() override { events.push_back("sample editor"); }
  void open_prompt_editor() override { events.push_back("prompt editor"); }
  std::optional<std::string> choose_folder(const std::optional<std::string>& start) override {
    events.push_back("folder dialog");
    folder_starts.push_back(start);
    return folder;
  }
};

// The passage and the question are both long enough to be cut in the preview, and the question
// starts with two spaces to show that they are dropped.
constexpr const char* kSample =
    "[Passage]\nThe quick brown fox jumps over the lazy dog near the quiet riverbank today.\n[Question]\n"
    "  What does the fox do, according to the passage written above?\n[Answer]\n1\n[Explanation]\nx";
// The passage is cut after ten words (48 characters) and the question after nine (46), both
// between words, so the limit is not a fixed word count. The answer and the explanation are left
// out.
constexpr const char* kSamplePreviewQuestion =
    "현재 입력된 동형문제 샘플:\n\n[Passage]\nThe quick brown fox jumps over the lazy dog near...\n\n[Question]\n"
    "What does the fox do, according to the passage...\n\n위 샘플을 바탕으로 동형문제를 출제하시겠습니까?";

constexpr const char* kNoSampleNotice =
    "동형문제 샘플이 제작되지 않았습니다. 'Make Questions' 버튼을 누른 뒤 '동형문제'의 '옵션'버튼을 클릭하여 샘플을 "
    "만들어 주세요.";

// Opens the model in its constructor, so each test starts from filled boxes and the default
// groups, with only the question group on. Files written later are not loaded into the window;
// they matter when the submission itself reads them.
struct SubmissionRig {
  TempDir dir;
  CheckboxPresetStore presets{dir / "checkbox_presets.json", {}};
  MocktestPresetStore mock_presets{dir / "presets_mocktest.json", {}};
  MakeQuestionsModel model{dir.path(), presets, mock_presets};
  FakeUi ui;

  SubmissionRig() {
    // Has to be set before open, which calls it. The three ids let the question box pass its check
    // unless a test changes it.
    model.read_queue_ids = [](const fs::path&) { return QueueIdsRead{QueueIdsRead::Status::Ok, "1\n2\n3\n", {}}; };
    model.open(std::string("/books/unit.xlsx"));
  }
  void write(const char* name, const std::string& text) { ASSERT_TRUE(write_file_atomic(dir / name, text)); }
  // Writes m1, m2 and so on, one to a line. Zero gives an empty text with the placeholder off,
  // which is not the same state as a cleared box.
  void mock_passages(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "m" + std::to_string(i) + "\n";
    model.box(SelectionTab::MockTest) = PassageBox{text, false};
  }
  // A missing file gets a marker of its own, so a file that is created or deleted shows as a
  // change, not just one with new content.
  std::vector<std::string> state_bytes() const {
    std::vector<std::string> out;
    for (const char* f :
         {"passagenum.json", "last_checkbox_state.json", "last_state_mocktest.json", "checked_var_states.json"})
      out.push_back(read_whole_file(dir / f).value_or("<missing>"));
    return out;
  }
};

// Builds the same string as FakeUi::show. Questions start with "ask" instead and are written out
// in full.
std::string msg(const char* kind, const char* title, const std::string& text) {
  return std::string(kind) + "|" + title + "|" + text;
}

}  // namespace

TEST(MakeqSubmit, EachFailingCheckShowsItsMessageAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(SubmissionRig&)> setup;
    std::vector<Answer> answers;
    std::vector<std::string> events;  // everything the user saw, in order
  };
  // Returns a setup that runs later, so it captures by value. A negative total stands for an empty
  // field. The total is set directly, because the rows need totals larger than their passages
  // allow.
  auto mock = [](int total, int passages, std::vector<std::pair<const char*, const char*>> counts) {
    return [=](SubmissionRig& r) {
      r.model.on_tab_clicked(SelectionTab::MockTest);
      r.mock_passages(passages);
      r.model.총문항수_var = total < 0 ? "" : std::to_string(total);  // as remembered: not capped
      for (auto [t, c] : counts) r.model.set_count(t, c);
    };
  };
  const std::string no_sample = "ask|오류|제작할 동형문제의 샘플이 없습니다. 지금 작성하시겠습니까?";
  const std::string no_prompt = "ask|오류|커스텀 프롬프트가 없습니다. 지금 작성하시겠습니까?";
  // The first ten words with single spaces between them, whatever white space the stored prompt
  // has.
  const std::string prompt_preview =
      "ask|확인|현재 프롬프트 내용: one two three four five six seven eight nine ten...\n이 프롬프트로 출제하시겠습니까?";
  // Each mock-test row breaks one rule and meets those before it. With a total of 10, the counts 6
  // + 4 fit but 8 passages are too few; 6 + 3 gives 9 and 6 + 005 gives 11, each with 12 passages.
  // The later row with 3 + 12 = 15 passes the arithmetic, so only the sample is lacking.
  const std::vector<Case> cases = {
      {"question box shows its placeholder",
       [](SubmissionRig& r) {
         // The click leaves the mock test as the chosen group, yet the empty question box still
         // stops the submission: this check does not depend on the groups.
         r.model.clear_box(SelectionTab::Questions);
         r.model.on_tab_clicked(SelectionTab::MockTest);
       },
       {},
       {msg("warning", "Warning", "문제를 출제하려면 메인 화면에서 '지문번호'와 '지문'을 먼저 입력해야 합니다.")}},
      {"question box holds blanks only",
       [](SubmissionRig& r) {
         // The ideographic space counts as blank too, so a text without visible characters is
         // refused like an empty one.
         r.model.box(SelectionTab::Questions) = PassageBox{" \n\u3000\n", false};
       },
       {},
       {msg("warning", "Warning", "문제를 출제하려면 메인 화면에서 '지문번호'와 '지문'을 먼저 입력해야 합니다.")}},
      {"no sample, write it now",
       [](SubmissionRig& r) { r.model.문제checkbox_vars.assign("동형문제_Normal", true); },
       {Answer::Yes},
       {no_sample, "sample editor"}},
      {"no sample, cancel",
       [](SubmissionRig& r) { r.model.문제checkbox_vars.assign("동형문제_Normal", true); },
       {Answer::Cancel},
       {no_sample}},
      {"sample preview refused",
       [](SubmissionRig& r) {
         r.write("last_copy_question.txt", kSample);
         r.model.문제checkbox_vars.assign("동형문제_Normal", true);
         // This tick adds a notice that needs no answer. It comes before the sample question, and
         // the expected list fixes that order.
         r.model.문제checkbox_vars.assign("어법1단계_Normal", true);
       },
       {Answer::No},
       {msg("info", "Info", "'어법1단계'는 반드시 결과물을 검토하세요 (괄호 좌측이 정답, 우측이 오답)"),
        std::string("ask|확인|") + kSamplePreviewQuestion, "sample editor"}},
      {"sample preview cancelled",
       [](SubmissionRig& r) {
         // Cancel stops without opening the editor, whereas No in the row before opens it and then
         // stops.
         r.write("last_copy_question.txt", kSample);
         r.model.문제checkbox_vars.assign("동형문제_Normal", true);
       },
       {Answer::Cancel},
       {std::string("ask|확인|") + kSamplePreviewQuestion}},
      {"mock test without a total",
       mock(-1, 5, {}),
       {},
       {msg("error", "오류", "<실전모의>에서 출제할 '총 문항 수'를 입력하세요.")}},
      {"mock test with too few passages",
       mock(10, 8, {{"순서", "6"}, {"요지", "4"}}),
       {},
       {msg(
           "error", "오류",
           "<실전모의>에서 출제할 지문 수가 부족합니다. \n총 10개의 문제를 만들려고 시도하였으나 입력된 지문 수는 8개 뿐입니다.")}},
      {"mock test with a sum too small",
       mock(10, 12, {{"순서", "6"}, {"요지", "3"}}),
       {},
       {msg(
           "error", "오류",
           "<실전모의>에서 '입력된 문제 수 합계'가 부족합니다. \n총 10개의 문제를 만들려고 시도하였으나 '입력된 문제 수 "
           "합계'가 9개 입니다.")}},
      {"mock test with a sum too large",
       mock(10, 12, {{"순서", "6"}, {"요지", "005"}}),
       {},
       {msg(
           "error", "오류",
           "<실전모의>에서 '입력된 문제 수 합계'가 너무 많습니다. \n총 10개의 문제를 만들려고 시도하였으나 '입력된 문제 수 "
           "합계'가 11개 입니다.")}},
      // The mock test's counts make 동형문제 items too: without a sample nothing starts, and the
      // sample loader's own notice says what to do.
      {"mock test counts 동형문제 without a sample",
       mock(15, 19, {{"동형문제", "3"}, {"순서", "12"}}),
       {},
       {msg("info", "Info", kNoSampleNotice)}},
      {"유형 랜덤선택 draws 동형문제 without a sample",
       [mock](SubmissionRig& r) {
         mock(15, 19, {})(r);
         // The fixed seed makes the draws repeatable. Drawing goes on until 동형문제 has a count,
         // since one draw may leave it out; each draw must succeed, or the loop would have no
         // reason to end.
         std::mt19937 rng(1);
         while (r.model.실모entry_vars.get("동형문제").empty()) ASSERT_FALSE(r.model.random_select_function(rng).has_value());
       },
       {},
       {msg("info", "Info", kNoSampleNotice)}},
      {"no custom prompt, write it now",
       [](SubmissionRig& r) {
         r.model.on_tab_clicked(SelectionTab::Materials);
         r.model.자료checkbox_vars.assign("커스텀_Normal", true);
       },
       {Answer::Yes},
       {no_prompt, "prompt editor"}},
      {"no custom prompt, cancel",
       [](SubmissionRig& r) {
         r.model.on_tab_clicked(SelectionTab::Materials);
         r.model.자료checkbox_vars.assign("커스텀_Normal", true);
       },
       {Answer::Cancel},
       {no_prompt}},
      {"prompt preview refused",
       [](SubmissionRig& r) {
         // Tabs, blank lines and leading spaces are there to show that the preview splits on any
         // white space: it must equal the one for the plain prompt below.
         r.write("custom_prompt.txt", "  one two\tthree\n\nfour five six seven eight nine ten eleven twelve");
         r.model.on_tab_clicked(SelectionTab::Materials);
         r.model.자료checkbox_vars.assign("커스텀_Normal", true);
       },
       {Answer::No},
       {prompt_preview, "prompt editor"}},
      {"prompt preview cancelled",
       [](SubmissionRig& r) {
         r.write("custom_prompt.txt", "one two three four five six seven eight nine ten eleven");
         // Turns the material group on beside the question group, where the other prompt rows
         // switch by a tab click. The check has to work either way.
         r.model.groups.자료 = true;
         r.model.자료checkbox_vars.assign("커스텀_Normal", true);
       },
       {Answer::Cancel},
       {prompt_preview}},
      {"audio folder dialog cancelled",
       [](SubmissionRig& r) {
         r.model.on_tab_clicked(SelectionTab::Materials);
         // The script has no folder, so the dialog returns nothing. The user sees the request, the
         // dialog and then the error.
         r.model.자료checkbox_vars.assign("음성파일_Normal", true);
       },
       {},
       {msg("info", "폴더 선택", "음성파일을 저장할 폴더를 선택하세요."), "folder dialog",
        msg("error", "오류", "음성파일을 저장할 폴더가 선택되지 않았습니다.")}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig and folder for each row, so no file, tick or answer carries over.
    SubmissionRig r;
    // Written after the model has opened, so these contents do not reach the window; they are
    // there to be found unchanged afterwards.
    r.write("passagenum.json", "{\n    \"create_data\": false\n}");
    r.write("last_checkbox_state.json", "{\"last_tts_folder\": \"/audio\"}");
    r.write("last_state_mocktest.json", "{\"\\ucd1d\\ubb38\\ud56d\\uc218\": \"15\"}");
    // checked_var_states.json stays missing: it must not appear either.
    r.model.collected_data.entered_titles = {"from the previous submission"};
    // A copy, not a reference, to compare with later. The title put in above would be lost if a
    // failing submission cleared or refilled the record.
    const CollectedData before = r.model.collected_data;
    c.setup(r);
    // Taken after the setup, so files that a row writes for itself do not count as changes.
    const auto files_before = r.state_bytes();
    r.ui.answers.assign(c.answers.begin(), c.answers.end());

    EXPECT_FALSE(r.model.submit_selections(r.ui));
    EXPECT_EQ(r.ui.events, c.events);
    EXPECT_EQ(r.model.collected_data, before);
    EXPECT_EQ(r.state_bytes(), files_before);
    // The comparison above starts after the setup, so it would not notice this file if the setup
    // had already made it.
    EXPECT_FALSE(fs::exists(r.dir / "checked_var_states.json"));
  }
}

TEST(MakeqSubmit, AMockTestWith동형문제StartsWhenASampleIsStored) {
  SubmissionRig r;
  r.write("last_copy_question.txt", kSample);
  r.model.groups = SelectionGroups{true, false, true};
  r.mock_passages(4);
  // 1 + 2 makes the total of 3, and four passages are enough for it.
  r.model.총문항수_var = "3";
  r.model.set_count("동형문제", "1");
  r.model.set_count("순서", "2");
  auto s = r.model.submit_selections(r.ui);
  ASSERT_TRUE(s);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(r.ui.events.empty()) << r.ui.events.front();
  // The count went through without a preview question; that question belongs to the tick in the
  // question group.
  EXPECT_EQ(s->collected_data.실모entry_vars.get("동형문제"), "1");
}

TEST(MakeqSubmit, AnUnreadableSampleStopsWithItsError) {
  SubmissionRig r;
  // A directory under the sample's name passes a test for existence but fails on reading, which
  // separates "cannot be read" from "not there". The first must not lead to the offer to write a
  // sample.
  fs::create_directory(r.dir / "last_copy_question.txt");  // exists, cannot be read as a file
  r.model.문제checkbox_vars.assign("동형문제_Normal", true);
  EXPECT_FALSE(r.model.submit_selections(r.ui));
  ASSERT_EQ(r.ui.events.size(), 1u);
  // Only the beginning is compared, because the rest of the message depends on the system.
  EXPECT_EQ(r.ui.events[0].rfind("error|Error|Failed to load last copy question content: ", 0), 0u) << r.ui.events[0];
}

TEST(MakeqSubmit, MockTestArithmeticThatPasses) {
  struct Case {
    int total, passages;
    std::vector<std::pair<const char*, const char*>> counts;
  };
  // 4 + 6 = 10 with passages to spare; "010" read as decimal 10, with exactly as many passages;
  // and a total of 0 with no passages and no counts, which is allowed.
  for (const Case& c :
       std::vector<Case>{{10, 12, {{"순서", "4"}, {"요지", "6"}}}, {10, 10, {{"동형문제", "010"}}}, {0, 0, {}}}) {
    SubmissionRig r;
    r.write("last_copy_question.txt", kSample);  // the 동형문제 count needs one
    r.model.on_tab_clicked(SelectionTab::MockTest);
    r.mock_passages(c.passages);
    r.model.총문항수_var = std::to_string(c.total);
    for (auto [t, n] : c.counts) r.model.set_count(t, n);
    auto s = r.model.submit_selections(r.ui);
    ASSERT_TRUE(s) << c.total;
    EXPECT_TRUE(r.ui.events.empty());
    EXPECT_EQ(s->collected_data.총문항수, std::to_string(c.total));
    // The record holds all 18 counts and 7 ticks, also those that were left empty, so later steps
    // can look up any type.
    EXPECT_EQ(s->collected_data.실모entry_vars.size(), 18u);
    EXPECT_EQ(s->collected_data.실모checkbox_vars.size(), 7u);
  }
}

TEST(MakeqSubmit, TicksOutsideTheChosenGroupsAskNothing) {
  SubmissionRig r;
  r.model.on_tab_clicked(SelectionTab::MockTest);
  // The default total of 15 would fail against the three passages from the queue; 0 keeps the
  // mock-test checks out of the way.
  r.model.총문항수_var = "0";
  // Each of these four ticks would bring up a notice, a question or a dialog if its group were
  // chosen.
  r.model.문제checkbox_vars.assign("동형문제_Normal", true);
  r.model.문제checkbox_vars.assign("어법1단계_Normal", true);
  r.model.자료checkbox_vars.assign("커스텀_Normal", true);
  r.model.자료checkbox_vars.assign("음성파일_Normal", true);
  EXPECT_TRUE(r.model.submit_selections(r.ui));
  EXPECT_TRUE(r.ui.events.empty());
}

// No means different things here: for a missing sample or prompt it goes on without one, while for
// a preview it refuses the content and stops.
TEST(MakeqSubmit, AnsweringNoToAMissingSampleOrPromptGoesOn) {
  SubmissionRig r;
  r.model.groups = SelectionGroups{true, true, false};
  r.model.문제checkbox_vars.assign("동형문제_Normal", true);
  r.model.문제checkbox_vars.assign("빈칸추론_Normal", true);
  r.model.자료checkbox_vars.assign("커스텀_Normal", true);
  // Answers are used in order: the sample is asked about first, then the prompt.
  r.ui.answers = {Answer::No, Answer::No};
  auto s = r.model.submit_selections(r.ui);
  ASSERT_TRUE(s);
  EXPECT_EQ(r.ui.events, (std::vector<std::string>{"ask|오류|제작할 동형문제의 샘플이 없습니다. 지금 작성하시겠습니까?",
                                                   "ask|오류|커스텀 프롬프트가 없습니다. 지금 작성하시겠습니까?"}));
  // Without a sample the parallel items are left out of this run rather than run into errors.
  EXPECT_FALSE(s->문제checkbox_vars.get("동형문제_Normal"));
  EXPECT_FALSE(s->combined_state().get("동형문제_Normal"));
  EXPECT_TRUE(s->combined_state().get("빈칸추론_Normal"));
  // The custom prompt's tick stays in the run although its prompt is empty; just the parallel
  // items are taken out.
  EXPECT_TRUE(s->combined_state().get("커스텀_Normal"));
  EXPECT_EQ(s->existing_prompt, "");
  // ...for this run only: the window and the stored state keep the tick.
  EXPECT_TRUE(r.model.문제checkbox_vars.get("동형문제_Normal"));
  const auto stored = parse_json(read_whole_file(r.dir / "last_checkbox_state.json").value_or(""));
  ASSERT_TRUE(stored);
  // The fallback is false, so a key missing from the file fails the check in the same way as a
  // cleared tick.
  EXPECT_EQ(stored->value("동형문제_Normal", false), true) << stored->dump();
}

TEST(MakeqSubmit, YesToThePreviewsGoesOnWithThePromptAsStored) {
  SubmissionRig r;
  r.write("last_copy_question.txt", kSample);
  r.write("custom_prompt.txt", "\n\n");  // blanks only: not empty, so it is previewed
  r.model.groups = SelectionGroups{true, true, false};
  r.model.문제checkbox_vars.assign("동형문제_Normal", true);
  r.model.자료checkbox_vars.assign("커스텀_Normal", true);
  r.ui.answers = {Answer::Yes, Answer::Yes};
  auto s = r.model.submit_selections(r.ui);
  ASSERT_TRUE(s);
  ASSERT_EQ(r.ui.events.size(), 2u);
  // Blanks hold no words, so nothing but the dots is left of the preview.
  EXPECT_EQ(r.ui.events[1], "ask|확인|현재 프롬프트 내용: ...\n이 프롬프트로 출제하시겠습니까?");
  EXPECT_TRUE(s->문제checkbox_vars.get("동형문제_Normal"));
  // The prompt is handed over byte for byte; the collapsing of white space affects the preview
  // alone.
  EXPECT_EQ(s->existing_prompt, "\n\n");
}

TEST(MakeqSubmit, AudioFolderIsCreatedAndRemembered) {
  SubmissionRig r;
  // Stored after the model opened and still used as the dialog's start, so the folder is read from
  // the file at submission.
  r.write("last_checkbox_state.json", "{\"last_tts_folder\": \"/earlier\"}");
  r.model.on_tab_clicked(SelectionTab::Materials);
  r.model.자료checkbox_vars.assign("음성파일_Normal", true);
  // Neither level exists yet, so the parent has to be created along with the folder.
  r.ui.folder = (r.dir / "audio" / "unit 1").string();
  auto s = r.model.submit_selections(r.ui);
  ASSERT_TRUE(s);
  EXPECT_EQ(r.ui.folder_starts, std::vector<std::optional<std::string>>{std::string("/earlier")});
  EXPECT_TRUE(fs::is_directory(r.dir / "audio" / "unit 1"));
  // The chosen path ends up in three places that have to agree: the returned selection, the model
  // and the state file.
  EXPECT_EQ(s->tts_file_path, r.ui.folder);
  EXPECT_EQ(r.model.tts_file_path, r.ui.folder);
  EXPECT_EQ(r.model.files().get_last_tts_folder(), r.ui.folder);
}

TEST(MakeqSubmit, AValidSubmissionRecordsStoresAndHandsOver) {
  SubmissionRig r;
  r.write("last_checkbox_state.json", "{\"retired_Normal\": true}");
  // The whole text is trimmed before it is split, so the outer spaces go while the blank line and
  // the space before b stay: "a", "" and " b".
  r.model.box(SelectionTab::Questions) = PassageBox{" a\n\n b \n", false};
  r.model.clear_box(SelectionTab::Materials);
  r.model.box(SelectionTab::MockTest) = PassageBox{"m1\nm2\n", false};
  r.model.groups = SelectionGroups{true, false, true};
  r.model.문제checkbox_vars.assign("순서_Hard", true);
  // Ticked while its group is off: the tick must be stored for the next opening but stay out of
  // this run.
  r.model.자료checkbox_vars.assign("요약문_Normal", true);
  r.model.실모checkbox_vars.assign("추론_Hard", true);
  r.model.총문항수_var = "2";
  r.model.set_count("순서", "2");

  auto s = r.model.submit_selections(r.ui);
  ASSERT_TRUE(s);
  // A reference into the model, so it follows the record when a later submission replaces it.
  const CollectedData& d = r.model.collected_data;
  EXPECT_EQ(d.지문번호모음_문제출제, (std::vector<std::string>{"a", "", " b"}));
  // An empty box gives a list with one empty string, not an empty list. Code that counts entries
  // has to expect this.
  EXPECT_EQ(d.지문번호모음_자료제작, std::vector<std::string>{""});
  EXPECT_EQ(d.entered_titles, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(d.총문항수, "2");
  EXPECT_EQ(d.실모entry_vars.get("순서"), "2");
  EXPECT_TRUE(d.실모checkbox_vars.get("추론_Hard"));
  EXPECT_TRUE(d.entered_types.empty());
  EXPECT_EQ(s->collected_data, d);
  EXPECT_EQ(s->groups, (SelectionGroups{true, false, true}));
  // 39 question keys; the 8 material keys would make it 47.
  EXPECT_EQ(s->combined_state().size(), 39u);  // the material group is off
  EXPECT_TRUE(s->combined_state().get("순서_Hard"));
  const RunSelection run = to_run_selection(*s);
  EXPECT_EQ(run.question_keys, s->문제checkbox_vars.items());
  // The run selection carries the material keys although their group is off. The group flags
  // travel beside them, and get_combined_state applies the flags.
  EXPECT_EQ(run.material_keys.size(), 8u);
  EXPECT_TRUE(run.question_group && !run.material_group && run.mocktest_group);
  EXPECT_EQ(run.question_ids, d.지문번호모음_문제출제);
  EXPECT_EQ(run.material_ids, d.지문번호모음_자료제작);
  // Two routes to the combined keys, from the run selection and from the submission, have to give
  // the same result in the same order.
  EXPECT_EQ(get_combined_state(run), s->combined_state().items());

  const SelectionStateFiles& f = r.model.files();
  EXPECT_EQ(f.load_box_text(SelectionTab::Questions), "a\n\n b");
  EXPECT_EQ(f.load_box_text(SelectionTab::Materials), "");
  EXPECT_EQ(f.load_box_text(SelectionTab::MockTest), "m1\nm2");
  const ojson ticks = f.load_last_state();
  // The 47 ticks and the retired key, which the merge keeps.
  EXPECT_EQ(ticks.size(), 48u);
  EXPECT_EQ(ticks.at("retired_Normal"), true);
  EXPECT_EQ(ticks.at("요약문_Normal"), true);
  EXPECT_EQ(f.load_last_state실모(), r.model.mocktest_state());
  // The mock-test file holds its own copy of the box text, trimmed like the one in
  // passagenum.json.
  EXPECT_EQ(f.load_last_state실모().지문번호입력창, "m1\nm2");
  EXPECT_EQ(read_whole_file(r.dir / "checked_var_states.json"),
            "{\"\\ubb38\\uc81c\": true, \"\\uc790\\ub8cc\": false, \"\\uc2e4\\ubaa8\": true}");

  // The next submission replaces the record whole.
  r.model.box(SelectionTab::Questions) = PassageBox{"z", false};
  r.model.groups = SelectionGroups{};
  ASSERT_TRUE(r.model.submit_selections(r.ui));
  // One id is left: the three from the first submission are replaced, not added to.
  EXPECT_EQ(r.model.collected_data.지문번호모음_문제출제, std::vector<std::string>{"z"});
}

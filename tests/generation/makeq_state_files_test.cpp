// The state files that remember a selection between openings: defaults on a fresh install, merge
// writes that keep other keys, the exact written forms, the encoding fallback and failed writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "generation/selection/selection_model.hpp"
#include "platform/atomic_file.hpp"
#include "platform/logger.hpp"
#include "test_support.hpp"

using namespace kestrin;
using kestrin::test::TempDir;
namespace fs = std::filesystem;

namespace {

using kestrin::test::read_or_missing;
// ASSERT_TRUE returns from the function it stands in, so a failed write marks the test as failed
// but ends just this helper. It also needs the void return type.
void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(write_file_atomic(p, text)); }

// The folder is declared first because the stores and the model are built from its path. Members
// are destroyed in reverse order, so the folder also outlives them.
struct StateRig {
  TempDir dir;
  CheckboxPresetStore presets{dir / "checkbox_presets.json", {}};
  MocktestPresetStore mock_presets{dir / "presets_mocktest.json", {}};
  MakeQuestionsModel model{dir.path(), presets, mock_presets};
  // The spaces around B2 and the closing line break are there to show any trimming on the way into
  // a box.
  std::string queue = "A1\n B2 \n7\n";
  int queue_reads = 0;
  StateRig() {
    // The reader ignores the path, so no workbook has to exist under the names the tests open. It
    // captures the rig itself: later changes to queue take effect, and a copied or moved rig would
    // leave the capture pointing at the old one.
    model.read_queue_ids = [this](const fs::path&) {
      ++queue_reads;
      return QueueIdsRead{QueueIdsRead::Status::Ok, queue, {}};
    };
  }
  // A new object over the same folder at each call, so the checks don't lean on anything the
  // model's own instance holds in memory.
  SelectionStateFiles files() const { return SelectionStateFiles(dir.path()); }
};

// Collects log lines from its construction to its destruction. Tests create it right before the
// failing step, so that the expected line counts hold exactly.
struct ErrorLines {
  std::vector<std::string> lines;
  int id;
  ErrorLines() {
    id = app_logger().add_sink([this](LogLevel level, const std::string& m) {
      // The comparison relies on the levels being ordered by severity; anything below Error is
      // dropped and does not disturb the counts.
      if (level >= LogLevel::Error) lines.push_back(m);
    });
  }
  // The sink points into this object, so it has to be gone before lines is destroyed. A
  // destructor's body runs before its members go, which gives that order.
  ~ErrorLines() { app_logger().remove_sink(id); }
};

}  // namespace

// With an empty folder no remember flag is set, so all three boxes take the queue's text.
TEST(MakeqState, FreshInstallOpensWithTheDefaults) {
  StateRig r;
  r.model.open(std::string("/books/unit.xlsx"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(r.model.remember[i]);
    // The text arrives untrimmed, inner spaces and last line break included. Trimming belongs to
    // saving, as the tests of the stored texts show.
    EXPECT_EQ(r.model.boxes[i].value(), "A1\n B2 \n7\n") << i;
    EXPECT_FALSE(r.model.boxes[i].placeholder);
  }
  EXPECT_EQ(r.queue_reads, 1) << "the queue is read once for the three boxes";
  for (const auto* map : {&r.model.문제checkbox_vars, &r.model.자료checkbox_vars, &r.model.실모checkbox_vars})
    for (const auto& [k, v] : *map) EXPECT_FALSE(v) << k;
  // A count that was not entered is an empty string rather than "0"; the total has a real default.
  for (const auto& [t, v] : r.model.실모entry_vars) EXPECT_EQ(v, "") << t;
  EXPECT_EQ(r.model.총문항수_var, "15");
  EXPECT_EQ(r.model.groups, (SelectionGroups{true, false, false}));
  EXPECT_FALSE(fs::exists(r.dir / "passagenum.json"));  // opening writes nothing
}

// The file's content is compared as a whole, so a moved key, a changed indent or a lost unknown
// key would fail as well as a wrong value.
TEST(MakeqState, TickingOneRememberBoxWritesOnlyItsKey) {
  StateRig r;
  // One flag is on, one is off and create_data is absent. The absent flag counts as off, so the
  // materials box fills from the queue although "x" is stored for it.
  const std::string before =
      "{\n    \"create_questions\": true,\n    \"입력된지문번호_문제제작\": \"가1\\n가2\",\n    \"create_mocktest\": false,\n"
      "    \"입력된지문번호_자료제작\": \"x\",\n    \"입력된지문번호_실모\": \"\",\n    \"old_key\": 3\n}";
  write(r.dir / "passagenum.json", before);
  r.model.open(std::string("/books/unit.xlsx"));
  EXPECT_TRUE(r.model.remember[0]);
  // The doubled backslash puts a JSON escape into the file, which reading turns into a real line
  // break: two ids on two lines.
  EXPECT_EQ(r.model.boxes[0].value(), "가1\n가2");
  EXPECT_EQ(r.queue_reads, 1) << "once, for the two boxes that fill from it";

  // The flag is written at once, without a submission or a cancel. Known keys keep their places
  // and the new one goes to the end; the stored "x" stays, although the box now shows the queue's
  // text.
  r.model.set_remember(SelectionTab::Materials, true);
  EXPECT_EQ(
      read_or_missing(r.dir / "passagenum.json"),
      "{\n    \"create_questions\": true,\n    \"입력된지문번호_문제제작\": \"가1\\n가2\",\n    \"create_mocktest\": false,\n"
      "    \"입력된지문번호_자료제작\": \"x\",\n    \"입력된지문번호_실모\": \"\",\n    \"old_key\": 3,\n"
      "    \"create_data\": true\n}");
}

TEST(MakeqState, RememberedBoxTextComesBackExactlyAsStored) {
  StateRig r;
  r.files().save_remember_flag(SelectionTab::MockTest, true);
  // Saving strips white space at both ends of the whole text and leaves the inside alone. The
  // leading break and two spaces go, as do the spaces after 2 and the last breaks, while the blank
  // line and the indent before 1-2 stay.
  r.files().save_box_text(SelectionTab::MockTest, "\n  1-1\n\n   1-2 indented\n2  \n\n");
  EXPECT_EQ(r.files().load_box_text(SelectionTab::MockTest), "1-1\n\n   1-2 indented\n2");
  r.model.open(std::string("/books/unit.xlsx"));
  EXPECT_EQ(r.model.box(SelectionTab::MockTest).value(), "1-1\n\n   1-2 indented\n2");

  // Flag on with an empty remembered text: a blank box, no placeholder, no queue read.
  r.files().save_box_text(SelectionTab::MockTest, "");
  // The opening above has already read the queue for the two boxes that are not remembered, so the
  // count starts again here.
  r.queue_reads = 0;
  r.model.open(std::string("/books/unit.xlsx"));
  // An empty remembered text is a value of its own. Treating it as "nothing stored" would bring
  // back the placeholder or the queue's ids.
  EXPECT_EQ(r.model.box(SelectionTab::MockTest).text, "");
  EXPECT_FALSE(r.model.box(SelectionTab::MockTest).placeholder);
  EXPECT_EQ(r.queue_reads, 1) << "once, for the two other boxes";
}

TEST(MakeqState, TickWritesMergeAndKeepUnknownKeysAndTheAudioFolder) {
  StateRig r;
  write(
      r.dir / "last_checkbox_state.json",
      "{\"\\uc5b4\\ud7181\\ub2e8\\uacc4_Normal\": true, \"retired_type_Normal\": true, \"last_tts_folder\": \"/audio\"}");
  r.model.open(std::string("/books/unit.xlsx"));
  EXPECT_TRUE(r.model.문제checkbox_vars.get("어휘1단계_Normal"));  // escaped keys read as their text
  // The assignment changes the model in memory; the cancel that follows is what writes it, since
  // cancelling keeps the ticks too.
  r.model.문제checkbox_vars.assign("빈칸추론_Hard", true);
  r.model.cancel_select();

  const ojson saved = *read_state_json(r.dir / "last_checkbox_state.json");
  EXPECT_EQ(saved.at("retired_type_Normal"), true);
  EXPECT_EQ(saved.at("last_tts_folder"), "/audio");
  EXPECT_EQ(saved.at("빈칸추론_Hard"), true);
  // The model writes its 47 ticks, set or not. 어휘1단계_Normal is one of them, so the file's own
  // extras are two: the retired type and the audio folder.
  EXPECT_EQ(saved.size(), 2u + 47u);
  EXPECT_EQ(r.files().get_last_tts_folder(), "/audio");

  // The folder shares its file with the ticks, so this write has to merge as well, or the tick
  // saved above would be lost.
  r.files().set_last_tts_folder("/audio2");
  EXPECT_EQ(read_state_json(r.dir / "last_checkbox_state.json")->at("빈칸추론_Hard"), true);

  r.model.open(std::string("/books/unit.xlsx"));
  EXPECT_TRUE(r.model.문제checkbox_vars.get("빈칸추론_Hard"));
}

// Two styles are fixed here: passagenum.json is indented by four spaces with Korean as it is,
// while the other three files are one line each with Korean escaped to ASCII.
TEST(MakeqState, WrittenFormsEscapeOrKeepKorean) {
  StateRig r;
  r.model.open(std::string("/books/unit.xlsx"));
  r.model.box(SelectionTab::Questions) = PassageBox{"  가-1\n나-2 \n", false};
  // A box showing its placeholder counts as empty and is stored as "", so the hint text never
  // reaches the file.
  r.model.box(SelectionTab::Materials) = PassageBox{"", true};
  r.model.box(SelectionTab::MockTest) = PassageBox{"m1", false};
  r.model.실모checkbox_vars.assign("영작2_Hard", true);
  r.model.set_count("동형문제", "2");
  r.model.총문항수_var = "2";
  r.model.groups = SelectionGroups{true, false, true};
  // One cancel writes all four files checked below.
  r.model.cancel_select();

  // No create_ keys appear: the box texts are saved even when no box is remembered, and flags that
  // were never set are not added.
  EXPECT_EQ(read_or_missing(r.dir / "passagenum.json"),
            "{\n    \"입력된지문번호_문제제작\": \"가-1\\n나-2\",\n    \"입력된지문번호_자료제작\": \"\",\n"
            "    \"입력된지문번호_실모\": \"m1\"\n}");
  EXPECT_EQ(read_or_missing(r.dir / "checked_var_states.json"),
            "{\"\\ubb38\\uc81c\": true, \"\\uc790\\ub8cc\": false, \"\\uc2e4\\ubaa8\": true}");
  const std::string ticks = read_or_missing(r.dir / "last_checkbox_state.json");
  // Searching backwards from position 0 can match at the very start only, so this is a "begins
  // with" check. It also fixes the order of the first keys.
  EXPECT_EQ(ticks.rfind(
                "{\"\\uc5b4\\ud7181\\ub2e8\\uacc4_Normal\": false, \"\\uc5b4\\ud7181\\ub2e8\\uacc4_Hard\": false, ", 0),
            0u)
      << ticks;
  // The unsigned type matters: where char is signed, a byte such as 0xEA would be negative and
  // pass the comparison.
  for (unsigned char c : ticks) ASSERT_LT(c, 0x80);
  EXPECT_EQ(ticks.back(), '}');

  const std::string mock = read_or_missing(r.dir / "last_state_mocktest.json");
  // The opening brace, the quoted key, the colon and one space make 18 characters.
  EXPECT_EQ(mock.substr(0, 18), "{\"checkbox_vars\": ");
  // The closing brace in the pattern shows that this key comes last among the ticks.
  EXPECT_NE(mock.find("\"\\uc601\\uc7912_Hard\": true}"), std::string::npos);
  // The pattern runs from the last count over the total to the box text, and so fixes their order
  // and the end of the file. The total is a string, not a number.
  EXPECT_NE(mock.find("\"\\ub3d9\\ud615\\ubb38\\uc81c\": \"2\"}, \"\\ucd1d\\ubb38\\ud56d\\uc218\": \"2\", "
                      "\"\\uc9c0\\ubb38\\ubc88\\ud638\\uc785\\ub825\\ucc3d\": \"m1\"}"),
            std::string::npos);
  // The round trip catches a field that is written but not read back, which the text checks above
  // could miss.
  MocktestState back = r.files().load_last_state실모();
  EXPECT_EQ(back, r.model.mocktest_state());
}

TEST(MakeqState, MockTestStateDefaultsAndGarbledFiles) {
  StateRig r;
  EXPECT_EQ(r.files().load_last_state실모(), MocktestState{});
  // A partial file: one tick, one count and no total. What it lacks is filled in, so the model
  // still holds all 18 counts after opening.
  write(r.dir / "last_state_mocktest.json",
        "{\"checkbox_vars\": {\"추론_Hard\": true}, \"entry_vars\": {\"순서\": \"3\"}}");
  r.model.open(std::string("/books/unit.xlsx"));
  EXPECT_TRUE(r.model.실모checkbox_vars.get("추론_Hard"));
  EXPECT_EQ(r.model.실모entry_vars.get("순서"), "3");
  EXPECT_EQ(r.model.총문항수_var, "15");  // absent key: its default
  EXPECT_EQ(r.model.실모entry_vars.size(), 18u);

  // Three ways to be unusable: cut off in the middle, valid JSON that is not an object, and an
  // empty file. Each has to read as if the file were absent.
  for (const char* garbled : {"{\"checkbox_vars\": ", "[1, 2]", ""}) {
    write(r.dir / "last_state_mocktest.json", garbled);
    write(r.dir / "last_checkbox_state.json", garbled);
    write(r.dir / "passagenum.json", garbled);
    EXPECT_EQ(r.files().load_last_state실모(), MocktestState{}) << garbled;
    EXPECT_TRUE(r.files().load_last_state().empty());
    EXPECT_FALSE(r.files().load_remember_flag(SelectionTab::Questions));
    EXPECT_EQ(r.files().load_box_text(SelectionTab::Questions), "");
  }
}

TEST(MakeqState, AFileOfAnOlderBuildInAnEightBitEncodingStillReads) {
  StateRig r;
  // A byte that is no UTF-8 inside a value: the file is decoded in the system's 8-bit encoding
  // instead of being thrown away as garbled.
  write(r.dir / "passagenum.json", "{\"create_questions\": true, \"입력된지문번호_문제제작\": \"x\xb0y\"}");
  EXPECT_TRUE(r.files().load_remember_flag(SelectionTab::Questions));
  // The character between x and y depends on the system's encoding, so just the two ends are
  // compared.
  const std::string text = r.files().load_box_text(SelectionTab::Questions);
  EXPECT_EQ(text.front(), 'x');
  EXPECT_EQ(text.back(), 'y');
  // The next write is UTF-8 again.
  r.files().save_remember_flag(SelectionTab::MockTest, true);
  const std::string bytes = read_or_missing(r.dir / "passagenum.json");
  // The save changed another key, so finding this one in plain Korean shows that the merge kept it
  // and wrote it readably.
  EXPECT_NE(bytes.find("\"입력된지문번호_문제제작\""), std::string::npos);
}

// A file in the folder's place makes writing fail whatever the user's rights are, which a
// read-only folder would not do for an administrator.
TEST(MakeqState, AFailedWriteIsAnAppErrorLine) {
  TempDir dir;
  write(dir / "file", "x");
  ErrorLines errors;
  SelectionStateFiles files(dir / "file");  // the app-data "folder" is a file: nothing can be written
  EXPECT_FALSE(files.save_remember_flag(SelectionTab::Questions, true));
  EXPECT_FALSE(files.save_checkbox_states({}));
  // One line for each failed write, no more. The assertion stops the test here because the next
  // checks index into the list.
  ASSERT_EQ(errors.lines.size(), 2u);
  EXPECT_NE(errors.lines[0].find("passagenum.json"), std::string::npos);
  EXPECT_NE(errors.lines[1].find("checked_var_states.json"), std::string::npos);
}

TEST(MakeqState, QueueCellsBecomeBoxLines) {
  std::vector<xlsx::Cell> column{xlsx::Cell::make_text("A1"),   xlsx::Cell{},
                                 xlsx::Cell::make_text(" B2 "), xlsx::Cell{xlsx::CellKind::Number, "7.0", 7.0, {}},
                                 xlsx::Cell::make_text("   "),  xlsx::Cell{xlsx::CellKind::Number, "3.5", 3.5, {}}};
  // The empty cell and the one holding only blanks give no line, text keeps its spaces, 7.0 loses
  // its fraction and 3.5 keeps it. Each kept cell ends with a line break, the last one too.
  EXPECT_EQ(queue_ids_box_text(column), "A1\n B2 \n7\n3.5\n");
  // The cell has no text, so the id comes from the number. It must be written out in full; a
  // default stream format would give 2.02401e+07.
  EXPECT_EQ(passage_id_cell_text(xlsx::Cell{xlsx::CellKind::Number, "", 20240101.0, {}}), "20240101");
}

// The same box meets the four outcomes in turn. It has to keep its placeholder through the first
// three, so that the last one shows the change.
TEST(MakeqState, FillingFromTheQueueSheet) {
  StateRig r;
  r.model.open(std::string("/books/unit.xlsx"));
  r.model.clear_box(SelectionTab::Materials);

  // Without a workbook there is nothing to read, and this is the one outcome here that hands back
  // a notice for the user.
  auto n = r.model.fetch_from_waiting_sheet(SelectionTab::Materials, std::nullopt);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, (Notice{NoticeKind::Error, "Error", "새 파일이 저장되지 않았거나 엑셀 파일이 로딩되지 않았습니다."}));
  EXPECT_TRUE(r.model.box(SelectionTab::Materials).placeholder);

  r.model.read_queue_ids = [](const fs::path&) { return QueueIdsRead{QueueIdsRead::Status::NoQueueSheet, {}, {}}; };
  EXPECT_FALSE(r.model.fetch_from_waiting_sheet(SelectionTab::Materials, std::string("/b.xlsx")));
  EXPECT_TRUE(r.model.box(SelectionTab::Materials).placeholder);

  ErrorLines errors;
  // A failed read goes to the log instead of the user: no notice comes back, but one error line is
  // written.
  r.model.read_queue_ids = [](const fs::path&) { return QueueIdsRead{QueueIdsRead::Status::Failed, {}, "damaged"}; };
  EXPECT_FALSE(r.model.fetch_from_waiting_sheet(SelectionTab::Materials, std::string("/b.xlsx")));
  EXPECT_TRUE(r.model.box(SelectionTab::Materials).placeholder);
  ASSERT_EQ(errors.lines.size(), 1u);

  r.model.read_queue_ids = [](const fs::path&) { return QueueIdsRead{QueueIdsRead::Status::Ok, "9\n", {}}; };
  // Success returns no notice either, so the empty result alone does not tell a filled box from a
  // missing sheet.
  EXPECT_FALSE(r.model.fetch_from_waiting_sheet(SelectionTab::Materials, std::string("/b.xlsx")));
  EXPECT_EQ(r.model.box(SelectionTab::Materials).value(), "9\n");
  EXPECT_FALSE(r.model.box(SelectionTab::Materials).placeholder);
}

TEST(MakeqState, BoxesWaitingForTheQueueLeaveTheirStoredTextsUntilItComes) {
  StateRig r;
  // Materials is remembered; Questions has a stored text but no flag, so it will wait for the
  // queue instead of showing that text.
  r.files().save_remember_flag(SelectionTab::Materials, true);
  r.files().save_box_text(SelectionTab::Materials, "kept");
  r.files().save_box_text(SelectionTab::Questions, "stored before");
  // True means that at least one box waits and the caller owes the model a take_queue_ids.
  ASSERT_TRUE(r.model.open_waiting_for_queue(std::string("/books/unit.xlsx")));
  EXPECT_EQ(r.queue_reads, 0) << "read by the window, off its thread";
  EXPECT_TRUE(r.model.box(SelectionTab::Questions).waiting);
  EXPECT_EQ(r.model.box(SelectionTab::Questions).value(), "");
  EXPECT_FALSE(r.model.box(SelectionTab::Materials).waiting) << "a remembered box does not wait";
  EXPECT_EQ(r.model.box(SelectionTab::Materials).value(), "kept");

  // Closed meanwhile: a waiting box leaves its stored text as it was.
  r.model.cancel_select();
  EXPECT_EQ(r.files().load_box_text(SelectionTab::Questions), "stored before");
  EXPECT_EQ(r.files().load_box_text(SelectionTab::Materials), "kept");

  // The late result fills the two waiting boxes and passes over the remembered one.
  r.model.take_queue_ids(std::string("/books/unit.xlsx"), QueueIdsRead{QueueIdsRead::Status::Ok, "Q1\n", {}});
  EXPECT_FALSE(r.model.waits_for_queue());
  EXPECT_EQ(r.model.box(SelectionTab::Questions).value(), "Q1\n");
  EXPECT_EQ(r.model.box(SelectionTab::MockTest).value(), "Q1\n");
  EXPECT_EQ(r.model.box(SelectionTab::Materials).value(), "kept");
  r.model.cancel_select();
  // Once filled, the box is saved like any other: "Q1\n" is stored trimmed and replaces the
  // earlier text.
  EXPECT_EQ(r.files().load_box_text(SelectionTab::Questions), "Q1");

  // A box the teacher edits meanwhile keeps the edit; the others fill from the queue.
  ASSERT_TRUE(r.model.open_waiting_for_queue(std::string("/books/unit.xlsx")));
  // The first edit ends the wait and reports it by returning true; the second finds no wait to
  // end.
  EXPECT_TRUE(r.model.edit_box(SelectionTab::Questions, "P7\n"));
  EXPECT_FALSE(r.model.edit_box(SelectionTab::Questions, "P7\n")) << "it waited once";
  EXPECT_TRUE(r.model.waits_for_queue()) << "the mock-test box waits on";
  // The result arrives after the edit. Filling goes by the waiting mark, so P7 is not overwritten.
  r.model.take_queue_ids(std::string("/books/unit.xlsx"), QueueIdsRead{QueueIdsRead::Status::Ok, "Q1\n", {}});
  EXPECT_EQ(r.model.box(SelectionTab::Questions).value(), "P7\n");
  EXPECT_EQ(r.model.box(SelectionTab::MockTest).value(), "Q1\n");
  r.model.cancel_select();
  EXPECT_EQ(r.files().load_box_text(SelectionTab::Questions), "P7");

  // Without a saved workbook nothing waits: the boxes stay empty, as the opening leaves them.
  EXPECT_FALSE(r.model.open_waiting_for_queue(std::nullopt));
  EXPECT_EQ(r.model.box(SelectionTab::Questions).value(), "");
}

TEST(MakeqState, QueueSheetOfARealWorkbookFillsTheBox) {
  {
    // The inner scope closes the probe before the test goes on. The skip returns from the test, so
    // the Python step is not reached.
    xlsx::Workbook probe;
    if (!probe.create()) GTEST_SKIP() << "the workbook layer cannot make workbooks yet";
  }
  TempDir dir;
  const std::string book = (dir / "unit.xlsx").string(), no_queue = (dir / "other.xlsx").string();
  // Rows count from 1: A1, an empty id, " B2 " and the number 7. Row 2 has text in the second
  // column, so it is a used row without an id and must give no line. The second workbook has no
  // sheet named 대기열.
  const test::CommandResult made = test::run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = '대기열'\n"
      "for r, v in enumerate(['A1', None, ' B2 ', 7], 1): ws.cell(row=r, column=1, value=v)\n"
      "ws.cell(row=2, column=2, value='a passage without an id')\n"
      "wb.save(sys.argv[1])\n"
      "wb = openpyxl.Workbook(); wb.active.title = 'Sheet'; wb.active['A1'] = 'x'; wb.save(sys.argv[2])\n",
      {book, no_queue});
  // Stops here if the workbooks were not made, since the reads below would then fail for the wrong
  // reason.
  ASSERT_EQ(made.exit_code, 0) << made.err;
  QueueIdsRead r = read_queue_passage_ids(book);
  ASSERT_EQ(r.status, QueueIdsRead::Status::Ok) << r.error;
  EXPECT_EQ(r.text, "A1\n B2 \n7\n");
  EXPECT_EQ(read_queue_passage_ids(no_queue).status, QueueIdsRead::Status::NoQueueSheet);
  // A file that cannot be opened is told apart from a workbook without the sheet; the model logs
  // the first and stays silent on the second.
  EXPECT_EQ(read_queue_passage_ids(dir / "missing.xlsx").status, QueueIdsRead::Status::Failed);
}

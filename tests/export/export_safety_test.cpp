// The export as a whole: a kill at any moment of an export with its cover leaves the old file or
// the whole new one, and the next export leaves no temp file; cells with CR LF line ends print as
// their LF twins, and a vertical tab or U+2028 in a cell breaks its line; a failed rewrite's log
// line names its sheet and item.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "converter_fixture.hpp"
#include "export/cover_merge.hpp"
#include "platform/atomic_file.hpp"

namespace kestrin::test {
namespace export_safety {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Builds a workbook with one queue row and `count` fill-in-the-blank items. Each row holds number,
// passage, question, answer and explanation, and the number is repeated in the texts so that items
// can be told apart. A large count makes the export last long enough to be killed midway.
ordered_json many_blank_items(int count) {
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({1, "p"})});
  ordered_json rows = ordered_json::array();
  for (int i = 1; i <= count; ++i)
    rows.push_back(ordered_json::array({i, "The passage " + std::to_string(i) + " is here.",
                                        "Life is [a journey " + std::to_string(i) +
                                            "] indeed.\nWhich of the following best fills the blank?\n"
                                            "① a trip\n② a rest",
                                        "①", "해설 " + std::to_string(i)}));
  s["빈칸추론_Normal"] = rows;
  return s;
}

// Hooks for an export without dialogs but with the real cover merge. The random hook keeps a
// reference to the caller's variable, so that variable must outlive the hooks; a constant value
// there lets separate exports be compared line by line.
word_export::ConverterHooks cover_hooks(double& random_value) {
  word_export::ConverterHooks h;
  h.show_error = [](const std::string&, const std::string&) {};
  h.show_nothing_to_export = [] {};
  h.merge_cover = [](const docx::Document& body, const word_export::ExportStyleOptions& style) {
    return word_export::merge_cover_for_export(body, style, source_dir(), app_logger());
  };
  h.random = [&random_value] { return random_value; };
  return h;
}

// "style|text" of every paragraph, as python-docx reads the file; empty when it cannot.
std::vector<std::string> paragraph_lines(const fs::path& file) {
  auto r = run_python(
      "import sys, docx\n"
      "d = docx.Document(sys.argv[1])\n"
      "for p in d.paragraphs: print(p.style.name + '|' + p.text.replace('\\n', ' '))\n",
      {file.string()});
  if (r.exit_code != 0) return {};
  std::vector<std::string> out;
  std::size_t start = 0;
  // Cuts the output at each newline. For "a\nb\n" it takes "a", then "b", and stops with start at
  // 4, so the final newline adds no empty entry; a last line without a newline is still kept.
  while (start < r.out.size()) {
    std::size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    out.push_back(r.out.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> temp_files_beside(const fs::path& target) {
  std::vector<std::string> out;
  // For out.docx the prefix is ".out.docx.tmp-". Searching backwards from position 0 can match
  // only at the start of the name, so this is a starts-with test.
  const std::string prefix = "." + target.filename().string() + ".tmp-";
  for (const auto& e : fs::directory_iterator(target.parent_path()))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
  return out;
}

// SIGKILL cannot be caught, so no destructor or cleanup runs, just as when a process is killed
// from outside.
void kill_self(const fs::path&) { ::raise(SIGKILL); }

// Measures one complete export, then repeats it in child processes killed at chosen moments. After
// each kill the target must be either the old bytes or equal to the reference, and a last
// undisturbed export must clear up what the killed ones left.
TEST(ExportKill, AKilledExportWithItsCoverLeavesTheOldFileOrTheWholeExportAndNoTempAfterTheNextOne) {
  TempDir dir;
  const auto sheets = many_blank_items(600);
  make_workbook(dir / "q.xlsx", sheets);
  std::string ids;
  for (int i = 1; i <= 600; ++i) ids += std::to_string(i) + "\n";
  const fs::path target = dir / "out.docx";
  const fs::path tmp = dir / "tmp";
  // A private, empty TMPDIR, so that at the end anything found in it must come from these exports.
  fs::create_directory(tmp);
  word_export::ExportRequest request = request_for(dir / "q.xlsx", target, sheets, ids);
  request.apply_option = true;
  request.style.book_cover_path = (source_dir() / "assets/bookcovers/bookcover01.docx").string();
  request.style.text_school_grade = "2025 서울고 2학년 1학기";
  double random_value = 0.25;

  // The whole export, once, for comparison, and how long it takes.
  const fs::path reference = dir / "reference.docx";
  word_export::ExportRequest ref_request = request;
  ref_request.output_path = reference;
  auto hooks = cover_hooks(random_value);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(word_export::convert_to_word(ref_request, hooks));
  const auto took = std::chrono::steady_clock::now() - started;
  const auto whole = paragraph_lines(reference);
  // Needed for the comparisons below: paragraph_lines gives an empty list for a file it cannot
  // read, so with an empty reference a broken export would count as whole.
  ASSERT_FALSE(whole.empty());
  ASSERT_NE(std::find(whole.begin(), whole.end(), "School|2025 서울고 2학년 1학기"), whole.end()) << "with its cover";

  const std::string old_bytes = "the teacher's earlier export";
  // -1: killed from inside the atomic write, half of the temp file written.
  const double moments[] = {-1, 0.05, 0.2, 0.4, 0.6, 0.8, 0.9, 0.97, 1.05};
  int old_seen = 0, new_seen = 0;
  for (double moment : moments) {
    SCOPED_TRACE("kill at " + std::to_string(moment));
    // Restores the old content in each round; otherwise a finished export from an earlier round
    // could pass for the result of this one.
    ASSERT_TRUE(write_file_atomic(target, old_bytes));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      // Set after the fork, so only the child has the hook and the parent's own writes go through
      // untouched.
      if (moment < 0) set_atomic_write_hook_for_tests(kill_self);
      auto child_hooks = cover_hooks(random_value);
      (void)word_export::convert_to_word(request, child_hooks);
      ::_exit(0);
    }
    if (moment >= 0) {
      // The time runs from the fork, so the point actually hit shifts with the load on the
      // machine. That is why either outcome is accepted in these rounds.
      std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(took * moment));
      ::kill(child, SIGKILL);
    }
    // Waiting makes sure the child is gone before the target is read, and clears up its process
    // entry. The exit status is not checked, since a late kill may find the export already
    // finished.
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_or_missing(target);
    if (now == old_bytes) {
      ++old_seen;
    } else {
      EXPECT_EQ(paragraph_lines(target), whole) << "neither the old file nor the whole export";
      ++new_seen;
    }
    // Only this round has a fixed outcome: the kill comes before the new file takes the target's
    // place, so the old bytes must remain, with one temp file beside them.
    if (moment < 0) {
      EXPECT_EQ(now, old_bytes);
      EXPECT_EQ(temp_files_beside(target).size(), 1u) << "the killed write left its temp file";
    }
  }
  // The round killed inside the write guarantees at least one, whatever the timing of the others.
  EXPECT_GE(old_seen, 1);

  // The next export finishes, sweeps what the killed ones left and leaves nothing in TMPDIR.
  ::setenv("TMPDIR", tmp.c_str(), 1);
  auto last_hooks = cover_hooks(random_value);
  const Status last = word_export::convert_to_word(request, last_hooks);
  ::unsetenv("TMPDIR");
  // Checked only after TMPDIR is unset: a failing ASSERT leaves the test at once and would
  // otherwise hand the variable on to later tests.
  ASSERT_TRUE(last) << last.message();
  EXPECT_EQ(paragraph_lines(target), whole);
  EXPECT_TRUE(temp_files_beside(target).empty());
  EXPECT_TRUE(fs::is_empty(tmp)) << "no working copy of the cover anywhere";
}

// Two targets that replacing a file by rename could get wrong: a rename needs no write permission
// on the file it replaces, and it would put a plain file where a symlink was.
TEST(ExportSave, AReadOnlyTargetIsRefusedAndASymlinkIsWrittenThrough) {
  TempDir dir;
  auto sheets = many_blank_items(2);
  make_workbook(dir / "q.xlsx", sheets);
  RecordedRun run;

  const fs::path locked = dir / "locked.docx";
  ASSERT_TRUE(write_file_atomic(locked, "kept"));
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Root may write to a file whatever its mode, so the refusal can be tested only as another user.
  if (::geteuid() != 0) {
    LogCapture log;
    const Status refused = run.run(request_for(dir / "q.xlsx", locked, sheets, "1"));
    EXPECT_EQ(refused.code(), StatusCode::Io);
    EXPECT_EQ(read_or_missing(locked), "kept");
    // The refused save must not have made the file writable along the way either.
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(log.has(LogLevel::Error, "Failed to save Word document '" + locked.string() + "'"));
  }

  // The real file sits in a folder of its own, apart from the link, so the save has to follow the
  // link to find where the export belongs.
  fs::create_directory(dir / "real");
  const fs::path real = dir / "real" / "export.docx";
  ASSERT_TRUE(write_file_atomic(real, "old"));
  // Owner read and write, group read, nothing for others. A new file under the common umask would
  // be readable by others too, so a mode that was not carried over shows up below.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = dir / "link.docx";
  fs::create_symlink(real, link);
  ASSERT_TRUE(run.run(request_for(dir / "q.xlsx", link, sheets, "1")));
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  EXPECT_FALSE(paragraph_lines(real).empty()) << "its target holds the export";
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "and keeps its mode";
}

// Every string cell of the sheets with its line ends as CR LF.
ordered_json with_crlf(ordered_json sheets) {
  for (auto& [name, rows] : sheets.items())
    for (auto& row : rows)
      for (auto& cell : row)
        if (cell.is_string()) {
          std::string t = cell.get<std::string>(), out;
          // "a\nb" becomes "a\r\nb". The input must not hold CR LF already, or its CR would be
          // doubled.
          for (char c : t) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
          cell = out;
        }
  return sheets;
}

TEST(ExportLineEnds, CellsWithCrLfPrintAsTheirLfTwins) {
  ordered_json s = every_regular_type_sheets();
  // Adds three mock-exam items whose question stems are replaced during the export. Each stem ends
  // at a line break, so these are items where a stray CR could matter.
  s["실전모의고사 1회"] = ordered_json::array({
      ordered_json::array({"M1 // 요약_Normal", "The passage.",
                           "윗글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?\n"
                           "People feel (A) [____] when (B) ____.\n(A) - (B)\n① happy - sad\n② calm - angry",
                           "①", "요약 해설"}),
      ordered_json::array({"M2 // 함축의미_Normal", "The passage.",
                           "He [[kicked the bucket]] yesterday.\nWhich of the following is the most appropriate "
                           "meaning of the bracketed expression?\n① died\n② played",
                           "①", "함축 해설"}),
      ordered_json::array({"M3 // 밑줄의미_Normal", "The passage.",
                           "A <ⓐ bright> idea.\nWhich of the following understanding for ⓐ-ⓔ is NOT correct?\n"
                           "① ⓐ means dark\n② ⓑ means x",
                           "①", "밑줄 해설"}),
  });
  TempDir dir;
  make_workbook(dir / "lf.xlsx", s);
  make_workbook(dir / "crlf.xlsx", with_crlf(s));
  RecordedRun run;
  ASSERT_TRUE(run.run(request_for(dir / "lf.xlsx", dir / "lf.docx", s)));
  // Both requests are built from the LF sheets; only the workbook on disk differs, so any
  // difference in the output comes from the line ends in its cells.
  ASSERT_TRUE(run.run(request_for(dir / "crlf.xlsx", dir / "crlf.docx", s)));
  const auto lf = python_docx_body(dir / "lf.docx");
  const auto crlf = python_docx_body(dir / "crlf.docx");
  // Two unreadable files would both give null and compare equal at the end, so the first must have
  // been read.
  ASSERT_FALSE(lf.is_null());
  // The Korean stems stand in for the stored English ones, once, in both.
  const std::string text = lf.dump();
  EXPECT_EQ(text.find("Which of the following understanding"), std::string::npos);
  EXPECT_EQ(text.find("윗글의 내용을 한 문장으로 요약하고자 한다"), std::string::npos);
  EXPECT_EQ(text.find("most appropriate meaning"), std::string::npos);
  EXPECT_EQ(crlf, lf);
}

// Each character is tried in the passage and in the explanation, which end up in different places
// of the document, and each file is read by both python-docx and LibreOffice.
TEST(ExportLineEnds, ALineBreakInsideACellBreaksTheLineInEveryReader) {
  // Each came out as "First linesecond line" (the vertical tab dropped; U+2028 kept as a
  // character, which LibreOffice shows as nothing and python-docx as no line end).
  struct Case {
    const char* name;
    const char* line_break;
    int column;  // B: the passage, in its box; E: the explanation, in the answer key's table
  } cases[] = {
      {"U+000B in the passage (as Word pastes a line break; stored _x000B_)", "\x0B", 2},
      {"U+2028 in the passage", "\xE2\x80\xA8", 2},
      {"U+000B in the explanation", "\x0B", 5},
      {"U+2028 in the explanation", "\xE2\x80\xA8", 5},
  };
  TempDir dir;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ordered_json s = ordered_json::object();
    s["대기열"] = ordered_json::array({ordered_json::array({101, "p"})});
    s["주제_Normal"] = ordered_json::array(
        {ordered_json::array({101, "The passage.", "What is the most suitable topic?\n① cats\n② dogs", "①", "해설"})});
    const auto workbook = dir / ("case" + std::to_string(i) + ".xlsx");
    make_workbook(workbook, s);
    {
      // The text with the special character is written over a cell of the finished workbook, in
      // the column the case names. The inner block ends the Workbook object before the export
      // opens the same file.
      xlsx::Workbook wb;
      ASSERT_TRUE(wb.open(workbook));
      const std::string text = std::string("First line") + c.line_break + "second line";
      ASSERT_TRUE(wb.write_rows("주제_Normal", {{xlsx::Cell::make_text(text)}}, {1, c.column, 1, false}));
      ASSERT_TRUE(wb.save());
    }
    files.push_back(dir / ("case" + std::to_string(i) + ".docx"));
    RecordedRun run;
    ASSERT_TRUE(run.run(request_for(workbook, files.back(), s)));
  }
  // One call converts the whole batch, and the texts come back in the order of `files`, so index i
  // means the same case in both loops.
  const auto texts = libreoffice_texts(files, dir / "txt");
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto body = python_docx_body(files[i]);
    ASSERT_FALSE(body.is_null());
    const std::string dump = body.dump();
    // The dump is JSON, where a line break appears as a backslash and an n, hence the doubled
    // backslash. LibreOffice's text further down holds a real newline.
    EXPECT_NE(dump.find("First line\\nsecond line"), std::string::npos) << "python-docx reads two lines";
    EXPECT_EQ(dump.find("First linesecond line"), std::string::npos);
    EXPECT_NE(texts[i].find("First line\nsecond line"), std::string::npos) << texts[i].substr(0, 400);
  }
}

TEST(ExportRewriteFailure, TheLogLineOfAFailedRewriteNamesTheSheetAndTheItem) {
  struct Case {
    const char* sheet;
    ordered_json row;
    // The expected start of the log line: the failing step, the sheet, the item as it stands in
    // column A, then the reason. The last case stops after the item, leaving its reason open.
    std::string line;
  } cases[] = {
      {"순서_Normal", ordered_json::array({101, "p", "It began.\nFirst.\n① (A)-(B)-(C)", "①", "e"}),
       "Error executing 순서_편집: 시트 '순서_Normal', 지문번호 101: '(A) ' not found in the question"},
      {"기출문제세트1",
       ordered_json::array(
           {"2341 // 장문독해1(41-42)_Normal", "Long.", "다음 글을 읽고, 물음에 답하시오.\n앞 글", "①④", "e"}),
       "Error executing 장문독해1_편집_기출: 시트 '기출문제세트1', 지문번호 2341 // 장문독해1(41-42)_Normal: '문제1' not "
       "found in the question"},
      {"실전모의고사 1회", ordered_json::array({"A4 // 내용일치_Normal", "p", "(1) a\n(2) b", "(1) X\n(2) Y", "e"}),
       "Error executing 내용일치_편집_실모: 시트 '실전모의고사 1회', 지문번호 A4 // 내용일치_Normal: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    // Each case gets its own workbook with the queue and a single row in the sheet under test, so
    // the expected line can come from that row alone.
    ordered_json s = ordered_json::object();
    s["대기열"] = ordered_json::array({ordered_json::array({101, "p"})});
    s[c.sheet] = ordered_json::array({c.row});
    TempDir dir;
    make_workbook(dir / "q.xlsx", s);
    RecordedRun run;
    // Created before the run, so that it is already listening when the rewrite fails. What the
    // export returns is ignored here; only the log line counts.
    LogCapture log;
    (void)run.run(request_for(dir / "q.xlsx", dir / "out.docx", s, "101"));
    EXPECT_TRUE(log.has(LogLevel::Error, c.line)) << log.messages().size();
  }
}

}  // namespace export_safety
}  // namespace kestrin::test

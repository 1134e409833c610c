// The mark tests of the eight types, the 요약 split, the queue passage of an id, the list rows and
// the store of marks a run reads.
#include <gtest/gtest.h>

#include <thread>

#include "generation/selection/manual_marks.hpp"
#include "options/manual_marking.hpp"
#include "test_support.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::options {
namespace {

// Runs each row through check_marks and compares only the verdict. The rows sit on both sides of
// each type's limit: 순서 passes with three or four "//" and fails with two or five, and 요약 needs
// exactly two marked parts in the summary, not in the passage.
TEST(MarkChecks, PerTypeTable) {
  struct Case {
    const char* type;
    const char* passage;
    const char* summary;
    bool ok;
  };
  const Case cases[] = {
      {"어휘3단계", "[a] [b] [c] [d] <e>", "", true},
      {"어휘3단계", "[a] [b] [c] [d] e", "", false},  // no "<"
      {"어휘3단계", "[a] [b] [c] d <e>", "", false},  // three "["
      {"어휘3단계", "[a] [b] [c] [d] [f] <e>", "", false},
      {"함축의미", "a [[phrase]] b", "", true},
      {"함축의미", "a ]] phrase [[ b", "", true},  // order is not tested
      {"함축의미", "a [phrase] b", "", false},
      {"빈칸추론", "x [[y]]", "", true},
      {"빈칸추론", "x [[y", "", false},
      {"순서", "a // b // c // d", "", true},
      {"순서", "a // b // c // d // e", "", true},
      {"순서", "a // b // c", "", false},
      {"순서", "a // b // c // d // e // f", "", false},
      {"삽입", "[[Given sentence.]] rest", "", true},
      {"삽입", "Given sentence. rest", "", false},
      {"요약", "passage", "The [[a]] and [[b]].", true},
      {"요약", "passage", "The [[a]] only.", false},
      {"요약", "passage", "[[a]] [[b]] [[c]]", false},
      {"요약", "passage", "", false},
      {"요약", "passage", kSummaryHint, false},
      {"영작1", "no marks at all", "", true},
      {"영작2", "[[marks]]", "", true},
      // An empty passage is never stored, whatever the type.
      {"영작1", "  \n ", "", false},
      {"요약", "", "The [[a]] and [[b]].", false},
      {"빈칸추론", "", "", false},
  };
  for (const Case& c : cases) {
    const MarkCheck r = check_marks(c.type, c.passage, c.summary);
    EXPECT_EQ(r.ok, c.ok) << c.type << ": " << c.passage << " / " << c.summary;
    // A refusal has to carry a text, since the warning is what tells the user which marks are
    // missing.
    if (!r.ok) {
      EXPECT_FALSE(r.warning.empty());
    }
  }
  EXPECT_EQ(
      check_marks("어휘3단계", "x").warning,
      "정답(반의어)으로 출제할 단어 1개에 <   >, 오답(동의어)으로 출제할 단어 4개에 [   ]를 표시하세요. 출제시 난이도는 "
      "Normal를 선택하세요.");
  // A refused 순서 passage gets the same wording as marking_instruction gives for the type, so a
  // change to one text must reach the other.
  EXPECT_EQ(check_marks("순서", "x").warning, marking_instruction("순서"));
  EXPECT_EQ(check_marks("빈칸추론", "  x [[y]] \n").marked, "x [[y]]");
  // Passage and summary are trimmed separately and then joined by one blank line, while the blank
  // line inside the passage stays. For 요약 the stored copy is therefore one text with no marker
  // between its two parts.
  EXPECT_EQ(check_marks("요약", " P1\n\nP2 ", " S [[a]] [[b]] ").marked, "P1\n\nP2\n\nS [[a]] [[b]]");
}

TEST(SummarySplit, AStoredCopyComesBackIntoItsTwoBoxesWithNoLineLost) {
  // The passage has blank lines and a marked paragraph of its own, so neither the first blank line
  // nor the first "[[" can serve as the place to split. Only the last paragraph holds two marked
  // parts.
  const std::string passage = "First paragraph.\n\nSecond [[odd]] paragraph.\n\nThird.";
  const std::string summary = "In short, [[x]] leads to [[y]].";
  const MarkCheck stored = check_marks("요약", passage, summary);
  ASSERT_TRUE(stored.ok);
  const SummarySplit split = split_summary_text(stored.marked);
  EXPECT_EQ(split.passage, passage);
  EXPECT_EQ(split.summary, summary);
  // Checking the two halves again must give the same stored text, or a mark would change each time
  // it is reopened and confirmed.
  EXPECT_EQ(check_marks("요약", split.passage, split.summary).marked, stored.marked);
  // No summary in it: all passage.
  EXPECT_EQ(split_summary_text("plain\n\ntext").passage, "plain\n\ntext");
  EXPECT_EQ(split_summary_text("plain\n\ntext").summary, "");
}

TEST(QueuePassage, LookedUpByTheTrimmedTextOfColumnA) {
  test::TempDir dir;
  const auto book = dir / "book.xlsx";
  // Column A holds an id with spaces around it, a numeric cell and an id whose passage is empty,
  // so the lookup must work on trimmed text whatever the cell's type.
  test::make_workbook(book, nlohmann::ordered_json{{"대기열", {{" 1 ", "one"}, {7, "seven"}, {"8", ""}}}});
  EXPECT_EQ(load_queue_passage(book, "1"), "one");
  EXPECT_EQ(load_queue_passage(book, "7"), "seven");
  EXPECT_EQ(load_queue_passage(book, "8"), "");
  // An unknown id gives the same empty text as id 8, which is in the queue without a passage.
  // Callers can't tell the two apart.
  EXPECT_EQ(load_queue_passage(book, "9"), "");
  EXPECT_EQ(load_queue_passage(book, ""), "");
  EXPECT_EQ(load_queue_passage({}, "1"), "");
  EXPECT_EQ(load_queue_passage(dir / "missing.xlsx", "1"), "");
  test::make_workbook(dir / "noqueue.xlsx", nlohmann::ordered_json{{"Sheet", {{"1", "one"}}}});
  EXPECT_EQ(load_queue_passage(dir / "noqueue.xlsx", "1"), "");
}

TEST(ListRows, LinesTrimmedAndBlankLinesDropped) {
  // Order and duplicates survive: the second 3 keeps a row of its own.
  EXPECT_EQ(list_window_ids("  3\n 5 \n\n3\n"), (std::vector<std::string>{"3", "5", "3"}));
  EXPECT_TRUE(list_window_ids(" \n ").empty());
}

TEST(ManualMarksStore, KeyFormsAndARunKeepingMarksMadeDuringIt) {
  ManualMarks marks;
  EXPECT_EQ(normal_mark_key("7", "빈칸추론"), "7 // 빈칸추론");
  EXPECT_EQ(mocktest_mark_key("7", "빈칸추론", "Hard"), "7 // 빈칸추론_Hard");
  marks.store("1 // 순서", "before");
  marks.store("2 // 순서", "before, changed later");
  // The stamp separates marks stored before the run from those stored during it. Ending the run
  // with it drops key 1, which was left alone, and keeps 2 and 3, which were stored after it was
  // taken.
  const auto stamp = marks.begin_run();
  marks.store("2 // 순서", "changed during the run");
  marks.store("3 // 순서", "new during the run");
  marks.end_run(stamp);
  EXPECT_FALSE(marks.contains("1 // 순서"));
  EXPECT_EQ(marks.find("2 // 순서").value_or(""), "changed during the run");
  EXPECT_TRUE(marks.contains("3 // 순서"));
  // Restored during the run and marked again: the new copy stays.
  marks.store("4 // 순서", "x");
  const auto second = marks.begin_run();
  marks.erase("4 // 순서");
  marks.store("4 // 순서", "y");
  marks.end_run(second);
  EXPECT_EQ(marks.find("4 // 순서").value_or(""), "y");
}

TEST(ManualMarksStore, ReadersAndWritersOnTwoThreads) {
  ManualMarks marks;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      marks.store("k" + std::to_string(i % 10), std::string(i % 50, 'x'));
      // The erased key is fixed while the stored one moves with i, so k3 comes and goes under the
      // reader. At i = 63 it is stored and erased in the same pass.
      if (i % 7 == 0) marks.erase("k3");
    }
  });
  size_t seen = 0;
  for (int i = 0; i < 2000; ++i)
    if (auto v = marks.find("k" + std::to_string(i % 10))) seen += v->size();
  writer.join();
  // Keys run from k0 to k9, so ten entries is the ceiling however the threads interleave. The sum
  // of lengths read depends on timing and is not checked.
  EXPECT_LE(marks.size(), 10u);
  (void)seen;
}

}  // namespace
}  // namespace kestrin::options

// The delete tool's nine rules over pasted exam text.
#include <gtest/gtest.h>

#include "intake/delete_tool.hpp"

namespace kestrin::intake {
namespace {

// Feeds pasted text through run_delete and compares the whole result, byte for byte. A table
// covers the rules one or a few at a time: each row changes only the settings it needs on top of
// the defaults, then gives the input and the exact text expected. A second test switches five
// rules on together over one page, so that a change in their order shows in the result.
struct DeleteCase {
  const char* name;
  std::function<void(DeleteSettings&)> set;
  QString text;
  QString expected;
};

TEST(DeleteTool, RulesGiveTheirGoldenResults) {
  const std::vector<DeleteCase> cases{
      {"double space halves runs", [](DeleteSettings& s) { s.double_space = true; }, QStringLiteral("a   b    c"),
       QStringLiteral("a  b  c")},
      {"blank lines before trimming keep a spaces line as empty",
       [](DeleteSettings& s) {
         // The blank line rule works on the text before trimming. The run of empty lines goes, but
         // the line of three spaces isn't empty yet, so it stays and trimming then leaves one
         // empty line. In the other order the result would be "one\ntwo".
         s.blank_lines = true;
         s.trim = true;
       },
       QStringLiteral("one\n\n\n   \ntwo"), QStringLiteral("one\n\ntwo")},
      {"Hangul start (leading blanks skipped)", [](DeleteSettings& s) { s.hangul = true; },
       QStringLiteral("  다음 글\nEnglish 한글\nㄱ jamo"), QStringLiteral("English 한글\nㄱ jamo")},
      {"Hangul anywhere",
       [](DeleteSettings& s) {
         // Mode 1 looks at the whole line, so "English 한글" goes too. The lone letter "ㄱ" doesn't
         // count as Hangul in either mode; whole syllables do.
         s.hangul = true;
         s.hangul_mode = 1;
       },
       QStringLiteral("  다음 글\nEnglish 한글\nㄱ jamo"), QStringLiteral("ㄱ jamo")},
      {"English capitals only",
       [](DeleteSettings& s) {
         // With lower off, a line goes when it starts with a capital. A line that starts with a
         // digit is no English line, so "18 x" stays.
         s.english = true;
         s.lower = false;
       },
       QStringLiteral("Upper\nlower\n18 x"), QStringLiteral("lower\n18 x")},
      {"numbered line emptied, decade kept", [](DeleteSettings& s) { s.marks = true; },
       QStringLiteral("18. 다음 글의 목적으로 가장 적절한 것은?\nThe 1990s"), QStringLiteral("\nThe 1990s")},
      {"digits removed anywhere",
       [](DeleteSettings& s) {
         // Method 1 takes marks out wherever they stand, even inside "1990s", which the default
         // method keeps. The gap left by "2" closes to a single space.
         s.marks = true;
         s.mark_method = 1;
       },
       QStringLiteral("The 1990s were 2 decades"), QStringLiteral("The s were decades")},
      {"bracketed and parenthesised marks go whole",
       [](DeleteSettings& s) {
         s.marks = true;
         s.mark_method = 1;
         // All kinds are cleared first so that the two set next act alone. Taking out the four
         // marks leaves two spaces on each side of "text", and each pair ends as one.
         s.kinds.fill(false);
         s.kinds[3] = s.kinds[8] = true;
       },
       QStringLiteral("(3) ( b ) text ⒞ (10)"), QStringLiteral(" text ")},
      {"no kind ticked removes no mark",
       [](DeleteSettings& s) {
         // The marks rule still closes runs of spaces when no kind is set: the two spaces before
         // "text" become one.
         s.marks = true;
         s.mark_method = 1;
         s.kinds.fill(false);
       },
       QStringLiteral("① (1)  text"), QStringLiteral("① (1) text")},
      {"specific start ignores case, not leading spaces",
       [](DeleteSettings& s) {
         // The line break after "Note" leaves an empty second entry. It must be ignored, since
         // each line starts with an empty string and all of them would go.
         s.specific = true;
         s.specific_text = QStringLiteral("Note\n");
       },
       QStringLiteral("note: x\n  Note: y\nA note"), QStringLiteral("  Note: y\nA note")},
      {"specific contain",
       [](DeleteSettings& s) {
         s.specific = true;
         s.specific_contain = true;
         s.specific_text = QStringLiteral("note");
       },
       QStringLiteral("note: x\n  Note: y\nA note\nkeep"), QStringLiteral("keep")},
      {"specific with an empty list matches nothing",
       [](DeleteSettings& s) {
         // Entries made of blanks count as no entries. Taken as empty text they would be contained
         // in both lines and delete them.
         s.specific = true;
         s.specific_contain = true;
         s.specific_text = QStringLiteral("  \n ");
       },
       QStringLiteral("a\nb"), QStringLiteral("a\nb")},
      {"fewer than ten words, empty lines too", [](DeleteSettings& s) { s.word_count = true; },
       QStringLiteral("short\n\none two three four five six seven eight nine ten"),
       QStringLiteral("one two three four five six seven eight nine ten")},
      {"at least N words",
       [](DeleteSettings& s) {
         // Setting 1 turns the comparison round: with 2 remembered, the lines of two and three
         // words go and the line of one word stays.
         s.word_count = true;
         s.whatnumber = 1;
         s.remembered_number = 2;
       },
       QStringLiteral("one\none two\none two three"), QStringLiteral("one")},
      {"no number remembered switches the rule off",
       [](DeleteSettings& s) {
         // Both lines have one word and would go under the default of ten, so their survival shows
         // that the rule is off.
         s.word_count = true;
         s.remembered_number.reset();
       },
       QStringLiteral("a\nb"), QStringLiteral("a\nb")},
      {"stems at the line start only, as the line came in", [](DeleteSettings& s) { s.stems = true; },
       QStringLiteral(
           "  다음 글의 주제로 가장 적절한 것은?\nLisa에 관한 다음 글의 내용과 일치하지 않는 것은?\n18. 다음 글의 목적\n"
           "내용과 일치하는 것은?"),
       QStringLiteral("Lisa에 관한 다음 글의 내용과 일치하지 않는 것은?\n18. 다음 글의 목적")},
      {"stems with both lists emptied match nothing",
       [](DeleteSettings& s) {
         // "다음 글" would match the default lists. Emptied lists must not fall back to them.
         s.stems = true;
         s.unwanted_prefixes.clear();
         s.unwanted_phrases.clear();
       },
       QStringLiteral("다음 글\nx"), QStringLiteral("다음 글\nx")},
      {"exception line survives line rules untrimmed",
       [](DeleteSettings& s) {
         // The first line keeps its mark and its last space, but double spaces are halved over the
         // whole text, exception or not. The second line goes as Hangul, and " 1 x" is emptied but
         // stays as a line, hence the final line break.
         s.trim = s.hangul = s.marks = true;
         s.double_space = true;
         s.exception_text = QStringLiteral("정답");
       },
       QStringLiteral("정답  ③ 한글  \n  한글\n 1 x"), QStringLiteral("정답 ③ 한글 \n")},
      {"hint of the exception box is an entry",
       [](DeleteSettings& s) {
         s.hangul = true;
         s.exception_text = QStringLiteral("이 문자로 시작시 삭제 예외\n(여러 항목은 엔터로 구분)");
       },
       QStringLiteral("(여러 항목은 엔터로 구분) 한글\n한글"), QStringLiteral("(여러 항목은 엔터로 구분) 한글")},
  };
  for (const auto& c : cases) {
    // Fresh settings for each row, so nothing set by one row reaches the next.
    DeleteSettings s = default_delete_settings();
    c.set(s);
    EXPECT_EQ(run_delete(c.text, s).toStdString(), c.expected.toStdString()) << c.name;
  }
}

TEST(DeleteTool, RulesRunInTheirOrderOnOnePage) {
  DeleteSettings s = default_delete_settings();
  s.blank_lines = s.trim = s.hangul = s.marks = s.stems = true;
  s.mark_method = 1;
  // Just the circled digits are to go; "18." must stay for the first line to come through whole.
  s.kinds.fill(false);
  s.kinds[1] = true;
  const QString page = QStringLiteral(
      "18. 다음 글의 목적으로 가장 적절한 것은?\n\n   Dear Mr. Kim, ① we are  glad.   \n한국어 해설 문장\n"
      "② Please    reply.\n\n\n");
  // The first line starts with "18.", so neither the stem rule nor the Hangul rule takes it. The
  // space before "Please" remains because trimming runs before the marks are taken out.
  EXPECT_EQ(run_delete(page, s).toStdString(),
            "18. 다음 글의 목적으로 가장 적절한 것은?\nDear Mr. Kim, we are glad.\n Please reply.\n");
}

}  // namespace
}  // namespace kestrin::intake

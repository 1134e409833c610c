// Text as real papers hand it over: Korean in decomposed form (copied from a PDF or another
// system), full-width answer digits, long-reading headers written without spaces, and CR LF or CR
// line ends. Each engine of the passage editor gets the same result as from the plain form.
#include <gtest/gtest.h>

#include <functional>

#include "intake/answer_fill.hpp"
#include "intake/delete_tool.hpp"
#include "intake/passage_split.hpp"
#include "intake/text_util.hpp"

namespace kestrin::intake {
namespace {

// Runs the split, delete and fill engines over text in awkward forms and compares each result with
// the one the plain form should give. One helper for each engine applies the settings and packs
// the outcome, errors included, into a single string, so that one table can hold rows for all
// three. Matching may normalise the text, but lines that survive must come out exactly as they
// were typed. The small builders here make the inputs: lines joined with a chosen line end, and
// Korean in decomposed form.
QString joined(std::initializer_list<const char*> ls, const char* end = "\n") {
  QStringList out;
  for (const char* l : ls) out << QString::fromUtf8(l);
  return out.join(QString::fromUtf8(end));
}

// Form D breaks each syllable into its letters: "글" becomes three code points. It looks the same
// on screen, but a plain comparison or a test for the syllable range no longer finds it.
QString nfd(const char* text) { return QString::fromUtf8(text).normalized(QString::NormalizationForm_D); }

// Starts from the plain SplitSettings and lets the row change them. Each row of the result becomes
// "[id] passage | ", with line breaks inside a passage kept, and an error becomes its text in
// angle brackets, so a failed split shows as a readable mismatch.
std::string split_rows(const QString& text, const std::function<void(SplitSettings&)>& set) {
  SplitSettings s;
  set(s);
  const SplitResult r = split_passages(text, s);
  if (r.error != SplitError::None) return "<" + split_error_text(r.error).toStdString() + ">";
  std::string out;
  for (const auto& row : r.rows) out += "[" + row.id.toStdString() + "] " + row.passage.toStdString() + " | ";
  return out;
}

std::string deleted(const QString& text, const std::function<void(DeleteSettings&)>& set) {
  DeleteSettings s = default_delete_settings();
  set(s);
  return run_delete(text, s).toStdString();
}

std::string filled(const QString& text) {
  AnswerFillSettings s;
  s.unwanted_prefixes = default_unwanted_prefixes();
  s.unwanted_phrases = default_unwanted_phrases();
  const EditOutcome o = fill_answers(text, s);
  // A warning or unchanged text carries no filled passage, so any outcome but Replace gives a
  // fixed string that no row expects.
  if (o.kind != EditOutcome::Kind::Replace) return "<no result>";
  return o.text.toStdString();
}

// Answer ② is (C)-(B)-(D), so after the opening part (A) the order is Cee, Bee, Dee. All four
// header forms must lead to it.
const char* kLongSetResult = "Start.\nCee.\nBee.\nDee.";

// Builds the same set with its header either on a line of its own or in front of the instruction.
// The body is shared, so a difference in the result can come only from the header.
QString long_set(const char* header_line, bool header_alone) {
  QStringList ls;
  if (header_alone) {
    ls << QString::fromUtf8(header_line) << QStringLiteral("다음 글을 읽고, 물음에 답하시오.");
  } else {
    ls << QString::fromUtf8(header_line) + QStringLiteral(" 다음 글을 읽고, 물음에 답하시오.");
  }
  ls << joined({"(A)", "Start.", "(B)", "Bee.", "(C)", "Cee.", "(D)", "Dee.",
                "문제1) 주어진 글 (A)에 이어질 내용을 순서에 맞게 배열한 것으로 가장 적절한 것은?",
                "① (B)-(D)-(C) ② (C)-(B)-(D)", "정답 ②",
                "문제2) 밑줄 친 (a)~(e) 중에서 가리키는 대상이 나머지 넷과 다른 것은?"});
  return ls.join(QLatin1Char('\n'));
}

TEST(InputForms, EachEngineReadsThemAsThePlainForm) {
  struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
  };
  const auto drop_hangul = [](SplitSettings& s) { s.drop_hangul = true; };
  const auto hangul_rule = [](int mode) {
    // The mode is captured by value because the returned function runs after this one has ended.
    return [mode](DeleteSettings& s) {
      s.hangul = true;
      s.hangul_mode = mode;
    };
  };
  // The same decomposed strings serve as input and as expected output, which shows that a kept
  // line isn't recomposed.
  const QString nfd_stem = nfd("다음 글의 목적으로 가장 적절한 것은?");
  const QString nfd_note = nfd("참고: 이 줄은 남깁니다.");
  const std::vector<Case> cases{
      // The split's "한글 삭제".
      {"split: a decomposed Korean line is dropped",
       [&] { return split_rows(QStringLiteral("18\n") + nfd_stem + QStringLiteral("\nThe passage."), drop_hangul); },
       "[18] The passage. | "},
      {"split: a decomposed line with leading blanks stays, as typed",
       [&] { return split_rows(QStringLiteral("18\n  ") + nfd_stem + QStringLiteral("\nThe passage."), drop_hangul); },
       "[18] " + nfd_stem.toStdString() + "\nThe passage. | "},
      {"split: a typed exception saves a decomposed line, kept as typed",
       [&] {
         // The exception is composed and the line decomposed. They match only when both are
         // brought to one form, and the line must still come out decomposed.
         return split_rows(QStringLiteral("18\n") + nfd_note + QStringLiteral("\nThe passage."), [](SplitSettings& s) {
           s.drop_hangul = true;
           s.hangul_exceptions = QStringLiteral("참고");
         });
       },
       "[18] " + nfd_note.toStdString() + "\nThe passage. | "},
      {"split: a decomposed exception saves a composed line",
       [&] {
         // The other way round: here the exception is decomposed and the line is plain.
         return split_rows(QStringLiteral("18\n참고: 남는 줄.\nThe passage."), [](SplitSettings& s) {
           s.drop_hangul = true;
           s.hangul_exceptions = nfd("참고");
         });
       },
       "[18] 참고: 남는 줄.\nThe passage. | "},
      // The delete tool's "한글 문장".
      {"delete: a decomposed line starting with Korean goes",
       [&] { return deleted(QStringLiteral("Keep me.\n  ") + nfd_stem, hangul_rule(0)); }, "Keep me."},
      {"delete: a decomposed syllable inside a line counts with setting 1",
       [&] {
         // The Korean stands in the middle of an English line, so mode 0 would keep it. Mode 1 has
         // to recognise the decomposed syllables to delete it.
         return deleted(QStringLiteral("Keep me.\nThe word ") + nfd("사과") + QStringLiteral(" means apple."),
                        hangul_rule(1));
       },
       "Keep me."},
      {"delete: a typed exception saves a decomposed line, kept as typed",
       [&] {
         return deleted(nfd_note + QStringLiteral("\nKeep me."), [](DeleteSettings& s) {
           s.hangul = true;
           s.exception_text = QStringLiteral("참고");
         });
       },
       nfd_note.toStdString() + "\nKeep me."},
      // Answer filling.
      {"fill: a full-width answer digit",
       [] {
         // "３" must be read as 3, which picks choice ③, so "effort" goes into the blank and the
         // choices are dropped.
         return filled(joined({"31.", "Success needs ___ and patience.", "① luck", "② money", "③ effort", "정답: ３"}));
       },
       "31.\nSuccess needs effort and patience."},
      {"fill: a full-width digit in a three-part order",
       [] {
         // No choices are listed, so the answer number alone has to give the order: 2 stands for
         // (B)-(A)-(C).
         return filled(joined({"19. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.", "Lead.",
                               "(A) Part A.", "(B) Part B.", "(C) Part C.", "정답 ２"}));
       },
       "19. 주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.\nLead. Part B. Part A. Part C."},
      {"fill: \"[43 ~ 45]\" on a line of its own", [] { return filled(long_set("[43 ~ 45]", true)); },
       std::string("[43 ~ 45]\n") + kLongSetResult},
      {"fill: \"[43~45]\" on a line of its own", [] { return filled(long_set("[43~45]", true)); },
       std::string("[43~45]\n") + kLongSetResult},
      {"fill: \"[43~45]\" before the set's stem", [] { return filled(long_set("[43~45]", false)); },
       std::string("[43~45]\n") + kLongSetResult},
      {"fill: \"[43 ~ 45]\" before the set's stem", [] { return filled(long_set("[43 ~ 45]", false)); },
       std::string("[43 ~ 45]\n") + kLongSetResult},
      {"fill: \"[41~42]\" opens the set",
       [] {
         // Answer 2 points at (b), where "big > small" replaces the word. The other letter marks
         // are then taken out and the questions and choices dropped.
         return filled(joined(
             {"[41~42] 다음 글을 읽고, 물음에 답하시오.", "We (a) saw it and (b) gave a big cheer to (c) them all.",
              "문제1) 윗글의 제목으로 가장 적절한 것은?", "① A", "② B",
              "문제2) 밑줄 친 (a)~(e) 중에서 문맥상 낱말의 쓰임이 적절하지 않은 것은?", "정답 2", "big > small"}));
       },
       // The title keeps its brackets, so the split still finds it.
       "[41~42]\nWe saw it and gave a small cheer to them all."},
      // The split's line ends.
      {"split: CR LF line ends",
       [] {
         // The break inside passage 19 must come out as a plain line feed, with no carriage return
         // left at the end of an id or a line.
         return split_rows(joined({"18", "A b c.", "19", "D e f.", "E f g."}, "\r\n"), [](SplitSettings&) {});
       },
       "[18] A b c. | [19] D e f.\nE f g. | "},
      {"split: CR line ends",
       [] {
         // This text holds no line feed at all, so unless CR counts as a line end it would be one
         // single line. Passage 18 has two paragraphs and gets "(1)" and "(2)"; 19 has one and
         // gets no suffix.
         return split_rows(joined({"18", "A b c.", "D e f.", "19", "G h i."}, "\r"),
                           [](SplitSettings& s) { s.mode = SplitMode::Paragraphs; });
       },
       "[18 (1)] A b c. | [18 (2)] D e f. | [19] G h i. | "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

}  // namespace
}  // namespace kestrin::intake

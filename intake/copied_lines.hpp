#pragma once
// An exam paper as a PDF viewer copies it (column by column, page by page), read as a whole and
// handed on in its tidy form, one line per paragraph, before answer filling works on it: page
// furniture dropped, an answer table at the end read, every line given its role and each
// passage's lines joined into its paragraphs. The tidy form is the contract: a copied paper and
// its tidy form fill alike, and a paper pasted in its tidy form comes out as it went in.
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace kestrin::intake {

// Whether a line is a title line that opens an item: decided by the caller, which knows the title
// triggers.
using TitleTest = std::function<bool(const QString&)>;

// The listening section (its instruction line "1번부터 17번까지는 듣고 답하는 문제입니다. …" or its first
// item, up to its closing line or the line that opens 18, tables and all), page headers and
// footers ("4 영어 영역", "영어 영역 5", "영어 영역", the paper's heading
// "2026학년도 9월 고3 전국연합학력평가 문제지" in its long and short form, the listening section's
// closing line "이제 듣기 문제는 끝났습니다. …" over as many lines as it wraps), lone page numbers below 18
// (a lone digit right after a line "정답" without its answer is that answer, and a number that
// opens an item by the user's own triggers is a title: both stay) and lines of a copyright notice
// (holding "저작권", or starting with "Copyright" or "©").
QStringList drop_page_furniture(const QStringList& lines, const TitleTest& is_title);

// An answer table at the end of the paper: the last lines (blank ones aside) that hold only pairs
// of an item number and its answer ("정답표 36 ③ 37 ④", "31 ③ 36 ②", "(41) ②"), the first one
// optionally after "정답", "정답표" or "빠른 정답", or that header alone. Only a table naming two
// items or more counts (a pair may wrap over the line end: "정답표 31 ① 32" / "① 33 ④"), a long-reading set's numbers (41-42, 43-45) counting as one item: a set's
// own "정답 41 ② 42 ③" is its answer line, not a table. The table's lines are taken off `lines`;
// the result maps each number to its answer as printed (①-⑤ or a digit), empty without a table.
std::map<int, QChar> take_answer_table(QStringList& lines);

// The work of a tidy join: the characters written into the paragraphs as their lines join.
struct TidyWork {
  qsizetype characters_written = 0;
};

// The paper in its tidy form, one line per paragraph, read from its lines as a whole. A paper that
// shows no line broken by a viewer (a line going on with a small letter after an open sentence, a
// word split by a hyphen, a full line going on with a number) is tidy and comes back unchanged.
// Otherwise every line gets its role first: an item's title and its stem, over as many lines as
// they wrap; an option with its continuation lines; answer, correction and footnote lines; labels
// ("(A)", "문제1)") and an option header ("(A) (B)", even on two lines); arrows; passage text. Then
// each run of passage text becomes one paragraph, across blank lines (a column or page break) and
// words split by a hyphen. An item's kind, which its stem tells, says what its marks are: a chart
// item's ①-⑤ in English mark statements of its passage, a summary's "(A)" and "(B)" stand inside
// its sentence, wherever a line starts. A passage keeps a paragraph break only where the item needs
// one: after an insertion item's given sentence (run on or boxed between blank lines), before a
// summary item's summary sentence, and around a notice's heading (the name its title gives).
// Runs of two or three spaces that justification stretched are one space. `work`, when given,
// counts the join's writes.
QStringList tidy_paper_lines(const QStringList& lines, const TitleTest& is_title, TidyWork* work = nullptr);

// A slot of an insertion item broken at a line end ("real problems. (" / "② ) Studies") put back
// together: a slot is one mark however the lines break. So is a label inside a sentence ("(" / "A)").
QString join_broken_slots(const QString& text);

// The exam's stems: each item kind's own (a chart's, a notice's, a summary's, an insertion's, ...),
// the endings every stem of its kind shares ("… 가장 적절한 것은?") and the delete tool's stem
// phrases (`phrases`). A stem that starts with a particle ("에 관한 …") follows the title it belongs to.
QStringList exam_stems(const QStringList& phrases);

// Each stem wrapped over up to four lines joined into one line, as printed: a stem is found by its
// text with spaces and line breaks ignored, so a Korean word broken inside ("문" / "장은?") meets
// again without a space, a break between words gets one, and a title wrapped before its particle
// ("28. Night Sky Photography Workshop" / "에 관한 …") takes it back. A stem already on one line, a
// title line standing alone above its stem ("38." / "글의 흐름으로 …") and every other line stay.
QStringList join_wrapped_stems(const QStringList& lines, const QStringList& stems, const TitleTest& is_title);

// Whether the copy's columns stand side by side on each line (as a viewer keeping the page's
// layout copies it): many lines hold two texts apart by a run of spaces that starts in the same
// column. Such a copy cannot be read item by item.
bool columns_side_by_side(const QStringList& lines);

// What shows that a copy mixes the paper's columns, a line or a paragraph of each in turn (as a
// viewer that reads across the page copies them), found by what the lines mean. A paper's items
// come in its order, each with its own passage and its options ①-⑤ in order, and a sentence is
// not cut off by another item's lines.
struct MixedColumns {
  int items_back = 0;         // a title numbered below the title before it
  int items_empty = 0;        // a numbered title followed by the next one with no passage or option between
  int options_back = 0;       // an option of an item after one with the same or a later mark, no stem between
  int sentences_resumed = 0;  // an English line cut off mid-sentence, another item's lines (Korean ones, a
                              // title), and the sentence going on after them with a small letter
  // Two kinds of sign at least, four in all: one odd line, or items pasted out of their order, makes
  // no mixed copy.
  bool mixed() const {
    const int kinds = (items_back > 0) + (items_empty > 0) + (options_back > 0) + (sentences_resumed > 0);
    return kinds >= 2 && items_back + items_empty + options_back + sentences_resumed >= 4;
  }
};

// The signs of mixed columns in a copy's lines (page furniture dropped); `is_title` tells the
// lines that open an item, a title numbered by the number it starts with.
MixedColumns mixed_columns(const QStringList& lines, const TitleTest& is_title);

// A stem standing on its own line: a line that starts with one of `stems` (after optional white
// space, case ignored), or a Korean line ending with "?" or "시오." that holds no "정답" and is no
// option line.
bool is_stem_line(const QString& line, const QStringList& stems);

}  // namespace kestrin::intake

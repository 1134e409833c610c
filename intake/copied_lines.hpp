#pragma once
// The lines of an exam paper as a PDF viewer copies them, put back into the paper's own lines
// before answer filling works on them: page furniture dropped, an answer table at the end read,
// and lines that the viewer broke inside a sentence (or inside an option) joined again. A paper
// pasted one line per paragraph has no line the viewer broke, and comes out as it went in.
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace kestrin::intake {

// Whether a line is a title line that opens an item: decided by the caller, which knows the title
// triggers.
using TitleTest = std::function<bool(const QString&)>;

// Page headers and footers ("4 영어 영역", "영어 영역 5", "영어 영역"), lone page numbers below 18
// (a lone digit right after a line "정답" without its answer is that answer, and a number that
// opens an item by the user's own triggers is a title: both stay) and lines of a copyright notice
// (holding "저작권", or starting with "Copyright" or "©").
QStringList drop_page_furniture(const QStringList& lines, const TitleTest& is_title);

// An answer table at the end of the paper: the last lines (blank ones aside) that hold only pairs
// of an item number and its answer ("정답표 36 ③ 37 ④", "31 ③ 36 ②", "(41) ②"), the first one
// optionally after "정답", "정답표" or "빠른 정답", or that header alone. Only a table naming two
// items or more counts, a long-reading set's numbers (41-42, 43-45) counting as one item: a set's
// own "정답 41 ② 42 ③" is its answer line, not a table. The table's lines are taken off `lines`;
// the result maps each number to its answer as printed (①-⑤ or a digit), empty without a table.
std::map<int, QChar> take_answer_table(QStringList& lines);

// Joins each line that continues the sentence of the line before it. A line ends its sentence
// when it ends with ".", "!" or "?" (closing quotes and brackets after them aside); titles, stems
// (Korean lines ending with "?" or "시오."), answer lines, footnotes ("*"), correction lines, lone
// labels and arrows end theirs. Lines starting with ①-⑤, "정답", "*", a label ("(A)", "문제1)") or
// an item's title are never joined to the line before. Joining happens only in a paper that shows
// the viewer's breaks (a line continuing an open sentence with a lower-case word or a number, an
// option going on with a lower-case word, or a word split by a hyphen at a line end); in such a
// paper a short line that the split would take for a passage number ("Sincerely,") and a line
// starting with a number of two digits or more ("1847 was …") go with the text line before them
// too, and so does a line starting with a digit 1-5 when the paper numbers its options ①-⑤; a
// lower-case line after an option is the option's continuation. A word split by a hyphen loses the hyphen, unless
// the text holds the hyphenated form elsewhere or its first part is one that makes compounds
// ("well-", "self-"); a soft hyphen (U+00AD) at a line end always goes.
QStringList join_wrapped_lines(const QStringList& lines, const TitleTest& is_title);

// A stem standing on its own line: a line that starts with one of `stems` (after optional white
// space, case ignored), or a Korean line ending with "?" or "시오." that holds no "정답" and is no
// option line.
bool is_stem_line(const QString& line, const QStringList& stems);

}  // namespace kestrin::intake

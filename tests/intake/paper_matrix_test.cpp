// The papers' matrix (paper_matrix.hpp): every copy of every paper, however it was set and
// whichever viewer copied it, fills through "정답 채우기" word for word like its tidy form, with
// the same notices and the same items; a copy that has lost the paper's order (its columns side
// by side, or mixed a line or a paragraph at a time) is refused with a warning that says which.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <chrono>
#include <iostream>
#include <map>

#include "intake/answer_fill.hpp"
#include "intake/line_end_hyphens.hpp"
#include "intake/text_util.hpp"
#include "filled_text.hpp"
#include "paper_matrix.hpp"

namespace kestrin::intake {
namespace paper_matrix_test {

// How a copy's fill differs from its tidy form's, or empty when it does not.
std::string difference(const std::string& tidy, const std::string& copied) {
  if (copied.rfind("<", 0) == 0) return copied;
  const QStringList want = words_of(tidy), got = words_of(copied);
  qsizetype at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  if (at == want.size() && got.size() == want.size()) {
    if (title_lines(copied) != title_lines(tidy)) return "the same words, other item lines";
    return {};
  }
  return "from word " + std::to_string(at) + " of " + std::to_string(want.size()) + " (copy " +
         std::to_string(got.size()) + ")\n    tidy:   " +
         want.mid(std::max<qsizetype>(0, at - 6), 16).join(QLatin1Char(' ')).toStdString() +
         "\n    copied: " + got.mid(std::max<qsizetype>(0, at - 6), 16).join(QLatin1Char(' ')).toStdString();
}

// The words of a text, lower case, hyphenated ones whole: what the paper writes elsewhere.
QSet<QString> paper_words(const QString& text) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}][\\p{L}'\\-]*"));
  QSet<QString> out;
  for (auto it = word.globalMatch(text); it.hasNext();) out.insert(it.next().captured(0).toLower());
  return out;
}

// Each word the copy splits at a line end with a hyphen, joined as answer filling joins it, next to
// how the tidy form writes it: empty when every one agrees.
std::string split_words_unlike_the_tidy_form(const PaperCopy& c) {
  static const QRegularExpression split(QStringLiteral("([\\p{L}\\p{N}]+)-\\n[ \\t]*([\\p{L}]+)"));
  const QSet<QString> words = paper_words(c.copied);
  std::string out;
  for (auto it = split.globalMatch(c.copied); it.hasNext();) {
    const auto m = it.next();
    const QString joined = join_split_word(m.captured(1) + QLatin1Char('-'), m.captured(2), words);
    const QRegularExpression whole(QStringLiteral("(?<![\\p{L}\\-])%1(?![\\p{L}\\-])").arg(QRegularExpression::escape(joined)));
    if (!c.tidy.contains(whole)) out += " " + m.captured(1).toStdString() + "-/" + m.captured(2).toStdString() + " -> " + joined.toStdString() + ";";
  }
  return out;
}

// How each refused copy's warning begins.
std::string refusal_warning(Refusal r) {
  return r == Refusal::SideBySide
             ? "<warning> 붙여 넣은 글은 시험지의 단(세로 칸)이 한 줄에 나란히 이어져 있어"
             : "<warning> 붙여 넣은 글은 시험지의 단(세로 칸)이 한 줄씩 또는 한 문단씩 번갈아 섞여 있어";
}

TEST(PaperMatrix, EveryCopyOfEveryPaperFillsLikeItsTidyFormAndACopyOutOfOrderIsRefused) {
  const auto started = std::chrono::steady_clock::now();
  const PaperMatrix matrix;
  ASSERT_TRUE(matrix.error.empty()) << matrix.error;
  const auto set = std::chrono::steady_clock::now();
  // 4 papers x 16 layouts x 3 copiers, a side-by-side copy in 2 and 3 columns each, a wrap each.
  ASSERT_EQ(matrix.copies.size(), 4u * 16u * 3u + 4u * 2u + 4u);
  // One run, and one more where LibreOffice's first start after installation left some unset.
  EXPECT_LE(matrix.office_runs, 2);
  std::map<std::string, std::string> tidy_fills;
  int passed = 0, refused = 0;
  for (const PaperCopy& c : matrix.copies) {
    auto& tidy = tidy_fills[c.paper];
    if (tidy.empty()) tidy = filled_text(c.tidy);
    // The copy is the viewer's: hyphenated where the document says so, and only there.
    if (c.copier == "raw") {
      const bool hyphenated = c.layout.rfind("hyph_", 0) == 0;
      EXPECT_EQ(shows_hyphenation(c.copied, c.tidy), hyphenated)
          << c.name << (hyphenated ? ": not hyphenated (is hyphen-en-us installed?)" : ": hyphenated");
    }
    // Every word split at a line end reads as the tidy form writes it: broken words joined,
    // compounds keeping their hyphen (where the next line goes on with the same column).
    if (c.copier == "raw" || c.copier == "mutool") {
      EXPECT_EQ(split_words_unlike_the_tidy_form(c), "") << c.name;
    }
    const std::string copied = filled_text(c.copied);
    const bool refused_as_it_should = copied.rfind(refusal_warning(c.refused), 0) == 0;
    const std::string diff = tidy.rfind("<", 0) == 0 ? "the tidy form: " + tidy
                             : c.refused == Refusal::None
                                 ? difference(tidy, copied)
                                 : (refused_as_it_should ? std::string() : "not refused with its warning: " + copied);
    if (diff.empty()) {
      ++(c.refused != Refusal::None ? refused : passed);
      continue;
    }
    ADD_FAILURE() << c.name << ": " << diff;
  }
  const auto filled = std::chrono::steady_clock::now();
  using seconds = std::chrono::duration<double>;
  std::cout << "paper matrix: " << matrix.copies.size() << " copies, " << passed << " fill like their tidy form, "
            << refused << " refused with their warning; " << matrix.office_runs << " LibreOffice run(s); set and "
            << "copied in " << seconds(set - started).count() << " s, filled in " << seconds(filled - set).count()
            << " s\n";
}

}  // namespace paper_matrix_test
}  // namespace kestrin::intake

#pragma once
// The split of the passage editor: pasted exam text cut into passages (one a passage, one a
// paragraph, or groups of paragraphs of about M words), each a preview row of passage id and
// passage. Pure text; the window reads its controls into SplitSettings and shows the outcome.
#include <QString>
#include <QStringList>
#include <vector>

namespace kestrin::intake {

struct PreviewRow {
  QString id;       // 지문번호
  QString passage;  // 지문 (lines joined by "\n")
  bool operator==(const PreviewRow&) const = default;
};
using PreviewRows = std::vector<PreviewRow>;

enum class SplitMode { Whole = 1, Paragraphs = 2, Groups = 3 };
enum class NumberRule { Automatic = 1, Manual = 2 };

// The controls of the "출제용 편집기" tab, as their texts stand (a side box showing its hint holds
// the hint: it is read as an entry like any text).
struct SplitSettings {
  SplitMode mode = SplitMode::Whole;
  QString words_per_group = QStringLiteral("150");  // M; not a whole number: 150
  NumberRule rule = NumberRule::Automatic;
  QString word_limit = QStringLiteral("10");  // N; not a whole number: 10
  bool not_period = true, not_exclamation = true, not_question = true;
  QString manual_prefixes;    // 지문번호수동지정_entry
  bool drop_hangul = false;   // 한글삭제checkbox
  QString hangul_exceptions;  // 삭제예외_entry
  QString extra_unwanted;     // 추가삭제옵션_entry (each start used as typed)
};

enum class SplitError { None, NotFound, FirstPassage };

struct SplitResult {
  SplitError error = SplitError::None;
  PreviewRows rows;
};

// The texts of the two "포맷 오류" messages.
QString split_error_text(SplitError error);

// Curved double quotes become '"'; curved single quotes and the backquote become "'".
QString normalize_quotations(QString line);

// The allowed prefixes of the Hangul filter: the exceptions, then the manual prefixes when the
// manual rule is chosen, each in its composed (NFC) form.
QStringList allowed_prefixes(const SplitSettings& settings);

// Whether the Hangul filter drops the (unchanged) line: it begins with a Hangul syllable and with
// none of the allowed prefixes (composed, as allowed_prefixes gives them; compared
// case-sensitively). The line is compared in its composed (NFC) form, so decomposed Korean counts
// as Korean; the line itself is not changed.
bool is_korean_unless_allowed(const QString& line, const QStringList& allowed);

// The automatic passage-number test with the settings' N and ticked endings.
bool is_title(const QString& line, const SplitSettings& settings);

// The lines the split works on: CR LF and CR as line breaks, form feeds dropped, U+2028/U+2029 as
// line breaks, blank lines and unwanted starts dropped, quotes made plain, the Hangul filter
// applied. Lines keep their spaces.
QStringList prepare_lines(const QString& text, const SplitSettings& settings);

SplitResult split_passages(const QString& text, const SplitSettings& settings);

}  // namespace kestrin::intake

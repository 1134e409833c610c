#pragma once
// The edit tool ("편집기") of the passage editor: seven modes that reshape the whole text of the
// edit box. Pure text (the scramble takes the part-of-speech tagger and a random source); the
// window shows the outcome's box and writes its text through the box's own undo.
#include <QString>
#include <QStringList>
#include <functional>
#include <random>

namespace kestrin {
class PosTagger;
}

namespace kestrin::intake {

enum class EditMode {
  None = 0,
  SplitSentences = 1,
  JoinSentences = 2,
  FillAnswers = 3,
  FindReplace = 4,
  Scramble = 5,
  Bilingual = 6,
  WordMeaning = 7
};

// What a run asks of the window: write `text` into the box (an ordinary edit), or leave the box
// and show a box of the given kind.
struct EditOutcome {
  enum class Kind { Replace, Unchanged, Error, Warning, Info } kind = Kind::Unchanged;
  QString text;   // the new content (Replace)
  QString title;  // the box (Error / Warning / Info)
  QString message;
  static EditOutcome replace(QString t) { return {Kind::Replace, std::move(t), {}, {}}; }
  static EditOutcome box(Kind k, QString title, QString message) {
    return {k, {}, std::move(title), std::move(message)};
  }
};

struct EditSettings {
  EditMode mode = EditMode::None;
  QString title_triggers;  // 제목인식, one trigger a line (shared by modes 2 and 3)
  QString find_text, replace_text;
};

inline const QString kEditBoxHint = QStringLiteral("Write here.");

// Periods after the listed abbreviations and the second period of initials become "• ".
QString guard_abbreviations(const QString& text);

QString split_sentences(const QString& text);                          // mode 1
QString join_sentences(const QString& text, const QString& triggers);  // mode 2
// Mode 4; Unchanged with the "알림" box when nothing matched.
EditOutcome find_replace(const QString& text, const QString& find, const QString& replace);
QString scramble_sentences(const QString& text, const PosTagger* tagger, std::mt19937& rng);  // mode 5
QString process_bilingual_text(const QString& text);                                          // mode 6
// Mode 7: "word\tmeaning" lines; empty when nothing matched.
QString split_word_meanings(const QString& text);

// The "한영교차" preparation: "Write here." removed, "(A)\n\n(B)\n\n" put in front.
QString prepare_bilingual(const QString& text);

// "편집 실행" with the checks of pre_execute_edit. `answer_fill` is mode 3 (see answer_fill.hpp),
// handed in so the mode reads the delete tool's settings the window keeps.
EditOutcome run_edit(const QString& text, const EditSettings& settings, const PosTagger* tagger, std::mt19937& rng,
                     const std::function<EditOutcome(const QString&)>& answer_fill);

}  // namespace kestrin::intake

#pragma once
// "정답 채우기" run as the passage editor runs it with its default settings, and what the tests that
// compare a copied paper with its tidy form read of the result.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <string>

#include "intake/answer_fill.hpp"
#include "intake/text_util.hpp"

namespace kestrin::intake {

// The editor's default settings: its unwanted prefixes and phrases, and the exception box's hint.
inline AnswerFillSettings default_fill_settings() {
  AnswerFillSettings s;
  s.unwanted_prefixes = default_unwanted_prefixes();
  s.unwanted_phrases = default_unwanted_phrases();
  s.exception_text = QStringLiteral("이 문자로 시작시 삭제 예외\n(여러 항목은 엔터로 구분)");
  return s;
}

// The filled text, or "<warning> " and the warning's text, or "<unchanged>".
inline std::string filled_text(const QString& text) {
  const EditOutcome o = fill_answers(text, default_fill_settings());
  if (o.kind == EditOutcome::Kind::Warning) return "<warning> " + o.message.toStdString();
  if (o.kind == EditOutcome::Kind::Unchanged) return "<unchanged>";
  return o.text.toStdString();
}

inline QStringList words_of(const std::string& s) {
  return QString::fromStdString(s).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The lines that open an item, as the split reads them.
inline QStringList title_lines(const std::string& s) {
  static const QRegularExpression opens(QStringLiteral("^(?:[0-9]{1,2}(?:\\.|\\s|$)|\\[[0-9]{1,2}~)"));
  QStringList out;
  for (const QString& line : QString::fromStdString(s).split(QLatin1Char('\n')))
    if (opens.match(line).hasMatch()) out << line;
  return out;
}

}  // namespace kestrin::intake

#pragma once
// The reading-paper fixture (tests/data/intake/reading_paper.txt) and the forms a teacher pastes
// it in: one line per paragraph, or as a PDF viewer copies it (lines wrapped at about 60
// characters wherever a word ends, long words split by a hyphen, short options side by side, page
// headers, footers and numbers between the lines); with its answer lines, without answers, or
// with an answer table at the end instead.
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <map>

#include "test_support.hpp"

namespace kestrin::intake {

enum class PaperAnswers { Lines, None, Table };

// The paper's lines, comments left out.
inline QStringList reading_paper_lines() {
  QFile file(QString::fromStdString((test::test_data_dir() / "intake" / "reading_paper.txt").string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList out;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) out << line;
  return out;
}

inline bool is_answer_or_correction(const QString& line) {
  return line.startsWith(QStringLiteral("정답")) || line.contains(QStringLiteral(" > "));
}

// Each item's answer as its answer lines give it, by item number.
inline std::map<int, QString> paper_answers(const QStringList& paper) {
  static const QRegularExpression number(QStringLiteral("^([0-9]{2})\\.?(?: |$)"));
  static const QRegularExpression pair(QStringLiteral("([0-9]{2}) ([①②③④⑤])"));
  std::map<int, QString> out;
  int current = 0;
  for (const QString& line : paper) {
    if (const auto m = number.match(line); m.hasMatch()) current = m.captured(1).toInt();
    if (!line.startsWith(QStringLiteral("정답"))) continue;
    if (line.contains(pair))
      for (auto it = pair.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        out[m.captured(1).toInt()] = m.captured(2);
      }
    else
      out[current] = line.mid(line.size() - 1);
  }
  return out;
}

// The lines with the answers as chosen: the table form keeps the correction lines below the
// passages and loses only the answer lines.
inline QStringList with_answers(const QStringList& paper, PaperAnswers answers) {
  if (answers == PaperAnswers::Lines) return paper;
  QStringList out;
  for (const QString& line : paper) {
    if (answers == PaperAnswers::None && is_answer_or_correction(line)) continue;
    if (answers == PaperAnswers::Table && line.startsWith(QStringLiteral("정답"))) continue;
    out << line;
  }
  return out;
}

// One line per paragraph; an answer table is given as the answer lines it stands for.
inline QString tidy_paper(const QStringList& paper, PaperAnswers answers) {
  return with_answers(paper, answers == PaperAnswers::Table ? PaperAnswers::Lines : answers)
      .join(QLatin1Char('\n'))
      .replace(QStringLiteral("| "), QStringLiteral(" "));
}

// A paragraph as a column of about 60 characters prints it. A line that fits stays as it is (a
// notice keeps its aligned spaces); a long word of small letters that does not fit is split by a
// hyphen.
inline QStringList wrap_as_copied(const QString& text) {
  constexpr int width = 58;
  if (text.size() <= width) return {text};
  static const QRegularExpression small_letters(QStringLiteral("^[a-z]{8,}$"));
  QStringList lines{QString()};
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    QString& line = lines.back();
    const int room = width - static_cast<int>(line.size()) - 1;
    if (line.isEmpty() || static_cast<int>(word.size()) <= room) {
      line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
      continue;
    }
    if (small_letters.match(word).hasMatch() && room >= 5) {
      const int cut = std::min(room - 1, static_cast<int>(word.size()) - 3);
      line += QLatin1Char(' ') + word.left(cut) + QLatin1Char('-');
      lines << word.mid(cut);
      continue;
    }
    lines << word;
  }
  return lines;
}

// The paper as a PDF viewer copies it; with the table form, the table closes the paper in rows
// of five answers.
inline QString copied_paper(const QStringList& paper, PaperAnswers answers) {
  const QStringList lines = with_answers(paper, answers);
  QStringList printed;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].startsWith(QStringLiteral("①"))) {
      QStringList options;
      while (i < lines.size() && QStringLiteral("①②③④⑤").contains(lines[i][0])) options << lines[i++];
      --i;
      const bool short_ones = std::all_of(options.begin(), options.end(), [](const QString& o) {
        return o.size() <= 14 && !o.contains(QStringLiteral("→"));
      });
      if (short_ones && options.size() == 5) {
        printed << options.mid(0, 3).join(QLatin1Char(' ')) << options.mid(3).join(QLatin1Char(' '));
      } else {
        for (const QString& o : options) printed << wrap_as_copied(o);
      }
      continue;
    }
    for (const QString& part : lines[i].split(QStringLiteral("| "))) printed << wrap_as_copied(part);
  }
  QStringList out;
  int page = 3;
  for (qsizetype i = 0; i < printed.size(); ++i) {
    out << printed[i];
    if (i % 37 != 36) continue;
    out << QString::number(page);
    if (page == 3) out << QStringLiteral("이 문제지에 관한 저작권은 출제 기관에 있습니다.");
    ++page;
    out << (page % 2 == 0 ? QStringLiteral("%1 영어 영역").arg(page) : QStringLiteral("영어 영역 %1").arg(page));
  }
  if (answers == PaperAnswers::Table) {
    out << QStringLiteral("정답");
    QStringList row;
    for (const auto& [number, answer] : paper_answers(paper)) {
      row << QStringLiteral("%1 %2").arg(number).arg(answer);
      if (row.size() == 5) {
        out << row.join(QLatin1Char(' '));
        row.clear();
      }
    }
    if (!row.isEmpty()) out << row.join(QLatin1Char(' '));
  }
  return out.join(QLatin1Char('\n'));
}

}  // namespace kestrin::intake

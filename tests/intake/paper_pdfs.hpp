#pragma once
// The reading paper (reading_paper.txt) and parts of it, set by LibreOffice as the mock tests print
// them (two justified A4 columns, the paper's heading on every page, page numbers; hyphenated or
// not, as each document says) and copied back
// by pdftotext column by column and page by page, as a PDF viewer copies them. Made once per test
// binary: LibreOffice sets every paper in one run.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "copied_paper.hpp"
#include "office_slot.hpp"
#include "test_support.hpp"

namespace kestrin::intake {

// The PDF LibreOffice sets of a document, beside it.
inline std::vector<std::filesystem::path> pdf_beside(const std::filesystem::path& document) {
  return {std::filesystem::path(document).replace_extension(".pdf")};
}

// A paper as set: its tidy form (one line per paragraph) and its copy from the PDF.
struct SetPaper {
  std::string name;
  QString tidy, copied;
  bool hyphenated = false;  // set with LibreOffice's hyphenation on
};

// Whether a copy shows a word broken by the typesetter's hyphen at a line end ("ne-" / "glected"),
// not a compound its tidy form writes so ("ash-" / "covered").
inline bool shows_hyphenation(const QString& copied, const QString& tidy) {
  static const QRegularExpression broken(QStringLiteral("([A-Za-z]+)-\\n([a-z]+)"));
  for (auto it = broken.globalMatch(copied); it.hasNext();) {
    const auto m = it.next();
    if (!tidy.contains(m.captured(1) + QLatin1Char('-') + m.captured(2))) return true;
  }
  return false;
}

// The lines of the items numbered `from` to `to` (a set counts by its first number).
inline QStringList paper_items(const QStringList& paper, int from, int to) {
  static const QRegularExpression opens(QStringLiteral("^(?:\\[)?([0-9]{2})(?:~[0-9]{2}\\])?(?: |$)"));
  QStringList out;
  int current = 0;
  for (const QString& line : paper) {
    if (const auto m = opens.match(line); m.hasMatch() && !line.contains(QStringLiteral(". ")))
      current = m.captured(1).toInt();
    if (current >= from && current <= to) out << line;
  }
  return out;
}

// The paper's answers as one table paragraph at its end: "정답표 18 ① 19 ① …".
inline QStringList with_answer_table(const QStringList& paper) {
  QStringList out = with_answers(paper, PaperAnswers::Table);
  QStringList pairs;
  for (const auto& [number, answer] : paper_answers(paper)) pairs << QStringLiteral("%1 %2").arg(number).arg(answer);
  out << QStringLiteral("정답표 ") + pairs.join(QLatin1Char(' '));
  return out;
}

// pdftotext leaves a gap where the PDF changes from Latin letters or figures to Korean ("Jisoo 의",
// "[3 점]"): the papers are set with that space, so the tidy form and the copy read alike.
inline QString spaced_as_set(QString text) {
  static const QRegularExpression gap(
      QStringLiteral("(?<=[A-Za-z0-9\\]\\)])(?=[\\x{AC00}-\\x{D7A3}])|(?<=[\\x{AC00}-\\x{D7A3}])(?=[A-Za-z0-9\\[])"));
  return text.replace(gap, QStringLiteral(" "));
}

class PaperPdfs {
 public:
  static const PaperPdfs& get() {
    static const std::unique_ptr<PaperPdfs> made(new PaperPdfs());
    return *made;
  }
  std::string error;  // why the papers could not be set; empty when they were
  std::vector<SetPaper> papers;
  const SetPaper* find(const std::string& name) const {
    for (const SetPaper& p : papers)
      if (p.name == name) return &p;
    return nullptr;
  }

 private:
  struct Setting {
    const char* key;
    double size, margin_cm, gap_cm;
  };

  PaperPdfs() {
    const QStringList paper = reading_paper_lines();
    if (paper.isEmpty()) {
      error = "reading_paper.txt is missing";
      return;
    }
    const auto tidy_lines = [](QStringList lines) {
      for (QString& l : lines) l = spaced_as_set(QString(l).replace(QStringLiteral("| "), QStringLiteral(" ")));
      return lines;
    };
    // Three page settings: narrow columns in small type, wide ones in large type, and between.
    const Setting small{"9pt", 9, 1.5, 0.8}, large{"10.5pt", 10.5, 2.0, 1.0}, middle{"10pt", 10, 2.5, 1.2};
    // Half of them hyphenated, as the document says: each kind of form and item both ways.
    struct Planned {
      std::string name;
      QStringList set, tidy;
      Setting setting;
      bool hyphenate;
    };
    std::vector<Planned> plan;
    for (const Setting& s : {small, large, middle})
      plan.push_back({std::string("full_lines_") + s.key, paper, paper, s, s.size != 10.5});
    plan.push_back({"full_none_10pt", with_answers(paper, PaperAnswers::None), with_answers(paper, PaperAnswers::None),
                    middle, false});
    plan.push_back({"full_table_9pt", with_answer_table(paper), paper, small, true});
    const struct {
      const char* name;
      int from, to;
    } parts[] = {{"plain", 18, 28},     {"grammar", 29, 30}, {"blank", 31, 34}, {"order", 35, 37},
                 {"insertion", 38, 39}, {"summary", 40, 40}, {"sets", 41, 45}};
    bool hyphenate = true;
    for (const auto& part : parts) {
      const QStringList items = paper_items(paper, part.from, part.to);
      plan.push_back({std::string("kind_") + part.name, items, items, large, hyphenate});
      hyphenate = !hyphenate;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Planned& p : plan) {
      nlohmann::ordered_json lines = nlohmann::ordered_json::array();
      for (const QString& l : tidy_lines(p.set)) lines.push_back(l.toStdString());
      list.push_back({{"name", p.name},
                      {"lines", lines},
                      {"size", p.setting.size},
                      {"margin_cm", p.setting.margin_cm},
                      {"gap_cm", p.setting.gap_cm},
                      {"hyphenate", p.hyphenate}});
    }
    const auto json_path = dir_ / "papers.json";
    std::ofstream(json_path) << list.dump();
    const auto script = test::test_data_dir() / "intake" / "set_paper.py";
    const test::CommandResult docx = test::run_command({test::kSystemPython, script.string(), json_path.string(),
                                                         dir_.path().string()});
    if (docx.exit_code != 0) {
      error = "set_paper.py failed: " + docx.err;
      return;
    }
    // One LibreOffice run sets every paper; what it leaves unset (on its first start, or hung and
    // ended) goes once more.
    std::vector<std::filesystem::path> documents;
    for (const Planned& p : plan) documents.push_back(dir_ / (p.name + ".docx"));
    test::libreoffice_convert_all(documents, "pdf", dir_.path(), pdf_beside, 240);
    for (const Planned& p : plan) {
      const auto pdf = dir_ / (p.name + ".pdf");
      // -raw: the text in the order the page draws it, column by column, and hyphens kept.
      const test::CommandResult text = test::run_command({"pdftotext", "-raw", "-enc", "UTF-8", pdf.string(), "-"});
      if (text.exit_code != 0 || text.out.empty()) {
        error = "no text from " + pdf.string() + ": " + text.err;
        return;
      }
      // A viewer copies a page break as a blank line.
      QString copied = QString::fromStdString(text.out).replace(QChar(0x0C), QStringLiteral("\n\n")).trimmed();
      papers.push_back({p.name, tidy_lines(p.tidy).join(QLatin1Char('\n')), copied, p.hyphenate});
      // KESTRIN_PAPER_DIR keeps the copies for a look.
      if (const QByteArray keep = qgetenv("KESTRIN_PAPER_DIR"); !keep.isEmpty())
        std::ofstream(std::filesystem::path(keep.toStdString()) / (p.name + ".txt")) << copied.toStdString();
    }
  }

  test::TempDir dir_;
};

}  // namespace kestrin::intake

#pragma once
// The papers' matrix: full papers of the tests' own (the listening section 1-17 and the reading
// section 18-45 with answer lines, without answers, with an answer table; the reading section
// alone) set by LibreOffice hyphenated and not, in two and three columns, justified and left, in
// two Korean fonts (Noto Serif CJK KR and Nanum Myeongjo), the heading on every page and page
// numbers; each PDF copied as viewers copy it (pdftotext -raw, pdftotext's default reading order,
// mupdf's mutool draw -F txt). Plus each paper wrapped in text as a typesetter that breaks Korean
// inside a word would (LibreOffice breaks Korean only between words), and side-by-side copies
// (pdftotext -layout) and copies in pdftotext's default reading order, which mixes the columns a
// line or a paragraph at a time: answer filling must refuse both.
//
// Every PDF is set in one LibreOffice run (in a slot of office_slot.hpp); the copiers run side by
// side. Nothing is kept between runs: it all lives in a temporary folder.
#include <sched.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "copied_paper.hpp"
#include "intake/text_util.hpp"
#include "office_slot.hpp"
#include "paper_pdfs.hpp"
#include "test_support.hpp"

namespace kestrin::intake {

// The listening section's lines, comments left out.
inline QStringList listening_section_lines() {
  QFile file(QString::fromStdString((test::test_data_dir() / "intake" / "listening_section.txt").string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList out;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) out << line;
  return out;
}

// How a paper is set on the page.
struct PaperLayout {
  bool hyphenated = false;
  int columns = 2;
  bool justified = true;
  const char* font = "Noto Serif CJK KR";
  std::string key() const {
    return std::string(hyphenated ? "hyph" : "nohyph") + "_" + std::to_string(columns) + "col_" +
           (justified ? "justified" : "left") + "_" + (std::string(font) == "NanumMyeongjo" ? "nanum" : "noto");
  }
};

// One copy of one paper: its name ("lines/hyph_3col_justified_noto/raw"), its tidy form and the
// copy. A copy that has lost the paper's order must be refused, and says why (`refused`).
enum class Refusal { None, SideBySide, Mixed };
struct PaperCopy {
  std::string name, paper, layout, copier;
  QString tidy, copied;
  Refusal refused = Refusal::None;
};

// A paragraph wrapped as a typesetter that breaks Korean anywhere would: lines of about `width`
// columns (a Korean syllable two), broken inside a Korean word where the line is full, before an
// English word or figure that does not fit.
inline QStringList wrap_inside_korean_words(const QString& paragraph, int width = 44) {
  const auto columns = [](QChar c) { return c.unicode() >= 0x1100 && c.unicode() <= 0xD7A3 ? 2 : 1; };
  QStringList lines{QString()};
  int used = 0;
  const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& word : words) {
    int need = 0;
    for (QChar c : word) need += columns(c);
    const int gap = lines.back().isEmpty() ? 0 : 1;
    if (used + gap + need <= width) {
      lines.back() += (gap ? QStringLiteral(" ") : QString()) + word;
      used += gap + need;
      continue;
    }
    if (!is_hangul_syllable(word[0]) || used + gap + 4 > width) {
      lines << word;
      used = need;
      continue;
    }
    // A Korean word: as many of its syllables as fit end this line, the rest starts the next.
    if (gap) lines.back() += QLatin1Char(' ');
    used += gap;
    for (QChar c : word) {
      if (used + columns(c) > width) {
        lines << QString();
        used = 0;
      }
      lines.back() += c;
      used += columns(c);
    }
  }
  return lines;
}

class PaperMatrix {
 public:
  // Sets the papers `wanted` accepts (by paper and layout key; all of them without a filter).
  explicit PaperMatrix(const std::function<bool(const std::string& paper, const PaperLayout&)>& wanted = {}) {
    set(wanted);
  }
  std::string error;  // why the matrix could not be made; empty when it was
  std::vector<PaperCopy> copies;
  int office_runs = 0;  // LibreOffice runs it took
  const PaperCopy* find(const std::string& name) const {
    for (const PaperCopy& c : copies)
      if (c.name == name) return &c;
    return nullptr;
  }

  static std::vector<PaperLayout> layouts() {
    std::vector<PaperLayout> out;
    for (bool hyphenated : {true, false})
      for (int columns : {2, 3})
        for (bool justified : {true, false})
          for (const char* font : {"Noto Serif CJK KR", "NanumMyeongjo"}) out.push_back({hyphenated, columns, justified, font});
    return out;
  }

 private:
  struct Paper {
    std::string name;
    QStringList set, tidy;  // the lines as printed ("| " a printed line break) and the tidy form's
  };

  static QStringList as_set(QStringList lines) {
    for (QString& l : lines) l = spaced_as_set(QString(l).replace(QStringLiteral("| "), QStringLiteral(" ")));
    return lines;
  }

  static std::vector<Paper> papers() {
    const QStringList reading = reading_paper_lines(), listening = listening_section_lines();
    if (reading.isEmpty() || listening.isEmpty()) return {};
    const QStringList none = with_answers(reading, PaperAnswers::None);
    return {{"lines", listening + reading, listening + reading},
            {"none", listening + none, listening + none},
            {"table", listening + with_answer_table(reading), listening + reading},
            {"reading", reading, reading}};
  }

  void set(const std::function<bool(const std::string&, const PaperLayout&)>& wanted) {
    const std::vector<Paper> all = papers();
    if (all.empty()) {
      error = "reading_paper.txt or listening_section.txt is missing";
      return;
    }
    struct Planned {
      const Paper* paper;
      PaperLayout layout;
      std::string file;
    };
    std::vector<Planned> plan;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Paper& p : all)
      for (const PaperLayout& l : layouts()) {
        if (wanted && !wanted(p.name, l)) continue;
        plan.push_back({&p, l, p.name + "_" + l.key()});
        nlohmann::ordered_json lines = nlohmann::ordered_json::array();
        for (const QString& line : as_set(p.set)) lines.push_back(line.toStdString());
        list.push_back({{"name", plan.back().file},
                        {"lines", lines},
                        {"size", l.columns == 3 ? 9 : 10},
                        {"margin_cm", 1.5},
                        {"gap_cm", l.columns == 3 ? 0.6 : 0.8},
                        {"hyphenate", l.hyphenated},
                        {"columns", l.columns},
                        {"align", l.justified ? "justify" : "left"},
                        {"font", l.font}});
      }
    // The wrap inside Korean words, in text: one copy per paper.
    for (const Paper& p : all) {
      if (wanted && std::none_of(plan.begin(), plan.end(), [&](const Planned& x) { return x.paper == &p; })) continue;
      QStringList wrapped;
      for (const QString& line : p.set)
        for (const QString& part : line.split(QStringLiteral("| "))) wrapped << wrap_inside_korean_words(spaced_as_set(part));
      copies.push_back({p.name + "/korean_wrap", p.name, "korean_wrap", "text", as_set(p.tidy).join(QLatin1Char('\n')),
                        wrapped.join(QLatin1Char('\n'))});
    }
    if (plan.empty()) return;
    const auto json_path = dir_.path() / "papers.json";
    std::ofstream(json_path) << list.dump();
    const auto script = test::test_data_dir() / "intake" / "set_paper.py";
    const test::CommandResult docx =
        test::run_command({test::kSystemPython, script.string(), json_path.string(), dir_.path().string()});
    if (docx.exit_code != 0) {
      error = "set_paper.py failed: " + docx.err;
      return;
    }
    // One LibreOffice run sets every PDF; what its first start after installation may leave
    // unset, or a run that hangs and is ended, goes once more with a fresh profile. Each run's
    // limit leaves room for the second under the suite's time limit of a test.
    std::cerr << "paper matrix: " << plan.size() << " papers to set" << std::endl;
    std::vector<std::filesystem::path> documents;
    for (const Planned& p : plan) documents.push_back(dir_.path() / (p.file + ".docx"));
    const test::CommandResult office =
        test::libreoffice_convert_all(documents, "pdf", dir_.path(), pdf_beside, 240, &office_runs);
    for (const Planned& p : plan)
      if (!std::filesystem::exists(dir_.path() / (p.file + ".pdf"))) {
        error = "LibreOffice set no " + p.file + ".pdf in " + std::to_string(office_runs) + " run(s): " + office.err;
        return;
      }
    std::cerr << "paper matrix: set in " << office_runs << " LibreOffice run(s); copying" << std::endl;

    // Every copier over every PDF, side by side.
    struct Copier {
      const char* name;
      std::vector<std::string> argv;  // the PDF's path is put where "{}" stands
      Refusal refused;
    };
    const std::vector<Copier> copiers{
        {"raw", {"pdftotext", "-raw", "-enc", "UTF-8", "{}", "-"}, Refusal::None},
        {"default", {"pdftotext", "-enc", "UTF-8", "{}", "-"}, Refusal::Mixed},
        {"mutool", {"mutool", "draw", "-q", "-F", "txt", "-o", "-", "{}"}, Refusal::None},
        {"layout", {"pdftotext", "-layout", "-enc", "UTF-8", "{}", "-"}, Refusal::SideBySide},
    };
    struct Job {
      const Planned* planned;
      const Copier* copier;
    };
    std::vector<Job> jobs;
    for (const Planned& p : plan)
      for (const Copier& c : copiers) {
        // Side by side: one paper of each column count is enough to show the refusal.
        if (c.refused == Refusal::SideBySide && !(p.layout.hyphenated && p.layout.justified && std::string(p.layout.font) != "NanumMyeongjo"))
          continue;
        jobs.push_back({&p, &c});
      }
    std::vector<PaperCopy> made(jobs.size());
    std::vector<std::string> failures(jobs.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i; (i = next++) < jobs.size();) {
        const Job& job = jobs[i];
        std::vector<std::string> argv = job.copier->argv;
        const std::string pdf = (dir_.path() / (job.planned->file + ".pdf")).string();
        for (std::string& a : argv)
          if (a == "{}") a = pdf;
        const test::CommandResult text = test::run_command(argv);
        if (text.exit_code != 0 || text.out.empty()) {
          failures[i] = "no text from " + argv[0] + " over " + pdf + ": " + text.err;
          continue;
        }
        // A viewer copies a page break as a blank line.
        QString copied = QString::fromStdString(text.out).replace(QChar(0x0C), QStringLiteral("\n\n")).trimmed();
        const Paper& paper = *job.planned->paper;
        made[i] = {paper.name + "/" + job.planned->layout.key() + "/" + job.copier->name,
                   paper.name,
                   job.planned->layout.key(),
                   job.copier->name,
                   as_set(paper.tidy).join(QLatin1Char('\n')),
                   copied,
                   job.copier->refused};
      }
    };
    // Half the cores this process may run on (taskset narrows them), two at least, eight at most.
    cpu_set_t cores;
    const int count = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 2;
    const int threads = std::clamp(count / 2, 2, 8);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    std::cerr << "paper matrix: " << jobs.size() << " copies made" << std::endl;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (!failures[i].empty()) {
        error = failures[i];
        return;
      }
      copies.push_back(std::move(made[i]));
      // KESTRIN_PAPER_DIR keeps the copies for a look.
      if (const QByteArray keep = qgetenv("KESTRIN_PAPER_DIR"); !keep.isEmpty()) {
        std::string file = copies.back().name;
        std::replace(file.begin(), file.end(), '/', '.');
        std::ofstream(std::filesystem::path(keep.toStdString()) / (file + ".txt")) << copies.back().copied.toStdString();
      }
    }
  }

  test::TempDir dir_;
};

}  // namespace kestrin::intake

// The generation backend's workbook routes: the year list and yearly exam workbooks, the variant
// set list and variant set workbooks. The fixture workbooks are built once with the project's
// xlsx layer. Plain GETs: no authorization is asked for.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unistd.h>

#include "platform/xlsx/workbook.hpp"
#include "standin.hpp"

namespace standin {
namespace {

using kestrin::xlsx::Cell;
using kestrin::xlsx::Row;

// A null pointer gives an untyped blank cell, so text_row({nullptr}) is a row holding one blank
// cell, not a row without cells.
Row text_row(std::initializer_list<const char*> cells) {
  Row r;
  for (const char* c : cells) r.push_back(c ? Cell::make_text(c) : Cell{});
  return r;
}

// One exam question row A-O: id, passage, question, answer, explanation, translation, words, rate
// (a fraction), the five choice shares, the exam type and a further column (the points, a number).
Row exam_row(const std::string& id, const std::string& passage, const std::string& type, double rate) {
  // An empty passage leaves the second cell blank, while the question and translation cells still
  // get their surrounding text.
  Row r{Cell::make_text(id),
        passage.empty() ? Cell{} : Cell::make_text(passage),
        Cell::make_text("다음 글의 " + type + "으로 가장 적절한 것은?\n" + passage +
                        "\n① one ② two ③ three ④ four ⑤ five"),
        Cell::make_text("③"),
        Cell::make_text(type + " 해설: 글의 흐름을 따라가면 답이 보인다."),
        Cell::make_text("해석: " + passage),
        Cell::make_text("word 단어\nphrase 구"),
        Cell::make_number(rate),
        Cell::make_text("5%"),
        Cell::make_text("10%"),
        Cell::make_text("70%"),
        Cell::make_text("10%"),
        Cell::make_text("5%"),
        Cell::make_text(type),
        Cell::make_number(type == "빈칸추론" ? 3 : 2)};
  return r;
}

// The workbook goes through a temporary file: it is saved, read back as bytes and the file
// removed. The process id and the counter in the name keep parallel servers and successive calls
// from overwriting each other's file. A failed save returns an empty string.
std::string bytes_of(kestrin::xlsx::Workbook& wb) {
  static std::atomic<unsigned> n{0};
  const auto path = std::filesystem::temp_directory_path() /
                    ("standin-fixture-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".xlsx");
  if (!wb.save_as(path)) return {};
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The error_code overload keeps a failed removal from throwing; the bytes are already read by
  // then.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return bytes;
}

// Builds 45 regular rows (three months, three grades, questions 18 to 22) and then four odd ones
// that a reader of the sheet has to cope with. With yy "24" the first id is 24-03-고1-18.
std::string yearly_workbook(const std::string& yy) {
  kestrin::xlsx::Workbook wb;
  (void)wb.create("대기열");
  std::vector<Row> rows;
  const char* types[] = {"목적", "심경", "빈칸추론", "주제", "제목"};
  for (const char* month : {"03", "06", "11"}) {
    for (const char* grade : {"고1", "고2", "고3"}) {
      for (int q = 18; q <= 22; ++q) {
        const std::string id = yy + "-" + month + "-" + grade + "-" + std::to_string(q);
        // Type and rate follow from the question number alone: q = 20 gives index 2, so 빈칸추론 with
        // rate 0.6, and exam_row then sets the points to 3 instead of 2.
        rows.push_back(exam_row(id, "Passage " + id + ": The students planned a trip to the museum.",
                                types[(q - 18) % 5], 0.5 + 0.05 * (q - 18)));
      }
    }
  }
  rows.push_back(exam_row(yy + "-03-고1-18", "A second row with the same id.", "목적", 0.9));  // duplicate id
  rows.push_back(exam_row(yy + "-3-고1-23", "A one-digit month never counts.", "주제", 0.4));
  rows.push_back(exam_row(yy + "-03-고1-24", "", "제목", 0.33));  // empty passage
  // The "x" is only a placeholder: the next line overwrites that cell with a number, so the row's
  // id has a numeric cell type. The number is the same whatever yy is.
  Row number_id = exam_row("x", "A row whose id cell is a number.", "주제", 0.5);
  number_id[0] = Cell::make_number(240301);
  rows.push_back(number_id);
  (void)wb.write_rows("대기열", rows);
  return bytes_of(wb);
}

// A valid workbook whose single sheet is not named 대기열, served as the 2022 file, for readers that
// look that sheet up by name.
std::string workbook_without_queue() {
  kestrin::xlsx::Workbook wb;
  (void)wb.create("Sheet1");
  (void)wb.write_rows("Sheet1", {text_row({"22-03-고1-18", "no queue sheet here"})});
  return bytes_of(wb);
}

// The queue sheet lists 18, 19 and 20, but the question sheet has rows for 18 and 20 only, with a
// blank row between them. A reader therefore meets both a passage without a question and a gap it
// must not take for the end of the data.
std::string variant_set_workbook() {
  kestrin::xlsx::Workbook wb;
  (void)wb.create("대기열");
  (void)wb.write_rows("대기열", {text_row({"23-3-g1-18", "Variant passage eighteen."}),
                                 text_row({"23-3-g1-19", "Variant passage nineteen."}),
                                 text_row({"23-3-g1-20", "Variant passage twenty."})});
  (void)wb.add_sheet("빈칸추론_Normal");
  (void)wb.write_rows(
      "빈칸추론_Normal",
      {text_row({"지문번호", "지문", "문제", "정답", "해설"}),
       text_row({"23-3-g1-18", "Variant passage eighteen.", "빈칸 문제", "②", "해설"}), text_row({nullptr}),
       text_row({"23-3-g1-20", "Variant passage twenty.", "빈칸 문제 2", "④", "해설 2"})});
  return bytes_of(wb);
}

// Both maps are keyed by the full file name, extension included, exactly as serve_file captures it
// from the URL.
struct Fixtures {
  std::map<std::string, std::string> yearly, sets;
};

// The workbooks are built on the first request for a file, not at start. call_once makes
// concurrent first requests wait for the one build, and since the maps are not changed afterwards,
// handlers read them without a lock.
const Fixtures& fixtures() {
  static std::once_flag once;
  static Fixtures f;
  std::call_once(once, [] {
    f.yearly["2024.xlsx"] = yearly_workbook("24");
    f.yearly["2023.xlsx"] = yearly_workbook("23");
    f.yearly["2022.xlsx"] = workbook_without_queue();
    f.sets["23-3-g1.xlsx"] = variant_set_workbook();
  });
  return f;
}

// The last two entries are not plain years and have no workbook behind them; they exercise how a
// client treats odd list entries.
json default_years() { return {{"years", {"2024", "2023", "2022", "../../etc", "20/4"}}}; }

// The entries vary on purpose: the month appears as "3" and as "3월", and one year contains a path
// step. The one variant set workbook that exists is 23-3-g1.xlsx.
json default_sets() {
  return {{"files",
           {{{"grade", "1학년"}, {"year", "2023"}, {"month", "3"}},
            {{"grade", "1학년"}, {"year", "2023"}, {"month", "3월"}},
            {{"grade", "2학년"}, {"year", "../2023"}, {"month", "6"}},
            {{"grade", "4학년"}, {"year", "2023"}, {"month", "9"}}}}};
}

// The captured name is used just as a map key and never as a path on disk, so "../2024.xlsx"
// simply isn't found and gets 404.
void serve_file(const std::map<std::string, std::string>& files, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
  auto it = files.find(name);
  if (it == files.end()) {
    res.status = 404;
    res.set_content(R"({"detail":"not found"})", "application/json");
    return;
  }
  res.set_content(it->second, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

// The two list routes read their config value on each request, so a change through
// /__standin/config shows in the next answer. The configured value replaces the whole default list
// and is not merged with it.
void register_intake(httplib::Server& server, StandIn& s) {
  server.Get("/list_excel_files", scripted(s, [&s](const httplib::Request&, httplib::Response& res) {
               res.set_content(s.config_value("list_excel_files", default_years()).dump(-1, ' ', true),
                               "application/json");
             }));
  server.Get("/list_excel_files_kestrin", scripted(s, [&s](const httplib::Request&, httplib::Response& res) {
               res.set_content(s.config_value("list_excel_files_kestrin", default_sets()).dump(-1, ' ', true),
                               "application/json");
             }));
  // (.+) also matches slashes, so a name such as "20/4.xlsx" reaches serve_file and gets its JSON
  // 404 instead of falling outside the route.
  server.Get(R"(/get_excel_file/(.+))", scripted(s, [](const httplib::Request& req, httplib::Response& res) {
               serve_file(fixtures().yearly, req, res);
             }));
  server.Get(R"(/get_excel_file_kestrin/(.+))", scripted(s, [](const httplib::Request& req, httplib::Response& res) {
               serve_file(fixtures().sets, req, res);
             }));
}

const bool registered_intake = add_route_group("intake", &register_intake);

}  // namespace
}  // namespace standin

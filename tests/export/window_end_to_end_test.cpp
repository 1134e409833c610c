// The export as a teacher does it, through the real windows and the real converter: the export
// window with three type sheets, a mock test and a past-exam set in an order of their own; then
// the cover window with the second template, a font and size for one role and the three texts.
// The documents are read by python-docx and rendered by LibreOffice; with KESTRIN_EXPORT_PNG_DIR
// set, the windows and the pages are saved there as PNG files.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>

#include "converter_fixture.hpp"
#include "platform/walk_steps.hpp"
#include "platform/atomic_file.hpp"
#include "export/ui/cover_window.hpp"
#include "export/ui/export_session.hpp"
#include "export/ui/export_window.hpp"
#include "export_window_open.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "event_loop.hpp"

namespace kestrin::word_export {
namespace {

using nlohmann::ordered_json;

ordered_json row(const std::string& a, const std::string& c, const std::string& d, const std::string& e = "해설",
                 const std::string& b = "The passage.") {
  return ordered_json::array({a, b, c, d, e});
}

ordered_json teacher_workbook() {
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({"101", "The passage."})});
  s["빈칸추론_Normal"] = ordered_json::array({row(
      "101", "Life is [a journey] indeed.\nWhich of the following best fills the blank?\n① a trip\n② a rest", "①")});
  s["주제_Normal"] = ordered_json::array({row("101", "What is the most suitable topic?\n① cats\n② dogs", "①")});
  s["제목_Normal"] = ordered_json::array({row("101", "What is the most suitable title?\n① A\n② B", "②")});
  s["실전모의고사 1회"] =
      ordered_json::array({row("101 // 주제_Normal", "What is the most suitable topic?\n① cats", "①")});
  s["기출문제세트1"] = ordered_json::array(
      {row("2301 // 목적_Normal", "다음 글의 목적으로 가장 적절한 것은?\nDear Sir,\n① a ② b", "①")});
  return s;
}

class WindowEndToEnd : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    session = ExportSession::of(*frame);
    ASSERT_NE(session, nullptr);
    if (const char* d = std::getenv("KESTRIN_EXPORT_PNG_DIR")) png_dir = d;
    const auto path = home / "book.xlsx";
    test::make_workbook(path, teacher_workbook());
    frame->load_file(QString::fromStdString(path.string()));
    app_state().is_logged_in = true;
    test::open_export_window(*frame);
    window = session->export_popup();
    ASSERT_NE(window, nullptr);
  }
  void shot(QWidget* w, const std::string& name) {
    if (png_dir.empty()) return;
    w->resize(w->size());
    w->grab().save(QString::fromStdString((png_dir / name).string()));
  }
  ExportSession* session = nullptr;
  ExportQuestionsWindow* window = nullptr;
  std::filesystem::path png_dir;
};

TEST_F(WindowEndToEnd, SectionsFollowTheTeachersOrder) {
  // Past-exam set first, then 제목, the mock test, 빈칸추론, 주제.
  EXPECT_EQ(window->drawn_rows(),
            (std::vector<std::string>{"빈칸추론", "주제", "제목", "실전모의고사 1회", "기출문제세트1"}));
  for (std::size_t i : {4, 3, 2, 1}) window->move_row(i, -1);
  for (auto [at, dir] : {std::pair<std::size_t, int>{3, -1}, {2, -1}, {4, -1}, {3, -1}}) window->move_row(at, dir);
  ASSERT_EQ(window->drawn_rows(),
            (std::vector<std::string>{"기출문제세트1", "제목", "실전모의고사 1회", "빈칸추론", "주제"}));
  window->button("전체선택")->click();
  shot(window, "export-window.png");
  const auto out = home / "시험지.docx";
  FileDialog::set_next_file_name(QString::fromStdString(out.string()));
  window->submit();
  ASSERT_TRUE(std::filesystem::exists(out)) << ::testing::PrintToString(boxes.size());
  QCoreApplication::processEvents();
  EXPECT_EQ(session->export_popup(), nullptr) << "a finished export closes the window";

  const auto body = test::python_docx_body(out);
  const auto titles = test::paragraphs_in_style(body, "Heading 1");
  ASSERT_GE(titles.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 5),
            (std::vector<std::string>{"1. 기출문제세트1", "2. 제목_Normal", "3. 실전모의고사 1회", "4. 빈칸추론_Normal",
                                      "5. 주제_Normal"}));
  const test::PdfView pdf = test::render_pdf(out, png_dir);
  EXPECT_TRUE(test::in_order(pdf.text, {"1. 기출문제세트1", "2. 제목_Normal", "3. 실전모의고사 1회",
                                        "4. 빈칸추론_Normal", "5. 주제_Normal", "정답 및 해설"}));
  auto txt = test::run_command({"pdftotext", "-layout", (out.parent_path() / "pdf" / "시험지.pdf").string(), "-"});
  EXPECT_TRUE(test::in_order(txt.out, {"1. 기출문제세트1", "2. 제목_Normal", "3. 실전모의고사 1회"})) << txt.err;
}

TEST_F(WindowEndToEnd, TheChosenCoverLeadsTheDocumentInTheChosenStyle) {
  window->tick_box("주제_Normal")->click();
  window->tick_box("빈칸추론_Normal")->click();
  window->button("편집 옵션")->click();
  ThumbnailPopupWindow* cover = session->edit_popup();
  ASSERT_NE(cover, nullptr);
  ASSERT_TRUE(wait_until([&] { return cover->thumbnails_ready(); }, 120000));
  ASSERT_GE(cover->thumbnails().size(), 2u);
  cover->thumbnails()[1].first->click();
  EXPECT_EQ(cover->chosen_thumbnail(), cover->thumbnails()[1].first);
  const int myeongjo = cover->font_chooser(0)->findText("NanumMyeongjo");
  ASSERT_GE(myeongjo, 0) << "an installed family is offered";
  cover->font_chooser(0)->setCurrentIndex(myeongjo);
  cover->size_entry(0)->setText("16");
  cover->cover_text(0)->setText("2025 한빛고 2학년 1학기");
  cover->cover_text(1)->setText("기말고사 내신대비");
  cover->cover_text(2)->setText("3주차 숙제");
  shot(cover, "cover-window.png");
  cover->submit_edit();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->apply_box()->isChecked());

  const auto out = home / "표지포함.docx";
  FileDialog::set_next_file_name(QString::fromStdString(out.string()));
  window->submit();
  ASSERT_TRUE(std::filesystem::exists(out));
  const auto body = test::python_docx_body(out);
  const std::string dump = body.dump();
  EXPECT_NE(dump.find("2025 한빛고 2학년 1학기"), std::string::npos);
  auto style = test::run_python(
      "import sys, docx\nh = docx.Document(sys.argv[1]).styles['Heading 1']\n"
      "print(h.font.name, h.font.size.pt)\n",
      {out.string()});
  EXPECT_EQ(style.out, "NanumMyeongjo 16.0\n") << style.err;

  const test::PdfView pdf = test::render_pdf(out, png_dir);
  ASSERT_GE(pdf.pages, 2);
  const auto pdf_file = (out.parent_path() / "pdf" / "표지포함.pdf").string();
  auto page1 = test::run_command({"pdftotext", "-f", "1", "-l", "1", pdf_file, "-"});
  auto page2 = test::run_command({"pdftotext", "-f", "2", "-l", "2", pdf_file, "-"});
  EXPECT_TRUE(test::in_order(page1.out, {"2025 한빛고 2학년 1학기", "기말고사 내신대비", "3주차 숙제"})) << page1.out;
  std::string first_line = page2.out.substr(0, page2.out.find('\n'));
  EXPECT_EQ(first_line.rfind("1. ", 0), 0u) << page2.out.substr(0, 200);
}

TEST_F(WindowEndToEnd, ALineBreakInTheSchoolTextAndCoversOfEveryFormOpenInEveryReaderAndABrokenOneIsLeftOut) {
  // Each of the first three said "편집본 추출 완료" over a file no reader opened (a vertical tab
  // written as &#11;; UTF-8 under the template's UTF-16 declaration) or whose body had lost the
  // export's styles (WordprocessingML as the default namespace); the last was merged into a file
  // no reader opened (w:rsidR twice on one paragraph).
  auto export_once = [&](const std::string& name, const std::filesystem::path& cover) {
    if (!session->export_popup()) test::open_export_window(*frame);
    window = session->export_popup();
    EXPECT_NE(window, nullptr);
    for (const char* type : {"빈칸추론_Normal", "주제_Normal"})
      if (!window->tick_box(type)->isChecked()) window->tick_box(type)->click();
    if (!cover.empty()) session->style_record().book_cover_path = cover.string();
    session->applyoption_var = cover.empty() ? "0" : "1";
    const auto out = home / (name + ".docx");
    FileDialog::set_next_file_name(QString::fromStdString(out.string()));
    window->submit();
    EXPECT_TRUE(std::filesystem::exists(out)) << name;
    return out;
  };
  const auto plain = export_once("plain", {});
  // The vertical tab typed into 학교학년 of the cover window (pasted text from Word holds one).
  test::open_export_window(*frame);
  window = session->export_popup();
  ASSERT_NE(window, nullptr);
  window->button("편집 옵션")->click();
  ThumbnailPopupWindow* cover = session->edit_popup();
  ASSERT_NE(cover, nullptr);
  ASSERT_TRUE(wait_until([&] { return cover->thumbnails_ready(); }, 120000));
  cover->cover_text(0)->setText(QString::fromUtf8("2025 한국학교\v2학년 1학기"));
  shot(cover, "cover-window-line-break.png");
  cover->submit_edit();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->apply_box()->isChecked());
  const auto bookcover = test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx";
  test::LogCapture log;
  const std::vector<std::filesystem::path> files = {
      export_once("line-break", bookcover), export_once("utf-16", test::cover_variant(home, "encoding:utf-16")),
      export_once("default-ns", test::cover_variant(home, "default-ns")),
      export_once("twice-attr", test::cover_variant(home, "twice-attr"))};
  EXPECT_TRUE(log.has(LogLevel::Error, "Failed to merge documents: 표지를 열 수 없습니다: " +
                                           (home / "twice-attr.docx").string() +
                                           ": Word 문서가 아닙니다: word/document.xml: 속성 w:rsidR이(가) 요소 w:p에 두 번 "
                                           "있습니다"));
  if (const char* d = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->show_frame(MainApp::Frame::Main);
    QCoreApplication::processEvents();
    root->grab().save(QString::fromStdString((std::filesystem::path(d) / "log-box-refused-cover.png").string()));
  }

  std::vector<std::filesystem::path> all = files;
  all.insert(all.begin(), plain);
  const auto reads = test::python_docx_reads(all);
  const auto texts = test::libreoffice_texts(all, home / "txt");
  ASSERT_TRUE(reads[0]["opens"]);
  const std::vector<std::string> body = reads[0]["paragraphs"];
  std::vector<std::string> body_texts;
  for (const auto& p : body)
    if (p.size() > p.find('|') + 1) body_texts.push_back(p.substr(p.find('|') + 1));
  for (std::size_t i = 1; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].filename().string());
    ASSERT_TRUE(reads[i]["opens"]) << reads[i].value("error", "");
    const std::vector<std::string> ps = reads[i]["paragraphs"];
    ASSERT_GE(ps.size(), body.size());
    EXPECT_TRUE(std::equal(body.begin(), body.end(), ps.end() - static_cast<std::ptrdiff_t>(body.size())))
        << "every question in order, in the export's styles";
    const bool covered = i < all.size() - 1;
    EXPECT_EQ(std::find(ps.begin(), ps.end(), "School|2025 한국학교\n2학년 1학기") != ps.end(), covered)
        << "the school text on two lines, under its cover";
    EXPECT_EQ(ps.size() > body.size(), covered) << "the refused template left out";
    EXPECT_TRUE(test::in_order(texts[i], body_texts)) << "LibreOffice: " << texts[i].substr(0, 200);
  }
  if (!png_dir.empty()) (void)test::render_pdf(files[0], png_dir);
}

TEST_F(WindowEndToEnd, ATemplateOfANameXmlForbidsIsRefusedInTheLogBoxNamingThePartAndTheExportGoesOn) {
  // It said "편집본 추출 완료" over a file python-docx and LibreOffice refused (<w:x×y/> copied
  // into the export's document.xml).
  const auto cover = home / "names.docx";
  test::template_of_shape("name:times", cover);
  window->tick_box("주제_Normal")->click();
  session->style_record().book_cover_path = cover.string();
  session->applyoption_var = "1";
  const auto out = home / "names-export.docx";
  FileDialog::set_next_file_name(QString::fromStdString(out.string()));
  window->submit();
  ASSERT_TRUE(std::filesystem::exists(out));
  QPlainTextEdit* box = frame->monitoring_window();
  const std::string said = "word/document.xml: 요소나 속성의 이름이 없거나 이름에 쓸 수 없는 문자가 있습니다";
  ASSERT_TRUE(wait_until([&] { return box->toPlainText().toStdString().find(said) != std::string::npos; }, 60000))
      << box->toPlainText().toStdString();
  const std::string shown = box->toPlainText().toStdString();
  EXPECT_NE(shown.find(cover.string() + ": Word 문서가 아닙니다: " + said), std::string::npos) << shown;
  EXPECT_NE(shown.find("편집본 추출 완료"), std::string::npos) << "the export without its cover";
  if (const char* d = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->show_frame(MainApp::Frame::Main);
    QCoreApplication::processEvents();
    root->grab().save(QString::fromStdString((std::filesystem::path(d) / "log-box-refused-names.png").string()));
  }
  const auto reads = test::python_docx_reads({out});
  ASSERT_TRUE(reads[0]["opens"]) << reads[0].value("error", "");
  const std::vector<std::string> ps = reads[0]["paragraphs"];
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(ps.front(), "Heading 1|1. 주제_Normal") << "no cover in front";
}

// With KESTRIN_EXPORT_OUT_DIR set the document is written there, so a run killed from outside
// (under Xvfb, in the middle of the export) leaves its file to be looked at.
TEST_F(WindowEndToEnd, ALargeExportWithItsCoverReplacesTheFileWholeAndAFloodCoverIsLeftOutPromptly) {
  window->on_popup_close();
  QCoreApplication::processEvents();
  ordered_json s = ordered_json::object();
  s["대기열"] = ordered_json::array({ordered_json::array({"1", "p"})});
  ordered_json rows = ordered_json::array();
  std::string ids;
  for (int i = 1; i <= 600; ++i) {
    rows.push_back(row(std::to_string(i),
                       "Life is [a journey " + std::to_string(i) +
                           "] indeed.\nWhich of the following best fills the blank?\n① a trip\n② a rest",
                       "①"));
    ids += std::to_string(i) + "\n";
  }
  s["빈칸추론_Normal"] = rows;
  const auto path = home / "big.xlsx";
  test::make_workbook(path, s);
  frame->load_file(QString::fromStdString(path.string()));
  std::filesystem::path out_dir = home.path();
  if (const char* d = std::getenv("KESTRIN_EXPORT_OUT_DIR")) out_dir = d;
  const auto out = out_dir / "시험지.docx";
  ASSERT_TRUE(write_file_atomic(out, "the earlier export"));

  auto export_with_cover = [&](const std::filesystem::path& cover) {
    test::open_export_window(*frame);
    window = session->export_popup();
    EXPECT_NE(window, nullptr);
    if (!window->tick_box("빈칸추론_Normal")->isChecked()) window->tick_box("빈칸추론_Normal")->click();
    window->passage_box()->setPlainText(QString::fromStdString(ids));
    session->style_record().book_cover_path = cover.string();
    session->applyoption_var = "1";
    shot(window, "large-export-window.png");
    FileDialog::set_next_file_name(QString::fromStdString(out.string()));
    const std::uint64_t started = walk_steps();
    window->submit();
    return walk_steps() - started;
  };
  // Paragraphs by style, as python-docx reads the file ({} when it cannot).
  auto styles_of = [](const std::filesystem::path& file) {
    auto r = test::run_python(
        "import sys, json, collections, docx\n"
        "print(json.dumps(collections.Counter(p.style.name for p in docx.Document(sys.argv[1]).paragraphs)))\n",
        {file.string()});
    return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
  };
  test::LogCapture log;
  const std::uint64_t cover_steps = export_with_cover(test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx");
  auto styles = styles_of(out);
  EXPECT_EQ(styles.value("School", 0), 1) << "a whole document with its cover replaced the earlier one";
  EXPECT_EQ(styles.value("Heading_num", 0), 600);

  // Ten million empty paragraphs in a small cover: refused at once, the export has no cover.
  const auto flood = test::cover_variant(home, "flood");
  EXPECT_LT(std::filesystem::file_size(flood), 2u << 20);
  // The cover is refused before it is read: the export looks at no more of the files than the
  // one with the real cover did (the elements and attributes the file layers parsed and walked),
  // not at ten million paragraphs.
  const std::uint64_t flood_steps = export_with_cover(flood);
  std::printf("export with the real cover: %llu steps; with the flood cover: %llu\n",
              static_cast<unsigned long long>(cover_steps), static_cast<unsigned long long>(flood_steps));
  EXPECT_LE(flood_steps, cover_steps) << "the flood cover was read";
  styles = styles_of(out);
  EXPECT_EQ(styles.value("School", 0), 0) << "no cover";
  EXPECT_EQ(styles.value("Heading_num", 0), 600);
  EXPECT_TRUE(log.has(LogLevel::Error, "Failed to merge documents: 표지를 열 수 없습니다: " + flood.string()));
  EXPECT_EQ(session->export_popup(), nullptr) << "a finished export closes the window";
}

TEST_F(WindowEndToEnd, AnExportLogging100000LinesLeavesTheWindowAnsweringAndTheNewestLinesInTheLogBox) {
  // Every queue id in the passage box, five ticked types of 200 passages each: each of the
  // 20,000 ids on no type sheet logs its error line per type. The log box took the 100,000
  // lines one append each after the export, the window frozen for half a minute.
  window->on_popup_close();
  QCoreApplication::processEvents();
  const char* types[] = {"빈칸추론", "주제", "제목", "요지", "추론불가"};
  ordered_json s = ordered_json::object();
  ordered_json queue = ordered_json::array();
  for (int i = 1; i <= 20'200; ++i) queue.push_back(ordered_json::array({std::to_string(i), "p"}));
  s["대기열"] = queue;
  for (const char* type : types) {
    ordered_json rows = ordered_json::array();
    for (int i = 1; i <= 200; ++i)
      rows.push_back(row(std::to_string(i), "What is the most suitable answer?\n① cats\n② dogs", "①"));
    s[std::string(type) + "_Normal"] = rows;
  }
  const auto path = home / "flood.xlsx";
  test::make_workbook(path, s);
  frame->load_file(QString::fromStdString(path.string()));
  test::open_export_window(*frame);
  window = session->export_popup();
  ASSERT_NE(window, nullptr);
  for (const char* type : types)
    if (!window->tick_box(std::string(type) + "_Normal")->isChecked())
      window->tick_box(std::string(type) + "_Normal")->click();
  ASSERT_EQ(window->passage_box()->toPlainText().split('\n', Qt::SkipEmptyParts).size(), 20'200) << "every queue id";
  const auto out = home / "flood.docx";
  FileDialog::set_next_file_name(QString::fromStdString(out.string()));
  window->submit();
  ASSERT_TRUE(std::filesystem::exists(out));

  // From the export's return until the box shows its last line the window answers: its thread
  // handles other events between the box's appends.
  QPlainTextEdit* box = frame->monitoring_window();
  auto last_line = [&] { return box->document()->lastBlock().previous().text(); };
  const QString before = last_line();
  const auto watch =
      test::watch_until([&] { return last_line().startsWith("편집본 경로: "); }, [&] { return last_line() != before; });
  ASSERT_TRUE(last_line().startsWith("편집본 경로: ")) << last_line().toStdString();
  EXPECT_GE(watch.turns_midway, 3) << "the window did not answer while the box took the lines (its longest wait "
                                   << watch.longest_ms << " ms)";
  if (const char* d = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->show_frame(MainApp::Frame::Main);
    QCoreApplication::processEvents();
    root->grab().save(QString::fromStdString((std::filesystem::path(d) / "log-box-flood.png").string()));
  }

  // The newest lines, in the order logged: the last type's last missing id, then the completion.
  QTextDocument* doc = box->document();
  EXPECT_LE(doc->blockCount(), 20'001);
  const QTextBlock before_done = doc->findBlockByNumber(doc->blockCount() - 6);
  EXPECT_TRUE(before_done.text().startsWith("[에러★] '")) << before_done.text().toStdString();
  EXPECT_TRUE(before_done.text().endsWith("_Normal' 유형에 '20200' 지문이 없음. (추출할 유형과 지문번호를 다시 확인해보세요)"))
      << before_done.text().toStdString();
  QTextCursor c(before_done);
  c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red)) << "error lines stay red";
  EXPECT_EQ(doc->findBlockByNumber(doc->blockCount() - 4).text(), "편집본 추출 완료");
}

}  // namespace
}  // namespace kestrin::word_export

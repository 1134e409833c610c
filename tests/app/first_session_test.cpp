// A newcomer's first session, step by step as the README's "A first session" tells it, in the
// program as it is assembled, against the stand-in backend: sign in, the usage window, New File,
// a paper copied from a PDF pasted into the passage editor, filled, split and imported, Make
// Questions over several types and both levels, a mock test, a question opened in Edit Cell, and
// an export with a cover, its answer key and its grid. Every control is found by the text the
// README names it by, so a step the README tells that the program does not offer fails here. The
// handout is read back by python-docx and laid out by LibreOffice as a teacher would print it.
// With KESTRIN_SCREENSHOT_DIR set the windows are saved there; with KESTRIN_EXPORT_PNG_DIR the
// handout, its PDF and its pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <regex>
#include <sstream>

#include "../export/converter_fixture.hpp"
#include "../intake/paper_pdfs.hpp"
#include "app/frame_installers.hpp"
#include "export/ui/cover_window.hpp"
#include "export/ui/export_session.hpp"
#include "export/ui/export_window.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/makeq/make_questions_window.hpp"
#include "generation/ui/run_control.hpp"
#include "intake/ui/passage_editor.hpp"
#include "shell/ui/drag_table.hpp"
#include "shell/ui/login_window.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "workbook_fixture.hpp"

namespace kestrin::test {
namespace first_session {

// The visible widget of type W under `in` (a window, or every window when null) showing `text`.
template <typename W>
W* shown(const QString& text, QWidget* in = nullptr) {
  QList<W*> all;
  if (in) {
    all = in->findChildren<W*>();
  } else {
    for (QWidget* top : QApplication::topLevelWidgets()) all += top->findChildren<W*>();
  }
  for (W* w : all)
    if (w->isVisible() && w->text() == text) return w;
  return nullptr;
}

// The visible window of that title.
QWidget* window_titled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

// Whether a visible label under `in` starts with `text` (labels close with a colon).
bool labelled(QWidget* in, const QString& text) {
  for (QLabel* l : in->findChildren<QLabel*>())
    if (l->isVisible() && l->text().startsWith(text)) return true;
  return false;
}

// Shows the tab of that title; false when there is none.
bool show_tab(QTabWidget* tabs, const QString& title) {
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == title) {
      tabs->setCurrentIndex(i);
      QCoreApplication::processEvents();
      return true;
    }
  return false;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// Types the text into the box as a keyboard with an input method sends it, Korean too.
void type_text(QWidget* box, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(box, &press);
}

// Types the lines into the box over what it held, each closed by Return.
void type_lines(QWidget* box, const QStringList& lines) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  for (const QString& line : lines) {
    QTest::keyClicks(box, line);
    QTest::keyClick(box, Qt::Key_Return);
  }
}

// Marks that only the stored cells carry; a page that shows one shows it literally.
const std::regex& literal_mark() {
  static const std::regex r(
      R"(<u>|</u>|\[\[|\]\]|(①|②|③|④|⑤|ⓐ|ⓑ|ⓒ|ⓓ|ⓔ)\[|❮|❯|■|□|Original Words:|Answer:|Explanation:)");
  return r;
}

class FirstSession : public ShellFixture {
 protected:
  void SetUp() override {
    MainApp::frame_installers() = every_frame_installer();
    ShellFixture::SetUp();
    if (const char* d = std::getenv("KESTRIN_SCREENSHOT_DIR")) shots = d;
    if (const char* d = std::getenv("KESTRIN_EXPORT_PNG_DIR")) pages = d;
    root = std::make_unique<MainApp>();
    VersionCheck current;
    current.outcome = VersionOutcome::Current;
    root->handle_version_check(current);
    frame = root->main_frame();
    root->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    root.reset();
    ShellFixture::TearDown();
    MainApp::frame_installers().clear();
  }
  void shot(QWidget* w, const char* name) {
    if (shots.empty() || !w) return;
    QCoreApplication::processEvents();
    w->grab().save(QString::fromStdString((shots / name).string()));
  }
  // Waits for the run started by "출제 시작" to end with its completion line, and for the table.
  void wait_for_run(int runs_done) {
    RunController* run = RunController::of(*frame);
    ASSERT_NE(run, nullptr);
    auto ended = [&] {
      const QString log = frame->monitoring_window()->toPlainText();
      return log.count(QStringLiteral("★★★작업 완료★★★")) >= runs_done && !run->running() &&
             !frame->table_load_pending();
    };
    ASSERT_TRUE(wait_until(ended, 600000)) << frame->monitoring_window()->toPlainText().toStdString();
  }
  MakeQuestionsWindow* open_make_questions() {
    QPushButton* b = shown<QPushButton>(QStringLiteral("Make Questions"), frame);
    EXPECT_NE(b, nullptr);
    if (!b) return nullptr;
    click(b);
    MakeQuestions* host = MakeQuestions::of(*frame);
    EXPECT_TRUE(wait_until([&] { return host->popup() && !host->opening() && host->popup()->ready(); }));
    EXPECT_EQ(window_titled(QStringLiteral("문제 유형 선택")), host->popup());
    return host->popup();
  }

  std::unique_ptr<MainApp> root;
  MainFrame* frame = nullptr;
  std::filesystem::path shots, pages;
};

TEST_F(FirstSession, TheReadmesFirstSessionEndsInAHandoutATeacherWouldPrint) {
  const intake::PaperPdfs& pdfs = intake::PaperPdfs::get();
  ASSERT_TRUE(pdfs.error.empty()) << pdfs.error;
  const intake::SetPaper* paper = pdfs.find("full_lines_10.5pt");
  ASSERT_NE(paper, nullptr);

  // 1. Sign in; the usage window shows, and with "다시 보지 않기" it does not show again.
  LoginWindowApp* login = root->login_frame();
  ASSERT_NE(login, nullptr);
  login->id_entry()->setFocus();
  QTest::keyClicks(login->id_entry(), "teacher");
  QTest::keyClicks(login->password_entry(), "kestrin-demo");
  shot(root.get(), "first-session-1-login.png");
  click(shown<QPushButton>(QStringLiteral("login"), login));
  ASSERT_TRUE(wait_until([&] { return window_titled(QStringLiteral("알림")) != nullptr; }))
      << ::testing::PrintToString(boxes.size());
  QWidget* usage = window_titled(QStringLiteral("알림"));
  shot(usage, "first-session-2-usage.png");
  const QString usage_text = usage->findChild<QTextBrowser*>() ? usage->findChild<QTextBrowser*>()->toPlainText() : "";
  EXPECT_TRUE(usage_text.startsWith(QStringLiteral("[기본 사용법]"))) << usage_text.toStdString();
  for (const char* step : {"1단계 지문입력", "2단계 문제출제", "3단계 편집본추출"})
    EXPECT_TRUE(usage_text.contains(QString::fromUtf8(step))) << step;
  QCheckBox* dont_show = shown<QCheckBox>(QStringLiteral("다시 보지 않기"), usage);
  ASSERT_NE(dont_show, nullptr);
  click(dont_show);
  click(shown<QPushButton>(QStringLiteral("확인"), usage));
  ASSERT_TRUE(wait_until([&] { return window_titled(QStringLiteral("알림")) == nullptr; }));
  // The menu 도움말 opens it again.
  bool in_help = false;
  for (QMenu* menu : root->menuBar()->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("도움말"))
      for (QAction* a : menu->actions()) in_help = in_help || a->text() == QStringLiteral("기본 사용법 보기");
  EXPECT_TRUE(in_help);

  // New File in the left panel: a blank queue, and the usage window stays away.
  click(shown<QPushButton>(QStringLiteral("New File"), frame));
  QCoreApplication::processEvents();
  EXPECT_EQ(window_titled(QStringLiteral("알림")), nullptr) << "the usage window came back";
  ASSERT_NE(shown<QPushButton>(QStringLiteral("Open File"), frame), nullptr);
  ASSERT_NE(shown<QPushButton>(QStringLiteral("STOP"), frame), nullptr);

  // "Load from" offers its three loaders.
  click(shown<QPushButton>(QStringLiteral("Load from"), frame));
  for (const char* choice : {"지문만 불러오기", "기출문제(원본) 불러오기", "변형문제 불러오기"})
    EXPECT_TRUE(wait_until([&] { return shown<QAbstractButton>(QString::fromUtf8(choice)) != nullptr; }, 30000)) << choice;
  if (QAbstractButton* any = shown<QAbstractButton>(QStringLiteral("지문만 불러오기"))) any->window()->close();
  QCoreApplication::processEvents();

  // 2. Editor: the passage editor, the paper pasted into its 편집창, 정답 채우기, then the split.
  click(shown<QPushButton>(QStringLiteral("Editor"), frame));
  ASSERT_TRUE(wait_until([&] { return window_titled(QStringLiteral("지문 편집기")) != nullptr; }, 30000));
  auto* editor = qobject_cast<intake::PassageEditor*>(window_titled(QStringLiteral("지문 편집기")));
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(shown<QLabel>(QStringLiteral("편집창"), editor), nullptr);
  ASSERT_NE(shown<QLabel>(QStringLiteral("대기열 미리보기"), editor), nullptr);
  QApplication::setActiveWindow(editor);
  QApplication::clipboard()->setText(paper->copied);
  editor->edit_box()->setFocus();
  QTest::keyClick(editor->edit_box(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(editor->edit_box()->toPlainText(), paper->copied);
  ASSERT_TRUE(show_tab(editor->side_tabs(), QStringLiteral("고급 편집기")));
  QRadioButton* fill = shown<QRadioButton>(QStringLiteral("정답 채우기"), editor);
  ASSERT_NE(fill, nullptr);
  click(fill);
  click(shown<QPushButton>(QStringLiteral("편집 실행"), editor));
  QCoreApplication::processEvents();
  const QString filled = editor->edit_box()->toPlainText();
  EXPECT_FALSE(filled.contains(QStringLiteral("전국연합학력평가"))) << "the page headings stay";
  ASSERT_TRUE(show_tab(editor->side_tabs(), QStringLiteral("출제용 편집기")));
  // 자동 인식 is the default, with a line of fewer than 10 words a passage number unless it ends
  // in a ticked ".", "!" or "?": the paper's "… 것은?" title lines are not numbers.
  QRadioButton* automatic = shown<QRadioButton>(QStringLiteral("자동 인식"), editor);
  ASSERT_NE(automatic, nullptr);
  EXPECT_TRUE(automatic->isChecked());
  ASSERT_NE(shown<QRadioButton>(QStringLiteral("수동 인식"), editor), nullptr);
  ASSERT_NE(shown<QLabel>(QStringLiteral("단어 미만임"), editor), nullptr);
  EXPECT_EQ(editor->word_limit_entry()->text(), QStringLiteral("10"));
  QCheckBox* question_mark = shown<QCheckBox>(QStringLiteral("?로 끝나지 않음"), editor);
  ASSERT_NE(question_mark, nullptr);
  EXPECT_TRUE(question_mark->isChecked());
  click(shown<QPushButton>(QStringLiteral("분류 실행"), editor));
  QCoreApplication::processEvents();
  shot(editor, "first-session-3-passage-editor.png");
  const intake::PreviewRows rows = editor->preview().rows();
  // Items 18 to 40 and the two sets: one row each, its id the item's number.
  ASSERT_EQ(rows.size(), 25u);
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.id.trimmed().toStdString());
  EXPECT_EQ(ids.front(), "18");
  EXPECT_EQ(ids[22], "40");
  for (const auto& r : rows) EXPECT_FALSE(r.passage.contains(QStringLiteral("것은?"))) << r.id.toStdString();

  // 저장 saves the new workbook first (its name asked), puts the rows into "대기열" and closes.
  const auto book = home / "첫 수업.xlsx";
  FileDialog::set_next_file_name(QString::fromStdString(book.string()));
  click(shown<QPushButton>(QStringLiteral("저장"), editor));
  ASSERT_TRUE(wait_until([&] { return window_titled(QStringLiteral("지문 편집기")) == nullptr; }, 30000));
  ASSERT_TRUE(std::filesystem::exists(book));
  {
    const auto queue = read_workbook(book)["cells"]["대기열"];
    ASSERT_EQ(queue.size(), 25u);
    EXPECT_EQ(queue[0][0], "18");
  }

  // 3. Make Questions: several types, Normal and Hard, over three passages.
  const std::vector<std::string> keys = {"빈칸추론_Normal", "빈칸추론_Hard", "어법2단계_Normal", "어법2단계_Hard",
                                         "삽입_Normal",     "함축의미_Normal", "주제_Normal",    "순서_Normal"};
  MakeQuestionsWindow* makeq = open_make_questions();
  ASSERT_NE(makeq, nullptr);
  ASSERT_TRUE(show_tab(makeq->tabs(), QStringLiteral("문제출제")));
  type_lines(makeq->passage_box(SelectionTab::Questions), {"20", "22", "24"});
  for (const std::string& key : keys) {
    QCheckBox* tick = makeq->tick_box(SelectionTab::Questions, key);
    ASSERT_NE(tick, nullptr) << key;
    EXPECT_EQ(tick->text().toStdString(), key.substr(key.rfind('_') + 1));
    if (!tick->isChecked()) click(tick);
  }
  shot(makeq, "first-session-4-make-questions.png");
  click(shown<QPushButton>(QStringLiteral("출제 시작"), makeq));
  wait_for_run(1);
  // The table keeps showing "대기열"; the new sheets are in the drop-down of the left panel.
  EXPECT_EQ(frame->loaded_sheet(), QStringLiteral("대기열"));
  QComboBox* sheets = frame->sheet_selector();
  for (const std::string& key : keys) EXPECT_GE(sheets->findText(QString::fromStdString(key)), 0) << key;

  // The mock test: five passages, one item each of five types.
  makeq = open_make_questions();
  ASSERT_NE(makeq, nullptr);
  ASSERT_TRUE(show_tab(makeq->tabs(), QStringLiteral("실전모의")));
  type_lines(makeq->passage_box(SelectionTab::MockTest), {"21", "23", "25", "26", "27"});
  makeq->total_entry()->setFocus();
  makeq->total_entry()->selectAll();
  QTest::keyClicks(makeq->total_entry(), "5");
  const std::vector<std::string> mock_types = {"함축의미", "빈칸추론", "삽입", "요지", "어법2단계"};
  for (const std::string& type : mock_types) {
    QLineEdit* count = makeq->count_entry(type);
    ASSERT_NE(count, nullptr) << type;
    count->setFocus();
    count->selectAll();
    QTest::keyClicks(count, "1");
  }
  EXPECT_EQ(makeq->sum_field()->text(), QStringLiteral("5"));
  EXPECT_TRUE(labelled(makeq, QStringLiteral("출제할 총 문제 수")));
  EXPECT_TRUE(labelled(makeq, QStringLiteral("선택한 문제 수 합계")));
  EXPECT_EQ(makeq->submit_button(SelectionTab::MockTest)->text(), QStringLiteral("출제 시작"));
  shot(makeq, "first-session-5-mock-test.png");
  click(makeq->submit_button(SelectionTab::MockTest));
  wait_for_run(2);
  ASSERT_GE(sheets->findText(QStringLiteral("실전모의고사 1회")), 0);

  // A question sheet chosen in the drop-down; a double-click on its row opens "Edit Cell".
  const int blank = sheets->findText(QStringLiteral("빈칸추론_Normal"));
  sheets->setCurrentIndex(blank);
  emit sheets->activated(blank);
  ASSERT_TRUE(wait_until([&] { return frame->loaded_sheet() == QStringLiteral("빈칸추론_Normal"); }));
  {
    MultiDragDropTreeview* tree = frame->treeview();
    const QPoint at = tree->visualRect(tree->model()->index(0, 0)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(wait_until([&] { return window_titled(QStringLiteral("Edit Cell")) != nullptr; }, 30000));
    QWidget* cell = window_titled(QStringLiteral("Edit Cell"));
    shot(cell, "first-session-6-edit-cell.png");
    cell->close();
    QCoreApplication::processEvents();
  }
  shot(root.get(), "first-session-7-main.png");

  // 4. Export Questions: every sheet, a cover with its three texts, the key and the grid.
  click(shown<QPushButton>(QStringLiteral("Export Questions"), frame));
  word_export::ExportSession* session = word_export::ExportSession::of(*frame);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(wait_until([&] { return session->export_popup() != nullptr; }, 60000));
  word_export::ExportQuestionsWindow* exporter = session->export_popup();
  ASSERT_EQ(window_titled(QStringLiteral("추출 유형 선택")), exporter);
  // The box under "추출할 지문번호 입력" fills with every queue id; the teacher keeps the ones used.
  ASSERT_TRUE(wait_until([&] { return !exporter->fetching(); }));
  EXPECT_TRUE(labelled(exporter, QStringLiteral("추출할 지문번호 입력")));
  type_lines(exporter->passage_box(), {"20", "22", "24"});
  for (const std::string& key : keys) ASSERT_NE(exporter->tick_box(key), nullptr) << key;
  for (const std::string& key : keys)
    if (!exporter->tick_box(key)->isChecked()) click(exporter->tick_box(key));
  if (!exporter->tick_box("실전모의고사 1회")->isChecked()) click(exporter->tick_box("실전모의고사 1회"));
  click(shown<QPushButton>(QStringLiteral("편집 옵션"), exporter));
  word_export::ThumbnailPopupWindow* cover = session->edit_popup();
  ASSERT_NE(cover, nullptr);
  ASSERT_TRUE(wait_until([&] { return cover->thumbnails_ready(); }));
  EXPECT_EQ(window_titled(QStringLiteral("Select a Document")), cover);
  ASSERT_FALSE(cover->thumbnails().empty());
  click(cover->thumbnails()[0].first);
  const char* cover_texts[] = {"2027 한빛고 3학년 1학기", "9월 모의고사 변형", "첫 수업 자료"};
  for (int i = 0; i < 3; ++i) {
    cover->cover_text(i)->setFocus();
    cover->cover_text(i)->selectAll();
    type_text(cover->cover_text(i), QString::fromUtf8(cover_texts[i]));
  }
  shot(cover, "first-session-8-cover.png");
  click(shown<QPushButton>(QStringLiteral("선택"), cover));
  QCoreApplication::processEvents();
  ASSERT_TRUE(shown<QCheckBox>(QStringLiteral("옵션 적용"), exporter)->isChecked());
  shot(exporter, "first-session-9-export.png");
  const auto out = home / "첫 수업.docx";
  FileDialog::set_next_file_name(QString::fromStdString(out.string()));
  click(shown<QPushButton>(QStringLiteral("편집본 추출"), exporter));
  ASSERT_TRUE(wait_until([&] { return frame->monitoring_window()->toPlainText().contains(QStringLiteral("편집본 추출 완료")); }));
  ASSERT_TRUE(std::filesystem::exists(out));
  for (const auto& b : boxes) EXPECT_NE(b.kind, BoxKind::Error) << b.title.toStdString() << ": " << b.text.toStdString();
  EXPECT_FALSE(frame->monitoring_window()->toPlainText().contains(QStringLiteral("[에러★]")))
      << frame->monitoring_window()->toPlainText().toStdString();

  // The handout as python-docx reads it: the cover texts, a section per sheet, the key and the
  // grid; no box is empty, no mark stands literally.
  const nlohmann::json body = python_docx_body(out);
  std::vector<std::string> texts;
  int empty_boxes = 0;
  for (const auto& b : body["body"]) {
    if (b.contains("p")) {
      texts.push_back(b["p"]["text"]);
    } else {
      const auto& table = b["table"];
      if (table.size() == 1 && table[0].size() == 1 &&
          table[0][0].get<std::string>().find_first_not_of(" \t\n") == std::string::npos)
        ++empty_boxes;
      for (const auto& row : table)
        for (const auto& cell : row) texts.push_back(cell);
    }
  }
  EXPECT_EQ(empty_boxes, 0);
  std::string all;
  for (const auto& t : texts) all += t + "\n";
  EXPECT_TRUE(in_order(all, {cover_texts[0], cover_texts[1], cover_texts[2]}));
  std::smatch m;
  const std::string problems = all.substr(0, all.find("정답 및 해설"));
  EXPECT_FALSE(std::regex_search(problems, m, literal_mark())) << "literal '" << m.str() << "'";
  // An insertion item's five places are five: words stand between any two.
  static const std::regex places_together(R"(\( (①|②|③|④|⑤) \)\s*\( (①|②|③|④|⑤) \))");
  EXPECT_FALSE(std::regex_search(problems, m, places_together)) << "'" << m.str() << "'";
  const std::vector<std::string> headings = paragraphs_in_style(body, "Heading 1");
  for (const std::string& key : keys)
    EXPECT_TRUE(std::any_of(headings.begin(), headings.end(), [&](const std::string& h) { return h.ends_with(". " + key); }))
        << key;
  EXPECT_TRUE(std::any_of(headings.begin(), headings.end(),
                          [](const std::string& h) { return h.ends_with(". 실전모의고사 1회"); }));
  EXPECT_NE(std::find(headings.begin(), headings.end(), "정답 및 해설"), headings.end());
  EXPECT_NE(std::find(headings.begin(), headings.end(), "빠른 정답 찾기"), headings.end());

  // LibreOffice lays it out: Korean embedded and shown, the mock test numbered, no literal mark.
  const PdfView pdf = render_pdf(out, pages);
  ASSERT_GT(pdf.pages, 3);
  EXPECT_TRUE(in_order(pdf.text, {cover_texts[0], "빈칸추론_Normal", "정답 및 해설", "빠른 정답 찾기"}));
  const std::string pdf_problems = pdf.text.substr(0, pdf.text.find("정답 및 해설"));
  EXPECT_FALSE(std::regex_search(pdf_problems, m, literal_mark())) << "literal '" << m.str() << "' in the PDF";
  EXPECT_TRUE(std::any_of(pdf.fonts.begin(), pdf.fonts.end(),
                          [](const std::string& f) { return f.find("Nanum") != std::string::npos; }))
      << ::testing::PrintToString(pdf.fonts);
  const auto pdf_file = out.parent_path() / "pdf" / "첫 수업.pdf";
  const CommandResult layout = run_command({"pdftotext", "-layout", pdf_file.string(), "-"});
  EXPECT_TRUE(in_order(layout.out, {"1.", "2.", "3.", "4.", "5."}));
  // No insertion place is cut at a line's end: no printed line ends in "(" or "( ③", none starts
  // with ")" or "③ )".
  static const std::regex cut_end(R"(\(\s*(①|②|③|④|⑤)?$)"), cut_start(R"(^\s*(①|②|③|④|⑤)?\s*\))");
  std::istringstream lines(layout.out);
  for (std::string line; std::getline(lines, line);) {
    for (std::size_t at; (at = line.find("\u00A0")) != std::string::npos;) line.replace(at, 2, " ");
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    EXPECT_FALSE(std::regex_search(line, cut_end) || std::regex_search(line, cut_start)) << "a place cut: " << line;
  }
  if (!pages.empty()) {
    std::filesystem::copy_file(out, pages / "first-session.docx", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(pdf_file, pages / "first-session.pdf", std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace first_session
}  // namespace kestrin::test

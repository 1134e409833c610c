// Covers of the shapes teachers' files come in, chosen in the real export window: a macro
// template saved under a .docx name gives an export python-docx opens (it refused one after
// "편집본 추출 완료"); a cover with a part other parsers read otherwise is refused in the log box,
// naming the cover, the part and what to do, and the export goes on without it. With
// KESTRIN_SCREENSHOT_DIR set, the main window with the log box is saved there as a PNG file.
#include <QPlainTextEdit>

#include "converter_fixture.hpp"
#include "cover_shapes.hpp"
#include "export/ui/export_session.hpp"
#include "export/ui/export_window.hpp"
#include "export_window_open.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "event_loop.hpp"

namespace kestrin::word_export {
namespace {

class WindowCoverShapes : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    session = ExportSession::of(*frame);
    ASSERT_NE(session, nullptr);
    nlohmann::ordered_json sheets = nlohmann::ordered_json::object();
    sheets["대기열"] = nlohmann::ordered_json::array({nlohmann::ordered_json::array({"101", "The passage."})});
    sheets["주제_Normal"] = nlohmann::ordered_json::array({nlohmann::ordered_json::array(
        {"101", "The passage.", "What is the most suitable topic?\n① cats\n② dogs", "①", "해설"})});
    const auto path = home / "book.xlsx";
    test::make_workbook(path, sheets);
    frame->load_file(QString::fromStdString(path.string()));
    app_state().is_logged_in = true;
  }
  std::filesystem::path export_with(const std::filesystem::path& cover, const std::string& name) {
    if (!session->export_popup()) test::open_export_window(*frame);
    ExportQuestionsWindow* window = session->export_popup();
    EXPECT_NE(window, nullptr);
    if (!window) return {};
    if (!window->tick_box("주제_Normal")->isChecked()) window->tick_box("주제_Normal")->click();
    session->style_record().book_cover_path = cover.string();
    session->applyoption_var = "1";
    const auto out = home / (name + ".docx");
    FileDialog::set_next_file_name(QString::fromStdString(out.string()));
    window->submit();
    EXPECT_TRUE(std::filesystem::exists(out));
    return out;
  }
  ExportSession* session = nullptr;
};

TEST_F(WindowCoverShapes, AMacroTemplateCoverGivesADocumentAndAPartReadOtherwiseIsRefusedNamingTheMend) {
  const auto shipped = test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx";
  const auto macro = home / "매크로 표지.docx";
  test::make_cover_shape(shipped, "macro template (.dotm)", macro);
  const auto broken = home / "표지-BOM.docx";
  test::make_cover_shape(shipped, "two byte-order marks", broken);

  const auto with_macro = export_with(macro, "macro-export");
  const auto reads = test::python_docx_reads({with_macro});
  ASSERT_TRUE(reads[0]["opens"]) << reads[0].value("error", "");
  const std::vector<std::string> ps = reads[0]["paragraphs"];
  EXPECT_NE(std::find(ps.begin(), ps.end(), "Heading 1|1. 주제_Normal"), ps.end());
  EXPECT_NE(ps.front(), "Heading 1|1. 주제_Normal") << "the cover leads the export";

  const auto without = export_with(broken, "refused-export");
  QPlainTextEdit* box = frame->monitoring_window();
  const std::string said =
      broken.string() +
      ": Word 문서가 아닙니다: word/settings.xml: 문서 맨 앞에 바이트 순서 표시(BOM)가 두 번 있습니다. "
      "다른 표지를 고르거나, Word에서 이 표지를 열어 Word 문서(*.docx)로 다시 저장한 뒤 고르십시오";
  ASSERT_TRUE(wait_until([&] { return box->toPlainText().toStdString().find(said) != std::string::npos; }, 60000))
      << box->toPlainText().toStdString();
  if (const char* d = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    root->show_frame(MainApp::Frame::Main);
    QCoreApplication::processEvents();
    root->grab().save(QString::fromStdString((std::filesystem::path(d) / "log-box-refused-bom-cover.png").string()));
  }
  const auto again = test::python_docx_reads({without});
  ASSERT_TRUE(again[0]["opens"]) << again[0].value("error", "");
  const std::vector<std::string> plain = again[0]["paragraphs"];
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front(), "Heading 1|1. 주제_Normal") << "the export without its cover";
}

}  // namespace
}  // namespace kestrin::word_export

#pragma once
// Workbooks, read-backs and a main window for the workbook-tool tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/version_check.hpp"
#include "shell/ui/drag_table.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell_fixture.hpp"
#include "test_support.hpp"

namespace kestrin::test {
namespace fs = std::filesystem;

using CellRows = std::vector<std::vector<xlsx::Cell>>;
inline xlsx::Cell T(std::string s) { return xlsx::Cell::make_text(std::move(s)); }
inline xlsx::Cell N(double v) { return xlsx::Cell::make_number(v); }
inline xlsx::Cell E() { return {}; }

struct SheetSpec {
  std::string name;
  CellRows rows;
};

// A workbook with these sheets in this order.
inline void write_workbook(const fs::path& path, const std::vector<SheetSpec>& sheets) {
  xlsx::Workbook wb;
  ASSERT_TRUE(wb.create(sheets.at(0).name).ok());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(wb.add_sheet(sheets[i].name).ok()) << sheets[i].name;
    }
    if (!sheets[i].rows.empty()) {
      auto st = wb.write_rows(sheets[i].name, sheets[i].rows);
      ASSERT_TRUE(st.ok()) << st.error;
    }
  }
  auto st = wb.save_as(path);
  ASSERT_TRUE(st.ok()) << st.error;
}

inline std::vector<std::string> sheet_names_of(const fs::path& path) {
  xlsx::Workbook wb;
  if (!wb.open(path, xlsx::OpenMode::ReadOnly)) return {"<unreadable>"};
  return wb.sheet_names();
}

// The sheet as texts, every column, without its empty rows at the end.
inline std::vector<std::vector<std::string>> sheet_texts(const fs::path& path, const std::string& sheet) {
  xlsx::Workbook wb;
  std::vector<std::vector<std::string>> rows;
  if (!wb.open(path, xlsx::OpenMode::ReadOnly)) return {{"<unreadable>"}};
  if (!wb.read_sheet_text(sheet, rows, 0, true)) return {{"<no sheet " + sheet + ">"}};
  for (auto& row : rows)
    while (!row.empty() && row.back().empty()) row.pop_back();
  return rows;
}

inline std::vector<std::string> column_a(const fs::path& path, const std::string& sheet) {
  std::vector<std::string> out;
  for (const auto& row : sheet_texts(path, sheet)) out.push_back(row.empty() ? "" : row[0]);
  return out;
}

inline std::string file_bytes(const fs::path& path) { return read_whole_file(path).value_or("<missing>"); }

// Another program (openpyxl) renames sheet `from` of the workbook to `to` and saves it.
inline void rename_sheet_elsewhere(const fs::path& path, const std::string& from, const std::string& to) {
  const auto r = run_python(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "wb[sys.argv[2]].title = sys.argv[3]\n"
      "wb.save(sys.argv[1])\n",
      {path.string(), from, to});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// openpyxl's view of workbooks (values with types, fonts, fills, wrap, widths, merged ranges).
inline nlohmann::json dump_workbooks(const std::vector<fs::path>& paths) {
  std::vector<std::string> args{(test_data_dir() / "tools" / "dump_workbooks.py").string()};
  for (const auto& p : paths) args.push_back(p.string());
  std::vector<std::string> argv{kSystemPython};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult r = run_command(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json{};
}

inline fs::path fixture(const std::string& name) { return test_data_dir() / "tools" / name; }

// A question workbook whose type sheets hold no cell with a value, each something else: the queue
// "대기열" (P-1, P-2), then
// - "머리글그림": a picture in the page header (legacyDrawingHF, its drawing and picture parts)
//   and one passage row P-1;
// - "컨트롤": a check box form control (in an alternate-content block, as newer writers put it);
// - "차트": a chart sheet over the queue;
// - "이름": a defined name of its own;
// - "유효성": a validation on A1:A10;
// - "빈 시트": nothing at all.
inline void make_holdings_book(const fs::path& path) {
  static const char* script = R"py(
import sys, zipfile, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
path = sys.argv[1]
wb = openpyxl.Workbook()
q = wb.active
q.title = "대기열"
q.append(["P-1", "지문 1"])
q.append(["P-2", "지문 2"])
hf = wb.create_sheet("머리글그림")
hf.append(["P-1", "지문 1", "문제 1"])
wb.create_sheet("컨트롤")
chart = BarChart()
chart.add_data(Reference(q, min_col=1, min_row=1, max_row=2))
wb.create_chartsheet("차트").add_chart(chart)
wb.create_sheet("이름")
wb.defined_names.append(DefinedName("범위", localSheetId=4, attr_text="'이름'!$A$1:$A$3"))
dv = DataValidation(type="list", formula1='"A,B"')
dv.add("A1:A10")
wb.create_sheet("유효성").add_data_validation(dv)
wb.create_sheet("빈 시트")
plain = path + ".plain.xlsx"
wb.save(plain)
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
def rels(*items):
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % i for i in items) + "</Relationships>")
png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000" "1f15c4890000000d4944415478da63f8ffff3f0005fe02fea7d6a4b20000000049454e44ae426082")
vml = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">'
       '<v:shape id="CH" o:spid="_x0000_s1025" type="#_x0000_t75" style="position:absolute;width:20pt;height:20pt">'
       '<v:imagedata o:relid="rId1" o:title="logo"/></v:shape></xml>')
with zipfile.ZipFile(plain) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    names = src.namelist()
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "[Content_Types].xml":
            data = data.replace(b"</Types>", b'<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'
                                b'<Default Extension="png" ContentType="image/png"/>'
                                b'<Override PartName="/xl/ctrlProps/ctrlProp1.xml" ContentType="application/vnd.ms-excel.controlproperties+xml"/></Types>')
        if item.filename == "xl/worksheets/sheet2.xml":
            data = data.replace(b"</worksheet>", ('<headerFooter><oddHeader>&amp;L&amp;G</oddHeader></headerFooter>'
                                '<legacyDrawingHF xmlns:r="%s" r:id="rIdHF"/></worksheet>' % R).encode())
        if item.filename == "xl/worksheets/sheet3.xml":
            data = data.replace(b"</worksheet>", ('<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
                                '<mc:Choice xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" Requires="x14">'
                                '<controls><control xmlns:r="%s" shapeId="1025" r:id="rIdC" name="확인란 1"/></controls>'
                                '</mc:Choice></mc:AlternateContent></worksheet>' % R).encode())
        out.writestr(item, data)
    out.writestr("xl/worksheets/_rels/sheet2.xml.rels", rels(("rIdHF", R, "vmlDrawing", "../drawings/vmlDrawingHF1.vml")))
    out.writestr("xl/drawings/vmlDrawingHF1.vml", vml)
    out.writestr("xl/drawings/_rels/vmlDrawingHF1.vml.rels", rels(("rId1", R, "image", "../media/logo.png")))
    out.writestr("xl/media/logo.png", png)
    out.writestr("xl/worksheets/_rels/sheet3.xml.rels", rels(("rIdC", R, "ctrlProp", "../ctrlProps/ctrlProp1.xml")))
    out.writestr("xl/ctrlProps/ctrlProp1.xml", '<formControlPr xmlns="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" objectType="CheckBox" checked="Checked"/>')
)py";
  CommandResult made = run_python(script, {path.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
}

inline fs::path copy_fixture(const std::string& name, const fs::path& to) {
  fs::copy_file(fixture(name), to, fs::copy_options::overwrite_existing);
  return to;
}

// The main window with its tools installed, over a fresh app-data folder.
class ToolsFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    root = std::make_unique<MainApp>();
    VersionCheck current;
    current.outcome = VersionOutcome::Current;
    current.current_version = "2.0";
    root->handle_version_check(current);
    frame = root->main_frame();
    ASSERT_TRUE(frame);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != root.get() && w->parent()) w->close();
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ShellFixture::TearDown();
  }

  // Opens the workbook as the document (as Open File does).
  // The workbook open before is let go first, so Open File does not save the table back into it.
  void open(const fs::path& path) {
    app_state().set_excel_file(std::nullopt);
    frame->load_file(QString::fromStdString(path.string()));
    ASSERT_EQ(app_state().excel_file(), path.string());
  }
  // Shows a sheet as the drop-down does.
  void show(const std::string& sheet) {
    const QString file = QString::fromStdString(*app_state().excel_file());
    frame->update_sheet_selector_realtime(file, QString::fromStdString(sheet));
    frame->load_excel_into_treeview(file, QString::fromStdString(sheet));
    ASSERT_EQ(frame->get_sheetname().toStdString(), sheet);
    ASSERT_EQ(frame->loaded_sheet().toStdString(), sheet);
  }
  QStringList box_texts() const {
    QStringList out;
    for (const auto& b : boxes) out << b.title + QStringLiteral(" | ") + b.text;
    return out;
  }
  // The open top-level windows of a kind.
  template <typename W>
  std::vector<W*> windows() const {
    std::vector<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<W*>(w); t && t->isVisible()) out.push_back(t);
    return out;
  }
  // Holds table row `row` (from 0) until the drag starts, moves onto row `onto` and lets go.
  void drag_row(int row, int onto) {
    MultiDragDropTreeview* table = frame->treeview();
    bool started = false;
    auto connection = QObject::connect(table, &MultiDragDropTreeview::drag_started, [&] { started = true; });
    const QPoint from = table->visualRect(table->model()->index(row, 0)).center();
    const QPoint to = table->visualRect(table->model()->index(onto, 0)).center();
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, from);
    ASSERT_TRUE(wait_until([&] { return started; }));
    QTest::mouseMove(table->viewport(), to);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, to);
    QObject::disconnect(connection);
  }
  // Table column A as shown.
  std::vector<std::string> table_ids() const {
    std::vector<std::string> out;
    for (const auto& row : frame->table_rows()) out.push_back(row[0]);
    return out;
  }

  TempDir dir;
  std::unique_ptr<MainApp> root;
  MainFrame* frame = nullptr;
};

}  // namespace kestrin::test

#pragma once
// Workbooks, read-backs and a main window for the workbook-tool tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"
#include "shell/core/version_check.hpp"
#include "shell/ui/main_app.hpp"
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

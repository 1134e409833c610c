/*
 * Deletes, creates and renames one sheet of a workbook file. Each of these opens the file, checks
 * the request against the sheets it finds, changes the workbook in memory and saves as the last
 * step, so a refused request returns before anything is written. The queue sheet is recognised by
 * its index 0, not by its name.
 */
#include "shell/core/tools/sheet_tools.hpp"

#include <QString>

namespace kestrin {
namespace {
// Trims the ends only, by Qt's idea of white space, which includes the full-width space U+3000; a
// name of nothing but spaces becomes empty and is refused by the callers.
std::string unicode_trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }
std::string exists_text(const std::string& name) { return "시트 '" + name + "'이(가) 이미 존재합니다."; }
}  // namespace

bool is_first_sheet(const std::filesystem::path& path, const std::string& sheet) {
  xlsx::Workbook workbook;
  if (!workbook.open(path, xlsx::OpenMode::ReadOnly)) return false;
  // A sheet that is not in the workbook has no index, which does not equal 0, so the answer is
  // false.
  return workbook.sheet_index(sheet) == 0;
}

ToolStatus delete_sheet(const std::filesystem::path& path, const std::string& sheet) {
  if (sheet.empty()) return ToolStatus::fail("No sheet selected. Please select a sheet.");
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail("시트 삭제 중 오류가 발생했습니다: " + st.error);
  const auto index = workbook.sheet_index(sheet);
  if (!index) return ToolStatus::fail("Selected sheet does not exist in the workbook.");
  if (*index == 0) return ToolStatus::fail("대기열은 삭제할 수 없습니다.");
  if (auto st = workbook.delete_sheet(sheet); !st)
    return ToolStatus::fail("시트 삭제 중 오류가 발생했습니다: " + st.error);
  if (auto st = workbook.save(); !st) return ToolStatus::fail("시트 삭제 중 오류가 발생했습니다: " + st.error);
  return ToolStatus::success();
}

ToolStatus create_sheet(const std::filesystem::path& path, const std::string& name, std::string& created) {
  // Set before any check, so the caller has the trimmed name even when the call fails.
  created = unicode_trimmed(name);
  if (created.empty()) return ToolStatus::fail("시트 이름을 입력하세요.");
  const std::string failed = "시트 생성 중 오류가 발생했습니다: ";
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(failed + st.error);
  if (workbook.has_sheet(created)) return ToolStatus::fail(exists_text(created));
  if (auto st = workbook.add_sheet(created); !st) return ToolStatus::fail(failed + st.error);
  if (auto st = workbook.save(); !st) return ToolStatus::fail(failed + st.error);
  return ToolStatus::success();
}

ToolStatus rename_sheet(const std::filesystem::path& path, const std::string& sheet, const std::string& new_name,
                        std::string& renamed) {
  renamed = unicode_trimmed(new_name);
  if (renamed.empty()) return ToolStatus::fail("새 시트 이름을 입력하세요.");
  const std::string failed = "시트 이름 변경 중 오류가 발생했습니다: ";
  xlsx::Workbook workbook;
  if (auto st = workbook.open(path); !st) return ToolStatus::fail(failed + st.error);
  // Tested before the old name is looked up, so renaming a sheet to the name it already has is
  // refused as existing.
  if (workbook.has_sheet(renamed)) return ToolStatus::fail(exists_text(renamed));
  const auto index = workbook.sheet_index(sheet);
  if (!index) return ToolStatus::fail(failed + "'" + sheet + "' 시트가 없습니다.");
  if (*index == 0) return ToolStatus::fail("대기열은 이름을 변경할 수 없습니다.");
  if (auto st = workbook.rename_sheet(sheet, renamed); !st) return ToolStatus::fail(failed + st.error);
  if (auto st = workbook.save(); !st) return ToolStatus::fail(failed + st.error);
  return ToolStatus::success();
}

}  // namespace kestrin

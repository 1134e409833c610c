#pragma once
// What a workbook tool reports: success, or the whole text the user is shown.
#include <string>

#include "platform/xlsx/workbook.hpp"

namespace kestrin {

struct ToolStatus {
  bool ok = true;
  std::string message;  // the user's text when !ok
  explicit operator bool() const { return ok; }
  static ToolStatus success() { return {}; }
  static ToolStatus fail(std::string message) { return {false, std::move(message)}; }
};

// Whether a cell holds a value (an empty text counts as none, as a table save writes it).
inline bool cell_has_value(const xlsx::Cell& cell) {
  return cell.kind != xlsx::CellKind::Empty && !(cell.kind == xlsx::CellKind::Text && cell.text.empty());
}

}  // namespace kestrin

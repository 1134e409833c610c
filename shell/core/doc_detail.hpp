#pragma once
// Small helpers the workbook document's files share.
#include <string>

#include "platform/xlsx/workbook.hpp"
#include "shell/core/workbook_document.hpp"

namespace kestrin::doc_detail {

// The document's result of an xlsx status: a damaged file counts as "not a workbook", one past a
// size limit as too large.
DocResult from(const xlsx::Status& st);
// `s` without leading and trailing white space.
std::string trimmed(const std::string& s);
// A cell with neither a value nor a formula.
inline bool blank_cell(const xlsx::Cell& c) { return c.empty() && c.formula.empty(); }

}  // namespace kestrin::doc_detail

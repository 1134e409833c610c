#include "platform/xlsx/sheet_shape.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/xlsx/detail.hpp"

namespace kestrin::xlsx::detail {
namespace {

// Elements of a worksheet that say how it is shown, printed, protected or checked, and hold
// nothing of their own. Every other element holds something once it has content.
constexpr std::array<std::string_view, 18> kLayoutElements = {
    "sheetPr",     "dimension",       "sheetViews",   "sheetFormatPr",    "cols",       "sheetData",
    "sheetCalcPr", "sheetProtection", "sortState",    "customSheetViews", "phoneticPr", "printOptions",
    "pageMargins", "pageSetup",       "headerFooter", "rowBreaks",        "colBreaks",  "ignoredErrors"};

bool is_layout(pugi::xml_node n) {
  const std::string_view name = local_name(n.name());
  return std::find(kLayoutElements.begin(), kLayoutElements.end(), name) != kLayoutElements.end();
}

// Content of an element: a child element, or an attribute other than a namespace declaration (a
// <drawing r:id>, an <autoFilter ref>).
bool has_content(pugi::xml_node n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    if (!std::string_view(a.name()).starts_with("xmlns")) return true;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

int row_number_or(pugi::xml_node row, int fallback) {
  pugi::xml_attribute a = row.attribute("r");
  if (!a) return fallback;
  auto v = parse_int(a.value());
  return v ? *v : fallback;
}

}  // namespace

bool worksheet_holds_more_than_cells(pugi::xml_node worksheet) {
  for (pugi::xml_node n = worksheet.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && !is_layout(n) && has_content(n)) return true;
  return false;
}

bool relationship_holds_content(std::string_view type) {
  static constexpr std::string_view kPivotTable = "/pivotTable";
  return type.size() >= kPivotTable.size() && type.substr(type.size() - kPivotTable.size()) == kPivotTable;
}

std::optional<int> row_named_twice(pugi::xml_node sheet_data) {
  std::vector<int> numbers;
  bool rising = true;
  int last = 0;
  for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling()) {
    if (!is(r, "row")) continue;
    const int number = row_number_or(r, last + 1);
    rising = rising && number > last;
    last = number;
    numbers.push_back(number);
  }
  if (rising) return std::nullopt;
  std::sort(numbers.begin(), numbers.end());
  auto twice = std::adjacent_find(numbers.begin(), numbers.end());
  return twice == numbers.end() ? std::nullopt : std::optional<int>(*twice);
}

Status sheet_names_row_twice(std::string_view sheet, int row) {
  return Status::failure(ErrorCode::NotXlsx,
                         "파일 안에 같은 자리가 두 번 적혀 있어, 프로그램마다 다르게 읽을 수 있습니다.\n'" +
                             valid_utf8(sheet) + "' 시트에 " + std::to_string(row) +
                             "행이 두 번 들어 있어, 이 시트를 고친 내용은 저장하지 않습니다.");
}

Status sheets_share_part(std::string_view first, std::string_view second, std::string_view part) {
  return Status::failure(ErrorCode::NotXlsx,
                         "파일 안에 같은 자리가 두 번 적혀 있어, 프로그램마다 다르게 읽을 수 있습니다.\n'" +
                             valid_utf8(first) + "' 시트와 '" + valid_utf8(second) + "' 시트가 파일 안의 같은 내용(" +
                             valid_utf8(part) + ")을 가리켜, 한 시트를 고치면 다른 시트도 바뀝니다.");
}

Status directory_reads_two_ways(const Status& why) {
  return Status::failure(
      why.code, "파일 안의 목록을 두 가지로 읽을 수 있고, 그중 하나가 가리키는 내용이 손상되었습니다.\n" + why.error);
}

}  // namespace kestrin::xlsx::detail

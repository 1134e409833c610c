/*
 * Judges a worksheet by its XML and words the refusals that follow from it. One check walks the
 * root's children for elements outside a fixed layout list that carry something; another looks at
 * the end of a relationship's type. The search for a repeated row number comes in two forms, over
 * a parsed tree and over raw text, and both feed the same RowNumbers, so numbering gaps and
 * repeats are treated alike. No state outlives a call; the last functions only build failed
 * Statuses.
 */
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
  // The prefix test covers both xmlns and xmlns:r, so an element that merely declares namespaces
  // still counts as empty.
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    if (!std::string_view(a.name()).starts_with("xmlns")) return true;
  // Text and whitespace are not content: a <tableParts> holding only a line break is empty, while
  // <mergeCells count="0"/> has content through its attribute.
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

// The row numbers in the order the rows stand, as readers count them; the first repeated one.
struct RowNumbers {
  std::vector<int> numbers;
  // Stays true while each number is greater than the one before, which rules out a repeat without
  // sorting.
  bool rising = true;
  int last = 0;
  void add(std::optional<int> number) {
    // With last starting at 0, a first row without a number is row 1. Rows 3, (none), 2, 4 are
    // recorded as 3, 4, 2, 4.
    const int n = number ? *number : last + 1;
    rising = rising && n > last;
    last = n;
    numbers.push_back(n);
  }
  std::optional<int> repeated() {
    if (rising) return std::nullopt;
    // Sorting puts equal numbers side by side, so the lowest repeated number is returned: 3, 4, 2,
    // 4 becomes 2, 3, 4, 4 and gives 4. It also loses the order of the rows, so call this after
    // the last add.
    std::sort(numbers.begin(), numbers.end());
    auto twice = std::adjacent_find(numbers.begin(), numbers.end());
    return twice == numbers.end() ? std::nullopt : std::optional<int>(*twice);
  }
};

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of attribute `r` in the attribute text of a start tag (nullopt when it has none).
std::optional<std::string_view> r_attribute(std::string_view attributes) {
  for (std::size_t at = 0; (at = attributes.find("r", at)) != std::string_view::npos; ++at) {
    // The name must follow whitespace, so the r that ends a longer name is passed over.
    if (at == 0 || !xml_space(attributes[at - 1])) continue;
    std::size_t eq = at + 1;
    while (eq < attributes.size() && xml_space(attributes[eq])) ++eq;
    // This passes over names that only begin with r, such as r:id.
    if (eq >= attributes.size() || attributes[eq] != '=') continue;
    std::size_t open = eq + 1;
    while (open < attributes.size() && xml_space(attributes[open])) ++open;
    if (open >= attributes.size() || (attributes[open] != '"' && attributes[open] != '\'')) continue;
    // The value ends at the same kind of quote that opened it.
    const std::size_t close = attributes.find(attributes[open], open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return attributes.substr(open + 1, close - open - 1);
  }
  return std::nullopt;
}

}  // namespace

bool worksheet_holds_more_than_cells(pugi::xml_node worksheet) {
  for (pugi::xml_node n = worksheet.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && !is_layout(n) && has_content(n)) return true;
  return false;
}

bool relationship_holds_content(std::string_view type) {
  static constexpr std::string_view kPivotTable = "/pivotTable";
  // Only the end is compared, since the URI before it differs between the transitional and strict
  // forms of the format. The leading slash makes the whole last segment match.
  return type.size() >= kPivotTable.size() && type.substr(type.size() - kPivotTable.size()) == kPivotTable;
}

std::optional<int> row_named_twice(pugi::xml_node sheet_data) {
  RowNumbers rows;
  for (pugi::xml_node r = sheet_data.first_child(); r; r = r.next_sibling())
    if (is(r, "row")) rows.add(r.attribute("r") ? parse_int(r.attribute("r").value()) : std::nullopt);
  return rows.repeated();
}

std::optional<int> row_named_twice(std::string_view xml) {
  RowNumbers rows;
  constexpr auto npos = std::string_view::npos;
  for (std::size_t at = xml.find('<'); at != npos; at = xml.find('<', at)) {
    ++at;
    if (xml.substr(at, 3) == "!--") {  // comments and character data hold no rows
      // When the end mark is missing, at becomes npos, the next find returns npos too and the loop
      // ends.
      at = xml.find("-->", at);
      continue;
    }
    if (xml.substr(at, 8) == "![CDATA[") {
      at = xml.find("]]>", at);
      continue;
    }
    // A closing tag stops here at once on its slash and gets an empty name, so </row> is not
    // counted as a second row.
    std::size_t end = at;
    while (end < xml.size() && !xml_space(xml[end]) && xml[end] != '>' && xml[end] != '/') ++end;
    std::string_view name = xml.substr(at, end - at);
    // Drops a namespace prefix, so x:row counts as row.
    if (const auto colon = name.find(':'); colon != npos) name = name.substr(colon + 1);
    at = end;
    if (name != "row") continue;
    const std::size_t close = xml.find('>', end);
    if (close == npos) break;
    // The slice starts right after the name and keeps the whitespace that r_attribute needs before
    // the r.
    const auto r = r_attribute(xml.substr(end, close - end));
    rows.add(r ? parse_int(*r) : std::nullopt);
    at = close;
  }
  return rows.repeated();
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
  // The code of `why` is passed on, so the caller still sees the original kind of failure, with
  // its text on the second line.
  return Status::failure(
      why.code, "파일 안의 목록을 두 가지로 읽을 수 있고, 그중 하나가 가리키는 내용이 손상되었습니다.\n" + why.error);
}

}  // namespace kestrin::xlsx::detail

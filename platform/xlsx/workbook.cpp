#include "platform/xlsx/workbook.hpp"

namespace kestrin::xlsx {

struct Workbook::Impl {
  std::filesystem::path path;
};

namespace {
Status not_yet() { return Status::failure(ErrorCode::Io, "not implemented yet"); }
}  // namespace

Cell Cell::make_number(double v) { return {CellKind::Number, number_text(v), v, {}}; }
Cell Cell::make_date(double serial) { return {CellKind::Date, {}, serial, {}}; }
std::string number_text(double value) { return std::to_string(value); }

Workbook::Workbook() = default;
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Status Workbook::open(const std::filesystem::path&, OpenMode, const OpenLimits&) { return not_yet(); }
Status Workbook::create(std::string_view) { return not_yet(); }
bool Workbook::is_open() const { return false; }
bool Workbook::read_only() const { return true; }
const std::filesystem::path& Workbook::path() const {
  static const std::filesystem::path empty;
  return impl_ ? impl_->path : empty;
}
std::vector<std::string> Workbook::sheet_names() const { return {}; }
int Workbook::sheet_count() const { return 0; }
std::optional<int> Workbook::sheet_index(std::string_view) const { return std::nullopt; }
Status Workbook::add_sheet(std::string_view, int) { return not_yet(); }
Status Workbook::rename_sheet(std::string_view, std::string_view) { return not_yet(); }
Status Workbook::delete_sheet(std::string_view) { return not_yet(); }
Status Workbook::move_sheet(std::string_view, int) { return not_yet(); }
Status Workbook::reorder_sheets(const std::vector<std::string>&) { return not_yet(); }
int Workbook::active_sheet() const { return 0; }
Status Workbook::set_active_sheet(std::string_view) { return not_yet(); }
Status Workbook::read_sheet(std::string_view, std::vector<Row>&, const ReadOptions&) { return not_yet(); }
Status Workbook::read_sheet_text(std::string_view, std::vector<std::vector<std::string>>&, int, bool) {
  return not_yet();
}
Status Workbook::read_cell(std::string_view, int, int, Cell&) { return not_yet(); }
Status Workbook::write_rows(std::string_view, const std::vector<Row>&, const WriteArea&) { return not_yet(); }
Status Workbook::write_text_rows(std::string_view, const std::vector<std::vector<std::string>>&,
                                 const WriteArea&) {
  return not_yet();
}
Status Workbook::replace_sheet(std::string_view, const std::vector<Row>&, bool) { return not_yet(); }
Status Workbook::set_column_widths(std::string_view, const std::vector<double>&, int) { return not_yet(); }
Status Workbook::wrap_cells(std::string_view, int, int, bool) { return not_yet(); }
bool Workbook::modified() const { return false; }
Status Workbook::save() { return not_yet(); }
Status Workbook::save_as(const std::filesystem::path&) { return not_yet(); }

Status check_sheet_name(std::string_view name) {
  if (name.empty()) return Status::failure(ErrorCode::InvalidName, "empty sheet name");
  return {};
}
std::string column_letters(int column) {
  if (column < 1 || column > 16384) return {};
  std::string s;
  while (column > 0) {
    int r = (column - 1) % 26;
    s.insert(s.begin(), char('A' + r));
    column = (column - 1) / 26;
  }
  return s;
}

}  // namespace kestrin::xlsx

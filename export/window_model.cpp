/*
 * Turns the workbook's sheet names into ordered rows with tick boxes and carries out the window's
 * operations on them. open() groups the names, merges in the saved order and draws; later
 * operations change the rows or the ticks, and those that change the rows draw again. The tick
 * file links the two: drawing reads the ticks of the drawn rows back from it, so an operation that
 * redraws an open window has to write the ticks first or lose the unsaved ones. The free functions
 * keep no state.
 */
#include "export/window_model.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "export/export_request.hpp"
#include "platform/ascii.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin::word_export {
namespace {

bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }
// The size test comes first because the subtraction is unsigned and would wrap when the string is
// shorter than the tail.
bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; });
}

// The bare name first, the others compared as text (code point by code point).
RowList bare_first(RowList names, const std::string& bare) {
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    // If just one of the two is the bare name, it wins; otherwise byte order decides, which for
    // UTF-8 is code point order.
    if ((a == bare) != (b == bare)) return a == bare;
    return a < b;
  });
  return names;
}

// Reads only the first run of digits: a name ending in "007-2" gives 7. No digits gives nullopt,
// which differs from a real 0.
std::optional<unsigned long long> first_number(const std::string& name) {
  const auto a = name.find_first_of("0123456789");
  if (a == std::string::npos) return std::nullopt;
  auto b = name.find_first_not_of("0123456789", a);
  std::string digits = name.substr(a, b == std::string::npos ? std::string::npos : b - a);
  // Drops leading zeros but spares the last digit, so "000" becomes "0" and not an empty string,
  // on which stoull would throw.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // Nineteen digits fit in 64 bits. Longer runs all become the largest value, so they tie with
  // each other and sort after the shorter ones.
  if (digits.size() > 19) return ~0ull;
  return std::stoull(digits);
}

void append_unique(RowList& out, const std::string& name) {
  if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
}

}  // namespace

// The prefixes are tested first, so a mock-test name is a MockTest whatever follows the prefix. A
// name that matches nothing counts as a QuestionType.
RowKind row_kind(const std::string& name) {
  if (starts_with(name, kMockTestPrefix)) return RowKind::MockTest;
  if (starts_with(name, kPastExamPrefix)) return RowKind::PastExamSet;
  static const std::set<std::string> materials = {"커스텀",        "동반의어",      "영영정의",    "요약문",
                                                  "동반의어문제1", "동반의어문제2", "영영정의문제"};
  return materials.count(name) ? RowKind::MaterialType : RowKind::QuestionType;
}

const char* row_colour(RowKind kind) {
  switch (kind) {
    case RowKind::QuestionType:
      return "#B6C2B7";
    case RowKind::MaterialType:
      return "#CBCBCB";
    case RowKind::MockTest:
      return "#9AB09F";
    case RowKind::PastExamSet:
      return "#A8C1AC";
  }
  return "#B6C2B7";
}

DynamicRows get_dynamic_rows_and_levels(const std::vector<std::string>& sheetnames) {
  DynamicRows out;
  std::set<std::string> types;
  RowList mock, past;
  for (const std::string& name : sheetnames) {
    if (name == kQueueSheetName) continue;
    if (starts_with(name, kMockTestPrefix)) {
      mock.push_back(name);
      continue;
    }
    if (starts_with(name, kPastExamPrefix)) {
      past.push_back(name);
      continue;
    }
    if (ends_with(name, "_Normal") || ends_with(name, "_Hard")) {
      // Cuts at the last underscore, so a type name may hold underscores itself: "A_B_Hard" gives
      // type "A_B" and level "Hard".
      const auto cut = name.rfind('_');
      const std::string type = name.substr(0, cut);
      types.insert(type);
      RowList levels = out.levels.get(type);
      levels.push_back(name.substr(cut + 1));
      out.levels.set(type, std::move(levels));
    } else {
      // A sheet without a level suffix makes its type present but adds no level.
      types.insert(name);
    }
  }
  // Walks the default order and not the set, so sheet order does not matter here and a type
  // missing from that list gets no row.
  for (const std::string& type : DEFAULT_ROWS_ORDER())
    if (types.count(type)) out.type_rows.push_back(type);
  out.mock_rows = bare_first(std::move(mock), kMockTestPrefix);
  out.past_rows = bare_first(std::move(past), kPastExamPrefix);
  return out;
}

RowList sort_by_first_number(RowList names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const auto na = first_number(a), nb = first_number(b);
    // A name with a number goes before one without. Two names without digits compare equal, and
    // the stable sort leaves them as they came.
    if (na.has_value() != nb.has_value()) return na.has_value();
    return na && *na < *nb;
  });
  return names;
}

RowList initial_order(const RowList& saved, const DynamicRows& d) {
  RowList out;
  // Saved names that are present come first, then the present ones the saved order lacks: saved B,
  // X, A with present A, B, C gives B, A, C. Calling it group by group keeps types, mock tests and
  // past exams apart even if the saved order mixed them.
  auto group = [&](const RowList& present) {
    for (const auto& name : saved)
      if (std::find(present.begin(), present.end(), name) != present.end()) append_unique(out, name);
    for (const auto& name : present) append_unique(out, name);
  };
  group(d.type_rows);
  group(d.mock_rows);
  group(d.past_rows);
  return out;
}

std::string append_queue_ids(const std::string& box_text, const std::vector<std::string>& queue_ids) {
  std::string kept;
  std::size_t start = 0;
  // The bound includes size() so that an empty box, or the empty piece after a final line end,
  // still gets one pass and leaves through the break.
  while (start <= box_text.size()) {
    auto end = box_text.find('\n', start);
    const std::string_view line(box_text.data() + start, (end == std::string::npos ? box_text.size() : end) - start);
    if (!is_blank(line)) {
      if (!kept.empty()) kept += '\n';
      kept += line;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Box "A", blank line, "B" with ids "C" and "" gives "A\nB\nC\n". Ids are not compared with the
  // box, so one already there is added again.
  std::string out = ascii_trim(kept);
  if (!out.empty()) out += '\n';
  for (const auto& id : queue_ids)
    if (!id.empty() && !is_blank(id)) out += id + '\n';
  return out;
}

std::optional<std::vector<std::string>> read_queue_column(const std::filesystem::path& workbook) {
  xlsx::Workbook wb;
  std::vector<std::vector<std::string>> rows;
  if (!wb.open(workbook, xlsx::OpenMode::ReadOnly) || !wb.has_sheet(kQueueSheetName) ||
      !wb.read_sheet_text(kQueueSheetName, rows, 1))
    return std::nullopt;
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  // An empty row still adds an entry, so entry i stays the cell of row i + 1.
  for (auto& row : rows) ids.push_back(row.empty() ? std::string() : std::move(row[0]));
  return ids;
}

// ---- the model ----------------------------------------------------------------------------------

ExportWindowModel::ExportWindowModel(ExportStateFiles files, CheckboxPresetStore& presets)
    : files_(std::move(files)), presets_(presets) {}

void ExportWindowModel::open(const std::vector<std::string>& sheetnames) {
  // Kept because reset_order derives the rows again from the names given here.
  sheetnames_ = sheetnames;
  dynamic_ = get_dynamic_rows_and_levels(sheetnames);
  const RowList saved = files_.load_last_rows_order();
  rows_ = initial_order(saved, dynamic_);
  if (saved.empty()) files_.save_last_rows_order(rows_);
  row_presets_ = files_.load_row_order_presets_from_file();
  redraw();
}

void ExportWindowModel::draw_lines() {
  // The file, not ticks_, decides the boxes of the drawn rows; a key it lacks is drawn unticked.
  const TickMap stored = files_.load_last_state_추출용();
  lines_.clear();
  for (const auto& name : rows_) {
    RowLine line{name, row_kind(name), {}};
    if (line.kind == RowKind::MockTest || line.kind == RowKind::PastExamSet) {
      line.boxes.push_back({name, "선택", 0});
    } else {
      for (const auto& level : dynamic_.levels.get(name))
        line.boxes.push_back({name + "_" + level, level, level == "Normal" ? 0 : 1});
    }
    for (const auto& box : line.boxes) ticks_.set(box.key, stored.get(box.key, false));
    lines_.push_back(std::move(line));
  }
}

void ExportWindowModel::redraw() {
  draw_lines();
  files_.save_last_rows_order(rows_);
}

void ExportWindowModel::write_ticks() { files_.save_last_checkbox_state_추출용(ticks_); }

void ExportWindowModel::move_row(std::size_t index, int direction) {
  // Comes before the bounds check, so the ticks are stored even when the row has no neighbour to
  // swap with.
  write_ticks();
  // Signed arithmetic lets row 0 moved by -1 give -1, which the check below refuses, where an
  // unsigned index would wrap.
  const long long to = static_cast<long long>(index) + direction;
  if (index >= rows_.size() || to < 0 || to >= static_cast<long long>(rows_.size())) return;
  std::swap(rows_[index], rows_[static_cast<std::size_t>(to)]);
  redraw();
}

void ExportWindowModel::reset_order() {
  dynamic_ = get_dynamic_rows_and_levels(sheetnames_);
  // Replaces the text order of the fresh rows, in which a name with 10 comes before one with 2.
  // The bare name, having no digits, moves from first to last.
  dynamic_.mock_rows = sort_by_first_number(dynamic_.mock_rows);
  dynamic_.past_rows = sort_by_first_number(dynamic_.past_rows);
  rows_ = dynamic_.type_rows;
  rows_.insert(rows_.end(), dynamic_.mock_rows.begin(), dynamic_.mock_rows.end());
  rows_.insert(rows_.end(), dynamic_.past_rows.begin(), dynamic_.past_rows.end());
  files_.save_last_rows_order(rows_);
  write_ticks();
  redraw();
}

void ExportWindowModel::toggle_all() {
  // One unticked key is enough to turn everything on; only a fully ticked map is turned off. This
  // covers every key held, drawn or not.
  const bool all = std::all_of(ticks_.begin(), ticks_.end(), [](const auto& it) { return it.second; });
  TickMap next;
  for (const auto& [k, v] : ticks_) next.set(k, !all);
  ticks_ = std::move(next);
}

void ExportWindowModel::toggle_level(const std::string& level) {
  // Works like toggle_all on the keys that contain the level text anywhere. If none does, nothing
  // changes.
  bool any_off = false;
  for (const auto& [k, v] : ticks_)
    if (k.find(level) != std::string::npos && !v) any_off = true;
  for (const auto& key : ticks_.keys())
    if (key.find(level) != std::string::npos) ticks_.set(key, any_off);
}

void ExportWindowModel::load_preset(const std::string& name) {
  if (const CheckboxPreset* preset = presets_.map.find(name))
    for (const auto& [k, v] : *preset) ticks_.assign(k, v);
  // Stores the new ticks so that the next draw reads them back and not the old ones.
  write_ticks();
}

bool ExportWindowModel::save_preset(const std::string& name) {
  if (name.empty()) return false;
  // The shared map changes before the file is written, so true means the preset is held in memory,
  // even if the write below failed.
  presets_.map.set(name, ticks_);
  if (WriteResult r = save_presets_to_file_추출창(presets_.file, presets_.map); !r)
    app_logger().error("설정 파일을 저장하지 못했습니다: " + presets_.file.filename().string() + " (" + r.error + ")");
  return true;
}

bool ExportWindowModel::delete_preset(const std::string& name) {
  if (!presets_.map.erase(name)) return false;
  if (WriteResult r = save_presets_to_file_추출창(presets_.file, presets_.map); !r)
    app_logger().error("설정 파일을 저장하지 못했습니다: " + presets_.file.filename().string() + " (" + r.error + ")");
  return true;
}

bool ExportWindowModel::load_row_order_preset(const std::string& name) {
  // Looks in the file and not in row_presets_. An unknown name returns before the rows or the tick
  // file are touched.
  const RowOrderPresets fresh = files_.load_row_order_presets_from_file();
  const RowList* preset = fresh.find(name);
  if (!preset) return false;
  // Takes the list as it stands, without the merge with the present sheets that initial_order
  // does.
  rows_ = *preset;
  write_ticks();
  redraw();
  return true;
}

bool ExportWindowModel::save_row_order_preset(const std::string& name) {
  if (name.empty()) return false;
  row_presets_.set(name, rows_);
  files_.save_row_order_presets_to_file(row_presets_);
  return true;
}

bool ExportWindowModel::delete_row_order_preset(const std::string& name) {
  if (!row_presets_.erase(name)) return false;
  files_.save_row_order_presets_to_file(row_presets_);
  return true;
}

ExportWindowModel::SubmitCheck ExportWindowModel::submit(const std::string& box_text, bool shows_placeholder) {
  const std::string text = ascii_trim(box_text);
  const bool no_ids = text.empty() || shows_placeholder || text == kPassageIdPlaceholder;
  if (no_ids) {
    // Mock-test and past-exam rows work without ids. With an empty box, a ticked "실전모의고사 1"
    // passes, while a ticked type level alone gives NoPassageIds.
    bool sheet_ticked = false;
    for (const auto& [k, v] : ticks_)
      if (v && (starts_with(k, kMockTestPrefix) || starts_with(k, kPastExamPrefix))) sheet_ticked = true;
    if (!sheet_ticked) return SubmitCheck::NoPassageIds;
  }
  // The box text is stored untrimmed, and the placeholder as an empty string so that it does not
  // come back as an id.
  files_.save_text_input_data(shows_placeholder || ascii_trim(box_text) == kPassageIdPlaceholder ? std::string() : box_text);
  if (std::none_of(ticks_.begin(), ticks_.end(), [](const auto& it) { return it.second; }))
    return SubmitCheck::NothingTicked;
  write_ticks();
  files_.save_last_rows_order(rows_);
  return SubmitCheck::Ok;
}

void ExportWindowModel::close(const std::string& box_whole_text) {
  // The row order needs no write here, since each redraw has already stored it.
  write_ticks();
  files_.save_text_input_data(box_whole_text);
}

}  // namespace kestrin::word_export

/*
 * Keeps the composer's rows and applies each edit by index, ignoring an index out of range. Each
 * way of changing a row keeps one rule: the level is "Hard" only while the row's type is in
 * hard_types_, and "Normal" otherwise. The bulk changes rely on that by going through set_type and
 * set_level or by testing the same list. start_warning is meant to give nullopt before
 * selected_waiting and selected_types are handed over.
 */
#include "options/mocktest_composer.hpp"

#include "generation/selection/manual_marks.hpp"
#include "options/option_files.hpp"
#include "platform/xlsx/workbook.hpp"

namespace kestrin::options {

std::vector<std::string> load_waiting_list_items(const std::filesystem::path& workbook) {
  std::vector<std::string> ids;
  if (workbook.empty()) return ids;
  xlsx::Workbook wb;
  if (!wb.open(workbook, xlsx::OpenMode::ReadOnly) || !wb.has_sheet(kQueueSheetName)) return ids;
  std::vector<std::vector<std::string>> rows;
  if (!wb.read_sheet_text(kQueueSheetName, rows, 1)) return ids;
  for (const auto& row : rows) {
    if (row.empty()) continue;
    std::string id = trim(row[0]);
    // The prompt text is left out because start_warning reads it as "nothing chosen"; as an id it
    // could never pass. Repeated ids stay.
    if (!id.empty() && id != kChoosePassage) ids.push_back(std::move(id));
  }
  return ids;
}

RowOption row_option_for(std::string_view type) {
  // 어휘3단계 is a marking type in manual_marking.cpp but is not listed here, so its row gets None.
  static const TypeList marking{"함축의미", "빈칸추론", "순서", "삽입", "요약", "영작1", "영작2"};
  static const TypeList plain{"내용일치", "추론", "추론불가", "요지"};
  if (list_contains(marking, type)) return RowOption::Marking;
  if (list_contains(plain, type)) return RowOption::Plain;
  if (type == "동형문제") return RowOption::Sample;
  return RowOption::None;
}

std::string option_opener_for(std::string_view type) {
  if (type == "내용일치(한)") return "내용일치한_option";
  return std::string(type) + "_option";
}

// Asks the shared list, not a model's hard_types_; the two agree when the model is built with its
// default list.
bool ComposerRow::hard_offered() const { return list_contains(실모rows_with_hard_level(), type); }

std::string ComposerRow::key() const { return mocktest_mark_key(passage, type, level); }

ComposerModel::ComposerModel(std::vector<std::string> queue_ids, TypeList types, TypeList hard_types)
    : queue_ids_(std::move(queue_ids)), types_(std::move(types)), hard_types_(std::move(hard_types)) {}

void ComposerModel::add_row() {
  ComposerRow row;
  const size_t n = rows_.size();
  // The default goes by the number of rows, not by which ids are in use: with three queue ids the
  // fourth row gets the prompt text.
  row.passage = n < queue_ids_.size() ? queue_ids_[n] : kChoosePassage;
  if (rows_.empty()) {
    row.type = types_.empty() ? std::string() : types_.front();
    row.level = "Normal";
  } else {
    row.type = rows_.back().type;
    row.level = rows_.back().level;
  }
  const bool hard = list_contains(hard_types_, row.type);
  if (!hard || (row.level != "Normal" && row.level != "Hard")) row.level = "Normal";
  rows_.push_back(std::move(row));
}

void ComposerModel::delete_row(int index) {
  if (index >= 0 && index < row_count()) rows_.erase(rows_.begin() + index);
}

void ComposerModel::set_passage(int index, const std::string& passage) {
  if (index >= 0 && index < row_count()) rows_[index].passage = passage;
}

void ComposerModel::set_type(int index, const std::string& type) {
  if (index < 0 || index >= row_count()) return;
  ComposerRow& r = rows_[index];
  r.type = type;
  // Only lowers the level. A Hard row that moves to a type without Hard and back again stays
  // Normal.
  if (!list_contains(hard_types_, type)) r.level = "Normal";
}

void ComposerModel::set_level(int index, const std::string& level) {
  if (index < 0 || index >= row_count()) return;
  ComposerRow& r = rows_[index];
  // Any text other than "Hard" counts as "Normal", so a damaged preset cannot put an unknown level
  // into a row.
  r.level = list_contains(hard_types_, r.type) && (level == "Hard" || level == "Normal") ? level : "Normal";
}

void ComposerModel::set_all_hard() {
  for (int i = 0; i < row_count(); ++i)
    if (list_contains(hard_types_, rows_[i].type)) rows_[i].level = "Hard";
}

bool ComposerModel::randomize_types(std::mt19937& rng) {
  // Must come before the distribution: with no types, size() - 1 would wrap around to a huge upper
  // bound.
  if (types_.empty()) return false;
  std::uniform_int_distribution<size_t> pick(0, types_.size() - 1);
  // Each row is drawn on its own, so types can repeat. A row keeps Hard when its new type offers
  // it.
  for (int i = 0; i < row_count(); ++i) set_type(i, types_[pick(rng)]);
  return true;
}

void ComposerModel::apply_preset(const ojson& record) {
  auto list = [&](const char* field) {
    std::vector<std::string> out;
    if (!record.is_object()) return out;
    auto it = record.find(field);
    if (it == record.end() || !it->is_array()) return out;
    // An entry that is no string becomes "" instead of being skipped, so the later entries still
    // line up with their rows.
    for (const auto& v : *it) out.push_back(v.is_string() ? v.get<std::string>() : std::string());
    return out;
  };
  const auto types = list("types");
  const auto hardness = list("hardness");
  // Rows are neither added nor removed. With three rows and a preset of two, the third gets the
  // first type and "Normal"; surplus preset entries are ignored.
  for (int i = 0; i < row_count(); ++i) {
    std::string type = static_cast<size_t>(i) < types.size() ? types[i] : std::string();
    const std::string level = static_cast<size_t>(i) < hardness.size() ? hardness[i] : std::string("Normal");
    if (!list_contains(types_, type)) type = types_.empty() ? std::string() : types_.front();
    // The type goes first, because set_level judges the level by the type the row has at that
    // moment.
    set_type(i, type);
    set_level(i, level);
  }
}

ojson ComposerModel::preset_record() const {
  // Two parallel arrays, one entry per row. Passages are not part of a preset.
  ojson types = ojson::array(), hardness = ojson::array();
  for (const auto& r : rows_) {
    types.push_back(r.type);
    hardness.push_back(r.level);
  }
  return ojson{{"types", types}, {"hardness", hardness}};
}

std::optional<std::string> ComposerModel::start_warning() const {
  bool any_passage = false;
  // The prompt text counts as a passage here, so rows left unchosen get past this check and are
  // named by number in the next one.
  for (const auto& r : rows_)
    if (!trim(r.passage).empty()) any_passage = true;
  if (!any_passage) return std::string("지문이 없습니다. '+' 버튼을 클릭하여 지문을 1개 이상 추가하세요");
  std::string missing;
  for (int i = 0; i < row_count(); ++i) {
    if (trim(rows_[i].passage) == kChoosePassage) {
      if (!missing.empty()) missing += ", ";
      missing += std::to_string(i + 1);
    }
  }
  if (!missing.empty()) return missing + "번 문제의 지문이 선택되지 않았습니다.";
  // Compares each pair once and reports the first match, numbered from 1. The same passage twice
  // is fine as long as type or level differs.
  for (int i = 0; i < row_count(); ++i)
    for (int j = i + 1; j < row_count(); ++j)
      if (rows_[i].passage == rows_[j].passage && rows_[i].type == rows_[j].type && rows_[i].level == rows_[j].level)
        return std::to_string(i + 1) + "번과 " + std::to_string(j + 1) +
               "번의 지문, 유형, 난이도가 동일합니다. 같은 지문에 같은 유형과 난이도로 중복 출제할 수 없습니다.";
  return std::nullopt;
}

std::vector<std::string> ComposerModel::selected_waiting() const {
  std::vector<std::string> out;
  for (const auto& r : rows_) out.push_back(r.passage);
  return out;
}

// Entry i belongs to the same row as entry i of selected_waiting, so the two lists must be taken
// without an edit in between.
std::vector<std::string> ComposerModel::selected_types() const {
  std::vector<std::string> out;
  for (const auto& r : rows_) out.push_back(type_level_key(r.type, r.level));
  return out;
}

}  // namespace kestrin::options

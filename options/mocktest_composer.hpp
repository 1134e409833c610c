#pragma once
// The rules of the manual mock-test composer, without widgets: its rows (passage, type,
// difficulty), the difficulty menu each type offers, the row's 옵션 action, the bulk changes, the
// presets and the three checks of 출제시작. The window shows a ComposerModel and calls it.
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/json_state.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin::options {

inline constexpr const char* kChoosePassage = "지문을 선택하세요";

// Column A of "대기열" as ids (load_waiting_list_items): every cell with a value, trimmed, in sheet
// order, except the prompt text; none for no path, no queue sheet or an unreadable workbook.
std::vector<std::string> load_waiting_list_items(const std::filesystem::path& workbook);

// What the row's "옵션" does for a type.
enum class RowOption {
  None,     // disabled: 어휘3단계, 내용일치(한), and types without an option window
  Marking,  // the type's launcher in mock-test mode, for this row
  Plain,    // the type's opener without arguments (options for all items)
  Sample,   // 동형문제: the sample editor
};
RowOption row_option_for(std::string_view type);
// The opener name of a type ("내용일치(한)" -> "내용일치한_option").
std::string option_opener_for(std::string_view type);

struct ComposerRow {
  std::string passage;  // a queue id, or kChoosePassage
  std::string type;
  std::string level = "Normal";
  bool hard_offered() const;  // the type is of 실모rows_with_hard_level
  std::string key() const;    // passage, " // ", type, "_", level (the mock-test mark key)
};

class ComposerModel {
 public:
  ComposerModel(std::vector<std::string> queue_ids, TypeList types = 실모rows(),
                TypeList hard_types = 실모rows_with_hard_level());

  const std::vector<std::string>& queue_ids() const { return queue_ids_; }
  const TypeList& types() const { return types_; }
  const std::vector<ComposerRow>& rows() const { return rows_; }
  int row_count() const { return static_cast<int>(rows_.size()); }

  // A new row at the end, with its defaults (n-th queue id, the row above's type and level).
  void add_row();
  // Removes a row (0-based); the rows below move up.
  void delete_row(int index);
  void set_passage(int index, const std::string& passage);
  // The type-change handling: a type without Hard sets "Normal".
  void set_type(int index, const std::string& type);
  // Sets the level when the row's type offers it (else "Normal").
  void set_level(int index, const std::string& level);
  // 전부 Hard 선택: every row that offers Hard.
  void set_all_hard();
  // 유형 랜덤 선택: false when there are no types.
  bool randomize_types(std::mt19937& rng);
  // A preset record {"types": [...], "hardness": [...]} applied to the existing rows.
  void apply_preset(const ojson& record);
  // The record of the rows' types and levels.
  ojson preset_record() const;

  // The three checks of 출제시작: the warning text, or nullopt when the rows may be handed over.
  std::optional<std::string> start_warning() const;
  // The passages and type-level keys, row by row.
  std::vector<std::string> selected_waiting() const;
  std::vector<std::string> selected_types() const;

 private:
  std::vector<std::string> queue_ids_;
  TypeList types_;
  TypeList hard_types_;
  std::vector<ComposerRow> rows_;
};

}  // namespace kestrin::options

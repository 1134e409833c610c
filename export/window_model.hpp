#pragma once
// The export window's rules, without widgets: which rows the workbook gives, their order, the
// tick map and its buttons, the check-box and row-order presets, the passage-id box's text and
// the submit's checks. The window (export/ui/export_window.*) draws what this model says and
// forwards every control to it; tests drive the model directly.
//
// Rows: every question or material type of DEFAULT_ROWS_ORDER that has a type sheet, then the
// mock-test sheets ("실전모의고사…") and the past-exam set sheets ("기출문제세트…"). A type row has
// one box per level sheet present, keyed "<type>_<level>"; a mock-test or past-exam row one box
// "선택", keyed by the sheet name. The tick map outlives redraws: a redraw replaces the entries of
// the rows it draws (from last_checkbox_ext_state.json) and keeps the others.
//
// State files are written as the window's operations happen (see state_files.hpp); a failed
// write is logged and the model goes on with what it holds in memory.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/state_files.hpp"
#include "shell/core/checkbox_presets.hpp"

namespace kestrin::word_export {

enum class RowKind { QuestionType, MaterialType, MockTest, PastExamSet };
RowKind row_kind(const std::string& name);
// The strip colour of a row kind ("#B6C2B7", "#CBCBCB", "#9AB09F", "#A8C1AC").
const char* row_colour(RowKind kind);

inline constexpr const char* kMockTestPrefix = "실전모의고사";
inline constexpr const char* kPastExamPrefix = "기출문제세트";

struct DynamicRows {
  RowList type_rows;           // DEFAULT_ROWS_ORDER names that have a sheet, in that order
  OrderedMap<RowList> levels;  // type -> levels in sheet order
  RowList mock_rows;           // the bare "실전모의고사" first, others by code point
  RowList past_rows;           // likewise with "기출문제세트"
};
DynamicRows get_dynamic_rows_and_levels(const std::vector<std::string>& sheetnames);
// The order "순서 초기화" gives the mock-test and past-exam rows: by the first run of decimal
// digits as a number, names without digits last, stable.
RowList sort_by_first_number(RowList names);
// The order at opening: the saved order merged with the rows present (see the window's header).
// An empty `saved` gives the rows in their own order.
RowList initial_order(const RowList& saved, const DynamicRows& rows);

struct BoxSpec {
  std::string key;    // tick-map key
  std::string label;  // "Normal", "Hard" or "선택"
  int column = 0;     // 0: first box column ("Normal" and "선택"), 1: second
};
struct RowLine {
  std::string name;
  RowKind kind = RowKind::QuestionType;
  std::vector<BoxSpec> boxes;
};

// The passage-id box's text after "대기열 가져오기": the box's non-blank lines, joined and
// trimmed, a line end when that is not empty, then every non-blank id of column A with a line end.
std::string append_queue_ids(const std::string& box_text, const std::vector<std::string>& queue_ids);
// Column A of the queue sheet "대기열" of the saved workbook, row 1 on, each cell in its text form
// (an empty cell as ""); nullopt when the workbook cannot be read or has no queue sheet. Opens the
// file read-only; safe off the UI thread.
std::optional<std::vector<std::string>> read_queue_column(const std::filesystem::path& workbook);

class ExportWindowModel {
 public:
  ExportWindowModel(ExportStateFiles files, CheckboxPresetStore& presets);

  const ExportStateFiles& files() const { return files_; }

  // Opening: rows and levels from the sheet names, the initial order (written at once when no
  // order was saved), the row-order presets, then the first draw.
  void open(const std::vector<std::string>& sheetnames);

  const RowList& rows() const { return rows_; }
  const TickMap& ticks() const { return ticks_; }
  const std::vector<RowLine>& lines() const { return lines_; }
  bool tick(const std::string& key) const { return ticks_.get(key, false); }
  void set_tick(const std::string& key, bool on) { ticks_.set(key, on); }

  // Redraws the current row list: boxes from `levels`, ticks of the drawn keys from the tick file;
  // writes rows_order.json.
  void redraw();
  // "▲" (-1) / "▼" (+1): writes the ticks, then swaps with the neighbour when there is one.
  void move_row(std::size_t index, int direction);
  // "순서 초기화".
  void reset_order();
  // "전체선택"; "N 전체" / "H 전체" with "Normal" / "Hard". None writes a file.
  void toggle_all();
  void toggle_level(const std::string& level);

  // ---- check-box presets (the shared map) -------------------------------------------------
  std::vector<std::string> preset_names() const { return presets_.map.keys(); }
  // Sets the ticks of the preset's keys that the tick map has; writes the tick file in any case.
  void load_preset(const std::string& name);
  // An empty name does nothing (false). The preset becomes the whole tick map.
  bool save_preset(const std::string& name);
  bool delete_preset(const std::string& name);

  // ---- row-order presets ------------------------------------------------------------------
  std::vector<std::string> row_order_preset_names() const { return row_presets_.keys(); }
  // Reads the file again; when it holds the name the rows become that list (and are redrawn).
  bool load_row_order_preset(const std::string& name);
  bool save_row_order_preset(const std::string& name);
  bool delete_row_order_preset(const std::string& name);

  // ---- submit and close -------------------------------------------------------------------
  enum class SubmitCheck { Ok, NoPassageIds, NothingTicked };
  // The submit's checks and state writes (the style record aside): the box check, the text file
  // (written before the tick check), the tick check, then the tick and order files.
  SubmitCheck submit(const std::string& box_text, bool shows_placeholder);
  // "취소", Escape, the close box: the ticks and the box's whole text.
  void close(const std::string& box_whole_text);

 private:
  void write_ticks();
  void draw_lines();

  ExportStateFiles files_;
  CheckboxPresetStore& presets_;
  std::vector<std::string> sheetnames_;
  DynamicRows dynamic_;
  RowList rows_;
  TickMap ticks_;
  std::vector<RowLine> lines_;
  RowOrderPresets row_presets_;
};

}  // namespace kestrin::word_export

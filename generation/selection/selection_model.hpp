#pragma once
// The make-questions window without its widgets: the tick maps and counts of its three tabs, the
// passage-id boxes, the select-all and count rules, the presets, the remembered state and the
// submission. The window shows this state and hands every user action to it; messages and
// questions go back through SelectionUi, so the rules run and are tested without a display.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "generation/selection/collected_data.hpp"
#include "generation/selection/presets.hpp"
#include "generation/selection/queue_ids.hpp"
#include "generation/selection/selection_keys.hpp"
#include "generation/selection/state_files.hpp"

namespace kestrin {

enum class NoticeKind { Info, Warning, Error };
struct Notice {
  NoticeKind kind = NoticeKind::Info;
  std::string title;
  std::string text;
  bool operator==(const Notice&) const = default;
};

enum class Answer { Yes, No, Cancel };

// What the rules ask of the window.
class SelectionUi {
 public:
  virtual ~SelectionUi() = default;
  virtual void show(const Notice& notice) = 0;
  // A Yes / No / Cancel question; closing the box is Cancel.
  virtual Answer ask(const std::string& title, const std::string& text) = 0;
  // The parallel-question sample editor (동형문제_option); opens without waiting.
  virtual void open_sample_editor() = 0;
  // The custom prompt editor (update_prompt); opens without waiting.
  virtual void open_prompt_editor() = 0;
  // The choose-folder dialog, starting in `start` when given; nullopt when cancelled.
  virtual std::optional<std::string> choose_folder(const std::optional<std::string>& start) = 0;
};

// A passage-id box. While its grey placeholder shows it reads as empty for every reader.
// While it waits for the queue sheet's ids (read off the UI thread) it is empty and is neither
// stored nor submitted; an edit of the teacher's meanwhile ends the wait, the queue's ids then
// leaving the box as the teacher made it.
struct PassageBox {
  std::string text;
  bool placeholder = false;
  bool waiting = false;
  std::string value() const { return placeholder ? std::string() : text; }
};

// Placeholders and labels shared with the window.
inline constexpr const char* kPresetListPlaceholder = "불러올 이름 선택";
inline constexpr const char* kPresetNamePlaceholder = "저장할 이름 입력";

class MakeQuestionsModel {
 public:
  MakeQuestionsModel(std::filesystem::path app_data_dir, CheckboxPresetStore& presets,
                     MocktestPresetStore& mocktest_presets);

  // ---- state: set anew by every opening, readable after the window closed ----------------------
  TickMap 문제checkbox_vars;  // 39 keys
  TickMap 자료checkbox_vars;  // 8 keys
  TickMap 실모checkbox_vars;  // 7 "<type>_Hard" keys
  CountMap 실모entry_vars;    // 18 types -> count text
  std::string 총문항수_var;
  SelectionGroups groups;
  std::array<PassageBox, kSelectionTabCount> boxes;
  // The remember flags (출제창_..._지문번호기억_var), kept for the program's life.
  std::array<bool, kSelectionTabCount> remember{};

  // ---- what submissions leave behind -------------------------------------------------------
  CollectedData collected_data;
  std::string existing_prompt;
  std::optional<std::string> tts_file_path;

  // The name both check-box preset lists show, and the mock-test list's ("" = the placeholder).
  std::string preset_shown;
  std::string 실모preset_shown;

  // How a box is filled from the queue sheet (tests replace it).
  QueueIdsReader read_queue_ids = read_queue_passage_ids;

  const SelectionStateFiles& files() const { return files_; }
  PassageBox& box(SelectionTab tab) { return boxes[static_cast<int>(tab)]; }
  const PassageBox& box(SelectionTab tab) const { return boxes[static_cast<int>(tab)]; }

  // ---- opening ----------------------------------------------------------------------------
  // Builds the state of a new opening: fresh maps with the remembered ticks, counts and total,
  // the groups 문제 on and 자료/실모 off, the remember flags, and each box either remembered
  // (flag on) or filled from the queue sheet of `excel_file` (flag off).
  // The queue sheet is read once, for every box that fills from it.
  void open(const std::optional<std::string>& excel_file);
  // The same opening with the queue sheet not read yet: each box that fills from it is left
  // empty and waiting until take_queue_ids. True when a box waits.
  bool open_waiting_for_queue(const std::optional<std::string>& excel_file);
  // The queue sheet read (read_queue_ids, off the UI thread): every waiting box fills from it as
  // "대기열 가져오기" fills it, and waits no more.
  void take_queue_ids(const std::optional<std::string>& excel_file, const QueueIdsRead& queue);
  // Whether a box waits for the queue sheet's ids.
  bool waits_for_queue() const;
  // "대기열 가져오기": fills the tab's box from the saved workbook's queue sheet. Without a path an
  // error notice and the box unchanged; a workbook without a queue sheet leaves it unchanged
  // silently; a read failure leaves it unchanged and is logged.
  std::optional<Notice> fetch_from_waiting_sheet(SelectionTab tab, const std::optional<std::string>& excel_file);
  // The same with the queue sheet already read (nullptr: read it now); the box waits no more.
  std::optional<Notice> fetch_from_waiting_sheet(SelectionTab tab, const std::optional<std::string>& excel_file,
                                                 const QueueIdsRead* queue);
  // "지우기" under a box: empty, placeholder showing.
  void clear_box(SelectionTab tab);
  // The teacher's edit of a box: its text as the box shows it. A box waiting for the queue sheet's
  // ids waits no more (they leave it as the teacher made it); true when it was waiting.
  bool edit_box(SelectionTab tab, std::string text);
  // A remember box clicked: the flag is stored at once.
  void set_remember(SelectionTab tab, bool value);

  // ---- groups and select-all ------------------------------------------------------------------
  // Choosing a tab turns its group on and the other two off.
  void on_tab_clicked(SelectionTab tab);
  // "전체선택" for a level: unticks every box of that level on the tab when all are ticked, else
  // ticks them all. Levels: Normal/Hard on 문제출제, Normal on 자료제작, Hard (고난도) on 실전모의.
  void toggle_all(SelectionTab tab, std::string_view level);
  // "전체해제" on 문제출제.
  void untoggle_all();
  // The run's key walk over the current ticks and groups.
  TickMap combined_state() const;

  // ---- mock-test counts ---------------------------------------------------------------------
  static bool validate_numeric_input(std::string_view text);
  // 입력된지문수_var: the non-blank lines of the 실전모의 box.
  int passage_count() const;
  // total_number_entry_var: the sum of the counts that hold a number.
  std::int64_t calculate_total_entries() const;
  // Whether the sum field is marked (sum above the total; an empty total counts as 0).
  bool sum_exceeds_total() const;
  // An edit of the total: refused (false) unless digits or empty; then the cap against the
  // passage count may replace it, with the warning in `cap_warning`.
  bool set_total(const std::string& text, std::optional<Notice>* cap_warning = nullptr);
  // A count typed: refused (false) unless digits or empty, or for an unknown type.
  bool set_count(std::string_view type, const std::string& text);
  // "유형 랜덤선택": `total` draws with replacement over the 18 types; an error notice without a total.
  std::optional<Notice> random_select_function(std::mt19937& rng);
  // "지우기" under the counts.
  void random_select_clear();

  // ---- presets ----------------------------------------------------------------------------
  std::vector<std::string> preset_names() const { return presets_.map.keys(); }
  std::vector<std::string> 실모preset_names() const { return mocktest_presets_.map.keys(); }
  // Stores the 47 ticks of both tabs under the name and writes the file. An empty name does
  // nothing. When the file cannot be written the change is taken back and false returned.
  bool save_preset(const std::string& name);
  // Applies the "문제_" and "자료_" keys of a preset; false when there is no such name.
  bool load_preset(const std::string& name);
  bool delete_preset(const std::string& name);
  bool save_preset실모(const std::string& name);
  // Applies the ticks and counts and types the total in (the cap may warn).
  bool load_preset실모(const std::string& name, std::optional<Notice>* cap_warning = nullptr);
  bool delete_preset실모(const std::string& name);

  // ---- closing and submission -----------------------------------------------------------------
  // Snapshots of the tick maps and of the mock-test tab as the state files hold them.
  TickMap all_ticks() const;
  MocktestState mocktest_state() const;
  // "취소", Escape or the close box: stores ticks, mock-test tab, groups and the three box texts
  // (a box still waiting for the queue leaves its stored text as it was).
  void cancel_select();
  // "출제 시작": runs the checks in order. A failing check shows its message (or opens an editor)
  // and returns nullopt with nothing recorded or stored. Otherwise collected_data is replaced,
  // the box texts, ticks, mock-test tab and groups are stored, and the run's selection returned.
  // While a box waits for the queue nothing is checked or stored: nullopt.
  std::optional<SubmittedSelection> submit_selections(SelectionUi& ui);

 private:
  bool write_presets();
  bool write_실모presets();
  // `wait`: the boxes that fill from the queue wait for it instead (no `queue` then).
  void open_with(const std::optional<std::string>& excel_file, const QueueIdsRead* queue, bool wait = false);

  std::filesystem::path app_data_dir_;
  SelectionStateFiles files_;
  CheckboxPresetStore& presets_;
  MocktestPresetStore& mocktest_presets_;
};

}  // namespace kestrin

#pragma once
// One pass of a generation run over the question workbook: for each ticked type-level key and
// each of its passage ids, find the passage, decide the target row of the key's type sheet, get
// a result text (backend, or a local quiz maker), split it into cells, write the row and save.
// Runs on a worker thread; it touches no widget and reports through callbacks.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generation/selection/manual_marks.hpp"
#include "generation/core/backend_client.hpp"
#include "generation/mocktest/mocktest.hpp"
#include "generation/run/first_pass_steps.hpp"
#include "platform/tagger/pos_tagger.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/file_check.hpp"

namespace kestrin {

// What a run reads of the make-questions window's state and of collected_data.
struct RunSelection {
  std::vector<std::pair<std::string, bool>> question_keys;  // 문제checkbox_vars, in the tab's order
  std::vector<std::pair<std::string, bool>> material_keys;  // 자료checkbox_vars
  bool question_group = true;                               // 문제checked_var
  bool material_group = true;                               // 자료checked_var
  bool mocktest_group = false;                              // 실모checked_var
  std::vector<std::string> question_ids;                    // "지문번호모음_문제출제"
  std::vector<std::string> material_ids;                    // "지문번호모음_자료제작"
  mocktest::AutomaticInput mocktest;                        // the 실전모의 tab (collected_data)
  std::optional<std::string> tts_folder;                    // where passage audio goes
};

// Ids trimmed of surrounding white space, blank ones dropped, in their order; an id entered twice
// stays twice (the first pass then makes two rows for it).
std::vector<std::string> get_passage_ids(const std::vector<std::string>& raw);
// The ordered (key, tick) list a pass walks: the question keys when that group is set, then the
// material keys when that group is set.
std::vector<std::pair<std::string, bool>> get_combined_state(const RunSelection& selection);
// Whether a key takes the material tab's id list.
bool uses_material_ids(const std::string& key);

struct TargetRow {
  bool make = false;  // false: already done
  int row = 0;        // 1-based
  bool redo = false;  // the item redoes a row holding nothing or "Error"
};
// Where an item goes. `rows` are the type sheet's rows as text (columns A-C at least).
TargetRow should_insert_result(const std::string& passage_id, const std::vector<std::vector<std::string>>& rows,
                               const std::set<std::string>& present_ids);
// Column-A values of the sheet, trimmed, as text (numbers in their text form); empty cells left out.
std::set<std::string> get_existing_passage_ids(const std::vector<std::vector<std::string>>& rows);

struct PassHooks {
  // Polled between keys, passages and pre-step items.
  std::function<bool()> stop_requested;
  // After a new type sheet was created and saved (refresh the sheet drop-down).
  std::function<void()> on_sheet_created;
  // After each item was written into the sheet named and saved (reload the shown sheet).
  std::function<void(const std::string& sheet)> on_item_saved;
  // 음성파일_Normal: passage audio for these ids (made on the first pass; the second only reports
  // ids missing from the queue).
  std::function<void(xlsx::Workbook&, const std::vector<std::string>& ids)> audio_step;
  // The mock test after the keys, when its group is set and STOP was not pressed (first pass
  // only), saving through the pass's own look (HeldWorkbook). Gives the failure that ended it,
  // "" when none: the pass then fails with it.
  std::function<MockTestOutcome(HeldWorkbook&)> mocktest_step;
  // Where the pass's workbook goes when its file is gone and no new file beside it could be
  // written (HeldWorkbook::RescueAsker); unset: nowhere.
  HeldWorkbook::RescueAsker ask_rescue_path;
};

struct PassInput {
  std::filesystem::path workbook;
  RunSelection selection;
  int pass_counter = 0;                                    // 0: first pass, 1: second
  std::map<std::string, std::string> manual_edited_texts;  // "id // type" -> marked passage
  // When set, marked copies are looked up here, live, for each item (instead of the map above).
  const ManualMarks* manual_marks = nullptr;
  // load_last_copy_question, before every 동형문제_Normal item: the sample held after the read,
  // nullopt when none was ever read (the loader has shown its notice; the pass then fails).
  std::function<std::optional<std::string>()> load_sample;
  // Generation of one item through the backend (fetch_and_retry_result); no text: no result.
  std::function<std::optional<std::string>(const GenerationRequest&)> fetch;
  std::string custom_prompt;
  std::string ai = "gpt-4o";
  const PosTagger* tagger = nullptr;
  unsigned random_seed = std::random_device{}();
};

struct PassOutcome {
  bool stopped = false;  // STOP was seen
  bool failed = false;   // the pass could not run (workbook unreadable, save failed, no sample)
  std::string error;     // why, for the run's error end
  // Another program changed the workbook since the pass opened or last saved it: the pass saved
  // nothing over it and ended; `error` then names the file and says what happened to it (the
  // run's log line is changed_elsewhere_line(error)).
  bool changed_elsewhere = false;
  // The file was gone (deleted or moved away): the pass's workbook went to a new file, which
  // `error` names (or says why none was written).
  bool file_gone = false;
  int items_written = 0;
  int items_failed = 0;
  std::vector<SavedItem> saved;  // every item this pass wrote and saved (the mock test's too), in order
  // The file the workbook went to when its own was gone (HeldWorkbook::rescued).
  std::optional<std::filesystem::path> rescued;
};

PassOutcome process_excel_pass(const PassInput& input, const PassHooks& hooks);

// The log line of a run that stopped before a save because the file had been changed elsewhere;
// `why` names the file and what happened to it (HeldWorkbook::save), and for a file gone where
// the run's work went.
std::string changed_elsewhere_line(const std::string& why, bool file_gone = false);
// The same line for a file still there, saying what it holds of `saved` (the items the run saved
// before the other program's save), as read back from `file`: that they are all there, or which
// of them are gone; when the file cannot be read, that this could not be told.
std::string changed_elsewhere_line(const std::string& why, const std::filesystem::path& file,
                                   const std::vector<SavedItem>& saved);

}  // namespace kestrin

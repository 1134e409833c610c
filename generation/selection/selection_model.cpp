/*
 * Holds the state of the make-questions window without drawing it: ticks, counts, passage boxes,
 * presets and the last submission. Opening lays stored values over fresh maps and fills each box
 * from its saved text or the queue sheet, at once or later through take_queue_ids. Edits then work
 * on those maps in place. submit_selections checks the state step by step, talking to the user
 * through SelectionUi, and stores and returns the selection once every check has passed;
 * cancel_select stores it without checking. Presets live in stores passed in by the caller, and a
 * change there is undone when its write fails.
 */
#include "generation/selection/selection_model.hpp"

#include <system_error>

#include "generation/core/generation_options.hpp"
#include "generation/selection/selection_text.hpp"
#include "platform/logger.hpp"

namespace kestrin {
namespace {

constexpr const char* kNoQueueFileMessage = "새 파일이 저장되지 않았거나 엑셀 파일이 로딩되지 않았습니다.";
constexpr const char* kCapMessage = "'출제할 총 문제 수'는 '입력된 총 지문 수'를 초과할 수 없습니다.";
constexpr const char* kRandomNoTotalMessage = "좌측 상단의 '총 문제 수'를 입력하세요.";

Notice error_notice(std::string title, std::string text) {
  return {NoticeKind::Error, std::move(title), std::move(text)};
}

// The characters after the first `marker`, at most `count` of them, stripped; "" without the marker.
std::string preview_after(const std::string& text, std::string_view marker, size_t count) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  return strip_text(first_chars(std::string_view(text).substr(at + marker.size()), count));
}

std::string join_words(const std::vector<std::string>& words, size_t count) {
  std::string out;
  for (size_t i = 0; i < words.size() && i < count; ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

}  // namespace

// The stored state is not read here; until the window is opened, the maps hold their keys unticked
// or empty and the total its default. files_ is built from the member, not from the parameter,
// which has been moved from by then, so app_data_dir_ must be declared before it.
MakeQuestionsModel::MakeQuestionsModel(std::filesystem::path app_data_dir, CheckboxPresetStore& presets,
                                       MocktestPresetStore& mocktest_presets)
    : app_data_dir_(std::move(app_data_dir)),
      files_(app_data_dir_),
      presets_(presets),
      mocktest_presets_(mocktest_presets) {
  문제checkbox_vars = make_tick_map(question_tick_keys());
  자료checkbox_vars = make_tick_map(material_tick_keys());
  실모checkbox_vars = make_tick_map(mocktest_hard_keys());
  실모entry_vars = make_count_map(mocktest_count_types());
  총문항수_var = kDefaultMocktestTotal;
}

// ---- opening ------------------------------------------------------------------------------

void MakeQuestionsModel::open(const std::optional<std::string>& excel_file) {
  // The sheet is read at most once, and only when some tab does not remember its text; the boxes
  // that need ids then share that one result.
  std::optional<QueueIdsRead> queue;
  for (int i = 0; i < kSelectionTabCount; ++i)
    if (!files_.load_remember_flag(static_cast<SelectionTab>(i)) && excel_file && !excel_file->empty()) {
      queue = read_queue_ids(*excel_file);
      break;
    }
  open_with(excel_file, queue ? &*queue : nullptr);
}

// Does the same reset as open but leaves the workbook alone and marks the boxes that need ids as
// waiting. True tells the caller that the sheet's content must still be handed to take_queue_ids.
bool MakeQuestionsModel::open_waiting_for_queue(const std::optional<std::string>& excel_file) {
  open_with(excel_file, nullptr, /*wait=*/true);
  return waits_for_queue();
}

// Only boxes still waiting are filled: one the user has typed in meanwhile lost the flag in
// edit_box and keeps its text. With an empty file name the fetch returns before it clears the
// flag, so pass the name that opening used.
void MakeQuestionsModel::take_queue_ids(const std::optional<std::string>& excel_file, const QueueIdsRead& queue) {
  for (int i = 0; i < kSelectionTabCount; ++i)
    if (boxes[i].waiting) fetch_from_waiting_sheet(static_cast<SelectionTab>(i), excel_file, &queue);
}

bool MakeQuestionsModel::waits_for_queue() const {
  for (const PassageBox& b : boxes)
    if (b.waiting) return true;
  return false;
}

void MakeQuestionsModel::open_with(const std::optional<std::string>& excel_file, const QueueIdsRead* queue, bool wait) {
  groups = SelectionGroups{};
  문제checkbox_vars = make_tick_map(question_tick_keys());
  자료checkbox_vars = make_tick_map(material_tick_keys());
  실모checkbox_vars = make_tick_map(mocktest_hard_keys());
  실모entry_vars = make_count_map(mocktest_count_types());

  const ojson last = files_.load_last_state();
  // Walking the map's own keys rather than the stored ones leaves out stale or unknown names; a
  // value that is not a boolean leaves its key unticked.
  for (TickMap* map : {&문제checkbox_vars, &자료checkbox_vars})
    for (const auto& key : map->keys())
      if (auto it = last.find(key); it != last.end() && it->is_boolean()) map->assign(key, it->get<bool>());

  const MocktestState mock = files_.load_last_state실모();
  for (const auto& [key, ticked] : mock.checkbox_vars) 실모checkbox_vars.assign(key, ticked);
  for (const auto& [type, text] : mock.entry_vars)
    if (is_digits_or_empty(text)) 실모entry_vars.assign(type, text);
  // A stored total with other characters becomes empty, not the constructor's default. It is not
  // capped here either, so submission has to compare it with the passages.
  총문항수_var = is_digits_or_empty(mock.총문항수) ? mock.총문항수 : std::string();

  for (int i = 0; i < kSelectionTabCount; ++i) {
    const auto tab = static_cast<SelectionTab>(i);
    remember[i] = files_.load_remember_flag(tab);
    boxes[i] = PassageBox{};
    // Three sources in this order: remembered text wins, then a box waits if the caller asked for
    // it, else the queue is used now. Without a file name the last branch leaves the box fresh,
    // and the notice it returns is dropped.
    if (remember[i]) {
      boxes[i].text = files_.load_box_text(tab);
    } else if (wait && excel_file && !excel_file->empty()) {
      boxes[i].waiting = true;
    } else {
      fetch_from_waiting_sheet(tab, excel_file, queue);
    }
  }
  preset_shown.clear();
  실모preset_shown.clear();
}

std::optional<Notice> MakeQuestionsModel::fetch_from_waiting_sheet(SelectionTab tab,
                                                                   const std::optional<std::string>& excel_file) {
  return fetch_from_waiting_sheet(tab, excel_file, nullptr);
}

std::optional<Notice> MakeQuestionsModel::fetch_from_waiting_sheet(SelectionTab tab,
                                                                   const std::optional<std::string>& excel_file,
                                                                   const QueueIdsRead* queue) {
  // A missing file name is the one case that yields a notice; a failed read is only logged and a
  // workbook without the sheet passes silently, both leaving the text as it was.
  if (!excel_file || excel_file->empty()) return error_notice("Error", kNoQueueFileMessage);
  const QueueIdsRead r = queue ? *queue : read_queue_ids(*excel_file);
  // Cleared for every outcome once a result is in, since a box left waiting would keep blocking
  // submission.
  box(tab).waiting = false;
  switch (r.status) {
    case QueueIdsRead::Status::NoQueueSheet:
      return std::nullopt;
    case QueueIdsRead::Status::Failed:
      app_logger().error("대기열의 지문번호를 가져오지 못했습니다: " + r.error);
      return std::nullopt;
    case QueueIdsRead::Status::Ok:
      break;
  }
  box(tab) = PassageBox{r.text, false};
  return std::nullopt;
}

void MakeQuestionsModel::clear_box(SelectionTab tab) { box(tab) = PassageBox{"", true}; }

// Typing ends the wait for the queue, and the return value tells the caller whether it did.
// Emptying the text does not bring the placeholder back; clear_box does that.
bool MakeQuestionsModel::edit_box(SelectionTab tab, std::string text) {
  PassageBox& b = box(tab);
  const bool waited = b.waiting;
  b.text = std::move(text);
  if (!b.text.empty()) b.placeholder = false;
  b.waiting = false;
  return waited;
}

void MakeQuestionsModel::set_remember(SelectionTab tab, bool value) {
  remember[static_cast<int>(tab)] = value;
  files_.save_remember_flag(tab, value);
}

// ---- groups and select-all ------------------------------------------------------------------

void MakeQuestionsModel::on_tab_clicked(SelectionTab tab) {
  groups.문제 = tab == SelectionTab::Questions;
  groups.자료 = tab == SelectionTab::Materials;
  groups.실모 = tab == SelectionTab::MockTest;
}

// Works on one level at a time: if every key of that level is ticked they are all cleared,
// otherwise all are ticked. With three of four ticked, the first call ticks the fourth and a
// second clears all four. The keys are gathered first because the common state must be known
// before one of them changes.
void MakeQuestionsModel::toggle_all(SelectionTab tab, std::string_view level) {
  TickMap& map = tab == SelectionTab::Questions   ? 문제checkbox_vars
                 : tab == SelectionTab::Materials ? 자료checkbox_vars
                                                  : 실모checkbox_vars;
  std::vector<std::string> keys;
  for (const auto& key : map.keys())
    if (key_level(key) == level) keys.push_back(key);
  bool all = !keys.empty();
  for (const auto& key : keys) all = all && map.get(key);
  for (const auto& key : keys) map.assign(key, !all);
}

void MakeQuestionsModel::untoggle_all() {
  for (const auto& key : 문제checkbox_vars.keys()) 문제checkbox_vars.assign(key, false);
}

TickMap MakeQuestionsModel::combined_state() const {
  // Borrows the submission's own walk, so the window and the run cannot disagree on order or on
  // which groups count.
  SubmittedSelection s;
  s.문제checkbox_vars = 문제checkbox_vars;
  s.자료checkbox_vars = 자료checkbox_vars;
  s.groups = groups;
  return s.combined_state();
}

// ---- mock-test counts ---------------------------------------------------------------------

bool MakeQuestionsModel::validate_numeric_input(std::string_view text) { return is_digits_or_empty(text); }

int MakeQuestionsModel::passage_count() const { return count_nonblank_lines(box(SelectionTab::MockTest).value()); }

std::int64_t MakeQuestionsModel::calculate_total_entries() const {
  // The sum stops at INT64_MAX instead of overflowing: the test compares with the room left,
  // INT64_MAX - sum, before adding. A text that does not parse counts as nothing.
  std::int64_t sum = 0;
  for (const auto& [type, text] : 실모entry_vars)
    if (auto n = parse_digits(text)) sum = (*n > INT64_MAX - sum) ? INT64_MAX : sum + *n;
  return sum;
}

bool MakeQuestionsModel::sum_exceeds_total() const {
  return calculate_total_entries() > parse_digits(총문항수_var).value_or(0);
}

// Rejected text leaves the total as it was. A number above the passage count is lowered to that
// count and reported: 30 with 20 passages becomes "20". True therefore means accepted, not
// necessarily unchanged, and an empty text passes as no total.
bool MakeQuestionsModel::set_total(const std::string& text, std::optional<Notice>* cap_warning) {
  if (cap_warning) cap_warning->reset();
  if (!validate_numeric_input(text)) return false;
  총문항수_var = text;
  const auto total = parse_digits(총문항수_var);
  const int count = passage_count();
  if (total && *total > count) {
    if (cap_warning) *cap_warning = Notice{NoticeKind::Warning, "경고", kCapMessage};
    총문항수_var = std::to_string(count);
  }
  return true;
}

bool MakeQuestionsModel::set_count(std::string_view type, const std::string& text) {
  if (!validate_numeric_input(text)) return false;
  return 실모entry_vars.assign(type, text);
}

// Deals the total out one question at a time, each to a type drawn with equal chance, so the
// counts add up to the total again. A total of 5 might give 2, 2 and 1, while types that drew
// nothing stay empty. The list of types must not be empty, since its size minus 1 would wrap to a
// huge upper bound.
std::optional<Notice> MakeQuestionsModel::random_select_function(std::mt19937& rng) {
  const auto total = parse_digits(총문항수_var);
  // Checked before the old counts are cleared, so a missing total costs the user nothing.
  if (!total) return error_notice("오류", kRandomNoTotalMessage);
  random_select_clear();
  const auto types = 실모entry_vars.keys();
  std::vector<std::int64_t> counts(types.size(), 0);
  std::uniform_int_distribution<size_t> pick(0, types.size() - 1);
  for (std::int64_t i = 0; i < *total; ++i) ++counts[pick(rng)];
  for (size_t i = 0; i < types.size(); ++i)
    if (counts[i] > 0) 실모entry_vars.assign(types[i], std::to_string(counts[i]));
  return std::nullopt;
}

void MakeQuestionsModel::random_select_clear() {
  for (const auto& type : 실모entry_vars.keys()) 실모entry_vars.assign(type, "");
}

// ---- presets ------------------------------------------------------------------------------

bool MakeQuestionsModel::write_presets() {
  WriteResult r = save_presets_to_file_추출창(presets_.file, presets_.map);
  if (!r)
    app_logger().error("선택조합을 저장하지 못했습니다: " + presets_.file.filename().string() + " (" + r.error + ")");
  return r.ok;
}

bool MakeQuestionsModel::write_실모presets() {
  WriteResult r = save_실모presets_to_file(mocktest_presets_.file, mocktest_presets_.map);
  if (!r)
    app_logger().error("선택조합을 저장하지 못했습니다: " + mocktest_presets_.file.filename().string() + " (" +
                       r.error + ")");
  return r.ok;
}

bool MakeQuestionsModel::save_preset(const std::string& name) {
  if (name.empty()) return false;
  CheckboxPreset preset;
  for (const auto& [key, ticked] : 문제checkbox_vars) preset.set(kQuestionPresetPrefix + key, ticked);
  for (const auto& [key, ticked] : 자료checkbox_vars) preset.set(kMaterialPresetPrefix + key, ticked);
  // The new preset goes into the map first because the writer saves the whole map; this copy
  // brings the old state back if the write fails, so memory does not offer a preset the file
  // lacks.
  const CheckboxPresetMap before = presets_.map;
  presets_.map.set(name, std::move(preset));
  if (!write_presets()) {
    presets_.map = before;
    return false;
  }
  preset_shown = name;
  return true;
}

bool MakeQuestionsModel::load_preset(const std::string& name) {
  const CheckboxPreset* preset = presets_.map.find(name);
  if (!preset) return false;
  const std::string_view q = kQuestionPresetPrefix, m = kMaterialPresetPrefix;
  // The prefix chooses the map and is cut off: "문제_순서_Normal" sets "순서_Normal" of the questions.
  // Entries with another prefix are passed over, and ticks the preset does not name stay as they
  // are.
  for (const auto& [key, ticked] : *preset) {
    const std::string_view k = key;
    if (k.substr(0, q.size()) == q)
      문제checkbox_vars.assign(k.substr(q.size()), ticked);
    else if (k.substr(0, m.size()) == m)
      자료checkbox_vars.assign(k.substr(m.size()), ticked);
  }
  preset_shown = name;
  return true;
}

bool MakeQuestionsModel::delete_preset(const std::string& name) {
  if (name.empty() || !presets_.map.contains(name)) return false;
  // The same write-or-restore step as in save_preset; the shown name is cleared only once the file
  // is written.
  const CheckboxPresetMap before = presets_.map;
  presets_.map.erase(name);
  if (!write_presets()) {
    presets_.map = before;
    return false;
  }
  preset_shown.clear();
  return true;
}

bool MakeQuestionsModel::save_preset실모(const std::string& name) {
  if (name.empty()) return false;
  MocktestPreset preset{실모checkbox_vars, 실모entry_vars, 총문항수_var};
  const MocktestPresetMap before = mocktest_presets_.map;
  mocktest_presets_.map.set(name, std::move(preset));
  if (!write_실모presets()) {
    mocktest_presets_.map = before;
    return false;
  }
  실모preset_shown = name;
  return true;
}

bool MakeQuestionsModel::load_preset실모(const std::string& name, std::optional<Notice>* cap_warning) {
  if (cap_warning) cap_warning->reset();
  const MocktestPreset* preset = mocktest_presets_.map.find(name);
  if (!preset) return false;
  // Ticks and counts are laid over the current ones without clearing them first, so a type absent
  // from the preset keeps its count.
  for (const auto& [key, ticked] : preset->checkbox_vars) 실모checkbox_vars.assign(key, ticked);
  for (const auto& [type, text] : preset->entry_vars) 실모entry_vars.assign(type, text);
  // The total is typed in: emptied, then the preset's text goes through the key check and the cap.
  총문항수_var.clear();
  // set_total leaves the field alone when it rejects a text, so the clearing above makes such a
  // preset end with no total instead of the earlier one.
  set_total(preset->총문항수, cap_warning);
  실모preset_shown = name;
  return true;
}

bool MakeQuestionsModel::delete_preset실모(const std::string& name) {
  if (name.empty() || !mocktest_presets_.map.contains(name)) return false;
  const MocktestPresetMap before = mocktest_presets_.map;
  mocktest_presets_.map.erase(name);
  if (!write_실모presets()) {
    mocktest_presets_.map = before;
    return false;
  }
  실모preset_shown.clear();
  return true;
}

// ---- closing and submission ---------------------------------------------------------------

TickMap MakeQuestionsModel::all_ticks() const {
  // Unlike combined_state this ignores the groups, so ticks on a tab not in use are stored too.
  TickMap out = 문제checkbox_vars;
  for (const auto& [key, ticked] : 자료checkbox_vars) out.set(key, ticked);
  return out;
}

MocktestState MakeQuestionsModel::mocktest_state() const {
  MocktestState s;
  s.checkbox_vars = 실모checkbox_vars;
  s.entry_vars = 실모entry_vars;
  s.총문항수 = 총문항수_var;
  s.지문번호입력창 = strip_text(box(SelectionTab::MockTest).value());
  return s;
}

void MakeQuestionsModel::cancel_select() {
  files_.save_last_state(all_ticks());
  files_.save_last_state실모(mocktest_state());
  files_.save_checkbox_states(groups);
  // A box still waiting holds no ids yet; saving it would overwrite the stored text with nothing.
  for (int i = 0; i < kSelectionTabCount; ++i)
    if (!boxes[i].waiting) files_.save_box_text(static_cast<SelectionTab>(i), boxes[i].value());
}

// Returns nothing whenever a check fails or the user turns away to an editor, and the selection is
// stored only after the last check. Two things change earlier: existing_prompt is read afresh, and
// a chosen audio folder is remembered even if creating it then fails.
std::optional<SubmittedSelection> MakeQuestionsModel::submit_selections(SelectionUi& ui) {
  if (waits_for_queue()) return std::nullopt;  // the window takes no submission until the ids are in
  // 1. Passages must be entered on the question tab, whatever tabs are in use.
  if (is_blank(box(SelectionTab::Questions).value())) {
    ui.show({NoticeKind::Warning, "Warning",
             "문제를 출제하려면 메인 화면에서 '지문번호'와 '지문'을 먼저 입력해야 합니다."});
    return std::nullopt;
  }
  // 2. The ticks that ask questions, and the prompt as stored now.
  const bool custom = 자료checkbox_vars.get("커스텀_Normal");
  const bool audio = 자료checkbox_vars.get("음성파일_Normal");
  const bool parallel = 문제checkbox_vars.get("동형문제_Normal");
  const bool grammar1 = 문제checkbox_vars.get("어법1단계_Normal");
  existing_prompt = load_custom_prompt(app_data_dir_);

  // 3. Question group.
  bool drop_parallel = false;
  if (groups.문제) {
    if (grammar1)
      ui.show({NoticeKind::Info, "Info", "'어법1단계'는 반드시 결과물을 검토하세요 (괄호 좌측이 정답, 우측이 오답)"});
    if (parallel) {
      std::error_code ec;
      // With an error code, exists reports false instead of throwing, so an unreachable file takes
      // the path of a missing sample.
      const bool stored = std::filesystem::exists(app_data_dir_ / kLastCopyQuestionFileName, ec);
      CopyQuestionLoad sample;
      if (stored) {
        sample = read_last_copy_question(app_data_dir_);
        if (sample.status == CopyQuestionLoad::Status::Failed) {
          ui.show(error_notice(sample.message_title(), sample.message_text()));
          return std::nullopt;
        }
      }
      // A file that was read but gave no sample is treated like a missing one; only a failed read
      // has stopped the submission above.
      if (sample.status != CopyQuestionLoad::Status::Loaded) {
        switch (ui.ask("오류", "제작할 동형문제의 샘플이 없습니다. 지금 작성하시겠습니까?")) {
          case Answer::Yes:
            ui.open_sample_editor();
            return std::nullopt;
          case Answer::Cancel:
            return std::nullopt;
          case Answer::No:
            // Without a sample every parallel item would fail: the run goes on without them.
            drop_parallel = true;
            break;
        }
      } else {
        const std::string preview = "[Passage]\n" + preview_after(sample.text, "[Passage]", 50) +
                                    "...\n\n[Question]\n" + preview_after(sample.text, "[Question]", 50) + "...";
        switch (ui.ask("확인", "현재 입력된 동형문제 샘플:\n\n" + preview +
                                   "\n\n위 샘플을 바탕으로 동형문제를 출제하시겠습니까?")) {
          case Answer::Yes:
            break;
          // Here No turns the sample down and opens the editor, whereas No to the question above
          // goes on without a sample.
          case Answer::No:
            ui.open_sample_editor();
            return std::nullopt;
          case Answer::Cancel:
            return std::nullopt;
        }
      }
    }
  }

  // 4. Mock-test group: a total, not above the entered passages, equal to the sum of the counts.
  if (groups.실모) {
    const int line_number = passage_count();
    const std::int64_t sum = calculate_total_entries();
    if (총문항수_var.empty()) {
      ui.show(error_notice("오류", "<실전모의>에서 출제할 '총 문항 수'를 입력하세요."));
      return std::nullopt;
    }
    const std::int64_t total = parse_digits(총문항수_var).value_or(0);
    const std::string t = std::to_string(total);
    // The cap from set_total is checked again because passages may have been removed since the
    // total was typed: 20 stays 20 when the box shrinks to 15 lines.
    if (total > line_number) {
      ui.show(error_notice("오류", "<실전모의>에서 출제할 지문 수가 부족합니다. \n총 " + t +
                                       "개의 문제를 만들려고 시도하였으나 입력된 지문 수는 " +
                                       std::to_string(line_number) + "개 뿐입니다."));
      return std::nullopt;
    }
    // Together with the next check this lets only an equal sum through: a total of 20 passes with
    // counts adding up to 20, but not with 21 or 19.
    if (total < sum) {
      ui.show(error_notice("오류", "<실전모의>에서 '입력된 문제 수 합계'가 너무 많습니다. \n총 " + t +
                                       "개의 문제를 만들려고 시도하였으나 '입력된 문제 수 합계'가 " +
                                       std::to_string(sum) + "개 입니다."));
      return std::nullopt;
    }
    if (total > sum) {
      ui.show(error_notice("오류", "<실전모의>에서 '입력된 문제 수 합계'가 부족합니다. \n총 " + t +
                                       "개의 문제를 만들려고 시도하였으나 '입력된 문제 수 합계'가 " +
                                       std::to_string(sum) + "개 입니다."));
      return std::nullopt;
    }
    // Counts that deal out 동형문제 items (typed, or drawn by "유형 랜덤선택") need the sample as
    // much as the question tab's tick does: without one the assembly would stop at the first such
    // row, halfway through its sheet. Nothing starts, and the loader's own notice says what to do.
    if (parse_digits(strip_text(실모entry_vars.get("동형문제"))).value_or(0) > 0) {
      const CopyQuestionLoad sample = read_last_copy_question(app_data_dir_);
      if (sample.status != CopyQuestionLoad::Status::Loaded) {
        const NoticeKind kind =
            sample.status == CopyQuestionLoad::Status::Failed ? NoticeKind::Error : NoticeKind::Info;
        ui.show({kind, sample.message_title(), sample.message_text()});
        return std::nullopt;
      }
    }
  }

  // 5. Material group.
  std::optional<std::string> audio_folder = tts_file_path;
  if (groups.자료) {
    if (custom) {
      if (existing_prompt.empty()) {
        switch (ui.ask("오류", "커스텀 프롬프트가 없습니다. 지금 작성하시겠습니까?")) {
          case Answer::Yes:
            ui.open_prompt_editor();
            return std::nullopt;
          case Answer::Cancel:
            return std::nullopt;
          case Answer::No:
            break;
        }
      } else {
        const std::string preview = join_words(split_words(existing_prompt), 10);
        switch (ui.ask("확인", "현재 프롬프트 내용: " + preview + "...\n이 프롬프트로 출제하시겠습니까?")) {
          case Answer::Yes:
            break;
          case Answer::No:
            ui.open_prompt_editor();
            return std::nullopt;
          case Answer::Cancel:
            return std::nullopt;
        }
      }
    }
    // With the material group on, a folder comes only from the choice below, and without the audio
    // tick the run gets none. With the group off, the earlier folder is kept.
    audio_folder.reset();
    if (audio) {
      ui.show({NoticeKind::Info, "폴더 선택", "음성파일을 저장할 폴더를 선택하세요."});
      std::optional<std::string> folder = ui.choose_folder(files_.get_last_tts_folder());
      if (folder && folder->empty()) folder.reset();
      if (folder) files_.set_last_tts_folder(*folder);
      if (!folder) {
        ui.show(error_notice("오류", "음성파일을 저장할 폴더가 선택되지 않았습니다."));
        return std::nullopt;
      }
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(*folder), ec);
      if (ec) {
        ui.show(error_notice("오류", "음성파일을 저장할 폴더를 만들지 못했습니다: " + ec.message()));
        return std::nullopt;
      }
      files_.set_last_tts_folder(*folder);
      audio_folder = folder;
    }
  }

  // Every check passed.
  if (drop_parallel) app_logger().info("동형문제 샘플이 없어 이번 출제에서 동형문제는 제외합니다.");
  // Held in a local until now, so a submission refused in between leaves the earlier folder in
  // place.
  tts_file_path = audio_folder;

  // 6. Record the selection.
  CollectedData data;
  data.지문번호모음_문제출제 = passage_id_list(box(SelectionTab::Questions).value());
  data.지문번호모음_자료제작 = passage_id_list(box(SelectionTab::Materials).value());
  data.entered_titles = passage_id_list(box(SelectionTab::MockTest).value());
  data.총문항수 = 총문항수_var;
  data.실모entry_vars = 실모entry_vars;
  data.실모checkbox_vars = 실모checkbox_vars;
  collected_data = data;

  // 7. The three boxes, then 8. the ticks, the mock-test tab and the groups.
  files_.save_box_text(SelectionTab::Questions, box(SelectionTab::Questions).value());
  files_.save_box_text(SelectionTab::Materials, box(SelectionTab::Materials).value());
  files_.save_box_text(SelectionTab::MockTest, box(SelectionTab::MockTest).value());
  files_.save_last_state(all_ticks());
  files_.save_last_state실모(mocktest_state());
  files_.save_checkbox_states(groups);

  SubmittedSelection out;
  out.collected_data = collected_data;
  out.문제checkbox_vars = 문제checkbox_vars;
  // The "No" holds for this run only: the tick stays as the user left it, in the window and in
  // the stored state.
  if (drop_parallel) out.문제checkbox_vars.assign("동형문제_Normal", false);
  out.자료checkbox_vars = 자료checkbox_vars;
  out.groups = groups;
  out.existing_prompt = existing_prompt;
  out.tts_file_path = tts_file_path;
  return out;
}

}  // namespace kestrin

/*
 * Runs one pass over the question workbook, turning ticked keys and passage ids into rows of the
 * type sheets. For each key it walks the ids, finds the passage, picks the target row, gets a
 * result, writes it and saves before the next item. A cache of the sheet being written spares a
 * full read per item and must be dropped when other code gets the workbook. Stops in long reads
 * and failures travel up as exceptions, while counts and saved items gather in one shared outcome.
 * The free functions hold the id and row rules and word the log line for a file changed elsewhere.
 */
#include "generation/run/generation_pass.hpp"

#include <algorithm>
#include <map>

#include "generation/core/generation_options.hpp"
#include "generation/core/quizzes.hpp"
#include "generation/core/result_split.hpp"
#include "platform/logger.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin {
namespace {

// Strips ASCII white space only; a full-width space is several bytes in UTF-8 and stays. Text of
// nothing but white space gives an empty string.
std::string trimmed(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool blank(const std::string& s) { return trimmed(s).empty(); }

// A short row reads as if its missing cells were empty. The static string gives the returned
// reference something that outlives the call.
const std::string& cell(const std::vector<std::string>& row, size_t c) {
  static const std::string empty;
  return c < row.size() ? row[c] : empty;
}

// STOP seen inside a long read: the pass ends as at any other look at the flag.
struct Stopped {};

// Ends the pass from any depth; run() copies it into the outcome. Both flags default to false, so
// an ordinary failure needs only a message.
struct PassError {
  std::string message;
  bool changed_elsewhere = false;
  bool file_gone = false;
};

// Serves a single pass: the outcome, the cache and the open workbook are never reset for a second
// run(). It keeps references to the input and hooks, which must outlive it.
class Pass {
 public:
  Pass(const PassInput& in, const PassHooks& hooks) : in_(in), hooks_(hooks), rng_(in.random_seed) {}

  PassOutcome run() {
    held_.set_rescue_asker(hooks_.ask_rescue_path);
    if (DocResult r = held_.open(in_.workbook); !r) {
      out_.failed = true;
      out_.error = r.error;
      return out_;
    }
    // The reads of a long queue look at STOP as they go, so it is answered in the middle of one.
    wb_.set_cancel_check(hooks_.stop_requested);
    if (in_.pass_counter == 0)
      app_logger().info(
          "\n★★★작업 시작 (출제 중엔 절대로 엑셀 파일을 열지 마세요)★★★\n※인공지능은 실수를 할 수 있습니다. 중요한 자료는 꼭 "
          "검토하세요.\n");
    question_ids_ = get_passage_ids(in_.selection.question_ids);
    material_ids_ = get_passage_ids(in_.selection.material_ids);
    try {
      for (const auto& [key, ticked] : get_combined_state(in_.selection)) {
        if (stop()) break;
        if (!ticked) continue;
        if (key == "음성파일_Normal") {
          // Dropped before the step gets the workbook, since it may change sheets; the next key
          // then reads them afresh.
          forget_written_rows();
          if (hooks_.audio_step) hooks_.audio_step(wb_, material_ids_);
          continue;
        }
        process_other_sheet(key);
      }
      forget_written_rows();
      // stop() is asked once more here because the flag may have been raised during the last key,
      // after its final look.
      if (!out_.stopped && in_.pass_counter == 0 && in_.selection.mocktest_group && !stop() && hooks_.mocktest_step) {
        const MockTestOutcome mock = hooks_.mocktest_step(held_);
        // Taken over before the failure check, so items the mock test saved before it failed are
        // still reported.
        out_.saved.insert(out_.saved.end(), mock.saved.begin(), mock.saved.end());
        if (mock.failed()) throw PassError{mock.error, mock.changed_elsewhere, held_.file_gone()};
      }
    } catch (const Stopped&) {
      out_.stopped = true;
    } catch (const PassError& e) {
      out_.failed = true;
      out_.error = e.message;
      out_.changed_elsewhere = e.changed_elsewhere;
      out_.file_gone = e.file_gone;
    }
    // Reached after a normal end, a stop and a failure alike, because each of these may follow a
    // save that had to go to another file.
    out_.rescued = held_.rescued();
    return out_;
  }

 private:
  // Latches: once STOP has been seen the pass stays stopped, even if the flag is cleared
  // afterwards.
  bool stop() {
    if (hooks_.stop_requested && hooks_.stop_requested()) out_.stopped = true;
    return out_.stopped;
  }

  // Every save of the pass: only while the file still holds what the pass opened or last saved,
  // so what another program saved into it meanwhile is never put back to the pass's copy.
  void save() {
    bool elsewhere = false;
    if (DocResult r = held_.save(elsewhere); !r) {
      // The message goes up without the save-error prefix, because the caller builds its own line
      // around it with changed_elsewhere_line().
      if (elsewhere) throw PassError{r.error, true, held_.file_gone()};
      throw PassError{"통합문서를 저장하지 못했습니다: " + r.error};
    }
  }

  void get_or_create_sheet(const std::string& name) {
    if (wb_.has_sheet(name)) return;
    if (auto st = wb_.add_sheet(name); !st) throw PassError{"시트를 만들지 못했습니다 (" + name + "): " + st.error};
    // Saved while still empty, before the hook runs, so whoever reacts to the hook finds the sheet
    // in the file.
    save();
    if (hooks_.on_sheet_created) hooks_.on_sheet_created();
  }

  std::vector<std::vector<std::string>> rows_of(const std::string& sheet) {
    std::vector<std::vector<std::string>> rows;
    if (auto st = wb_.read_sheet_text(sheet, rows, 5); !st) {
      // A cancelled read is no failure: Stopped unwinds to run(), which marks the outcome stopped
      // and leaves the error empty.
      if (st.code == xlsx::ErrorCode::Cancelled) throw Stopped{};
      throw PassError{st.error};
    }
    return rows;
  }

  // The rows (A-E as text) of the sheet items are being written into, as rows_of() gives them: read
  // once, then kept up to date with every row this pass writes there (note_written_row), so an item
  // does not read the whole sheet again. Read afresh for another sheet, and after anything else
  // that was handed the workbook (forget_written_rows).
  const std::vector<std::vector<std::string>>& written_rows(const std::string& sheet) {
    // The returned reference is good only until the cache is dropped or filled for another sheet,
    // so callers use it at once and do not keep it.
    if (!written_.has_value() || written_sheet_ != sheet) {
      written_.reset();
      written_ = rows_of(sheet);
      written_sheet_ = sheet;
    }
    return *written_;
  }
  void note_written_row(const std::string& sheet, int row) {
    if (!written_.has_value() || written_sheet_ != sheet) return;
    auto& rows = *written_;
    // A row appended below the end grows the cache: with 3 cached rows, writing row 4 adds one row
    // of five empty cells, filled in below.
    if (rows.size() < static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row), std::vector<std::string>(5));
    // Read back from the workbook instead of copied from what was written, so D and E are right
    // even when only A to C were written.
    for (int column = 1; column <= 5; ++column) {
      xlsx::Cell value;
      if (auto st = wb_.read_cell(sheet, row, column, value); !st) {
        written_.reset();
        throw PassError{st.error};
      }
      rows[static_cast<size_t>(row) - 1][static_cast<size_t>(column) - 1] = std::move(value.text);
    }
  }
  void forget_written_rows() { written_.reset(); }

  // The first row whose column A, trimmed, is the id: its cell in `column` (0-based), or nothing.
  std::optional<std::string> find_passage_in_sheet(const std::string& sheet, const std::string& id, size_t column) {
    if (!wb_.has_sheet(sheet)) return std::nullopt;
    return find_passage_in(rows_of(sheet), id, column);
  }
  static std::optional<std::string> find_passage_in(const std::vector<std::vector<std::string>>& rows,
                                                    const std::string& id, size_t column) {
    for (const auto& row : rows) {
      // The first row with the id decides. If its cell is empty the answer is nothing, even when a
      // later row with the same id has text.
      if (trimmed(cell(row, 0)) != id) continue;
      const std::string& value = cell(row, column);
      if (value.empty()) return std::nullopt;
      return value;
    }
    return std::nullopt;
  }

  void process_other_sheet(const std::string& key) {
    forget_written_rows();
    get_or_create_sheet(key);
    const std::vector<std::string>& ids = uses_material_ids(key) ? material_ids_ : question_ids_;
    // A snapshot from before the first item, not updated as rows are written. With "12" entered
    // twice and an empty sheet, neither counts as present, so they take rows 1 and 2; on the next
    // pass both find row 1 and are skipped if it is done.
    const std::set<std::string> present = get_existing_passage_ids(written_rows(key));

    std::string list_key;
    // These quizzes are cut from a word list, not from the passage, so the list sheet is filled
    // first for the same ids.
    if (key == "동반의어문제1_Normal" || key == "동반의어문제2_Normal") list_key = "동반의어_Normal";
    if (key == "영영정의문제_Normal") list_key = "영영정의_Normal";
    if (!list_key.empty()) {
      if (in_.pass_counter == 0)
        app_logger().info(
            list_key == "동반의어_Normal"
                ? "'동반의어문제'를 출제하기 위해 '동반의어'를 먼저 제작합니다. (이미 있는 경우 자동 스킵)"
                : "'영영정의문제'를 출제하기 위해 '영영정의'를 먼저 제작합니다. (이미 있는 경우 자동 스킵)");
      get_or_create_sheet(list_key);
      const std::set<std::string> list_present = get_existing_passage_ids(rows_of(list_key));
      for (const auto& id : ids) {
        if (stop()) return;
        auto passage = find_passage_in_sheet(kQueueSheetName, id, 1);
        if (!passage) {
          // Told on the second pass only, so a missing id is not logged twice in a run.
          if (in_.pass_counter == 1) app_logger().error("●지문번호 '" + id + "'가 '대기열'에 없습니다.");
          continue;
        }
        process_passage_for_sheet(id, *passage, list_key, list_present);
      }
    } else if (!wb_.has_sheet(kQueueSheetName)) {
      // Ends this key only; the pass goes on with the next. Keys with a list sheet do not come
      // here, as they can still work from lists made earlier.
      app_logger().error("Sheet '대기열' does not exist in the workbook.");
      return;
    }

    // Chosen after the list step, so the read below sees lists made a moment ago. For
    // "동반의어문제1_Normal" the text comes from column C of "동반의어_Normal"; a key without a list takes
    // column B of the queue.
    const std::string source_sheet = list_key.empty() ? kQueueSheetName : list_key;
    const size_t source_column = list_key.empty() ? 1 : 2;
    // "동형문제_Normal" gives "동형문제", so the marked copy of passage 12 is looked up as "12 // 동형문제".
    const std::string type = key.substr(0, key.find('_'));
    // The source sheet does not change while this key's items are written: read it once.
    const auto source_rows =
        wb_.has_sheet(source_sheet) ? rows_of(source_sheet) : std::vector<std::vector<std::string>>{};
    for (const auto& id : ids) {
      if (stop()) return;
      std::optional<std::string> passage;
      if (in_.manual_marks)
        passage = in_.manual_marks->find(id + " // " + type);
      else if (auto it = in_.manual_edited_texts.find(id + " // " + type); it != in_.manual_edited_texts.end())
        passage = it->second;
      // The source sheet is only the fallback: a marked copy, when there is one, wins over it.
      if (!passage) passage = find_passage_in(source_rows, id, source_column);
      if (!passage) {
        if (in_.pass_counter == 1) app_logger().error("●지문번호 '" + id + "'가 '" + source_sheet + "'에 없습니다.");
        continue;
      }
      if (key == "동형문제_Normal") {
        // Read afresh for every item: the sample editor may have changed it meanwhile.
        const std::optional<std::string> sample = in_.load_sample ? in_.load_sample() : std::nullopt;
        if (!sample)
          throw PassError{"동형문제 샘플이 제작되지 않았습니다. 'Make Questions'에서 동형문제 샘플을 먼저 입력하세요."};
        // From here on the combined text is the passage: it goes into the request and into column
        // B.
        passage = passage_with_sample(*sample, *passage);
      }
      process_passage_for_sheet(id, *passage, key, present);
    }
  }

  std::optional<std::string> item_result(const std::string& id, const std::string& passage, const std::string& key) {
    if (key == "동반의어문제1_Normal" || key == "동반의어문제2_Normal")
      return 동반의어문제출제(
          passage, key == "동반의어문제1_Normal" ? SynonymQuizKind::ChooseSynonym : SynonymQuizKind::ChooseNonSynonym,
          rng_);
    if (key == "영영정의문제_Normal") return 영영정의문제출제(passage, rng_);
    // Without a fetcher the item counts as failed, but the pass goes on.
    if (!in_.fetch) return std::nullopt;
    GenerationRequest request;
    request.sheet_type = key;
    request.title = id;
    request.passage = passage;
    request.custom_prompt = in_.custom_prompt;
    request.ai = in_.ai;
    return in_.fetch(request);
  }

  void process_passage_for_sheet(const std::string& id, const std::string& passage, const std::string& key,
                                 const std::set<std::string>& present) {
    // Decided before any result is asked for, so an item already done costs no request.
    const TargetRow target = should_insert_result(id, written_rows(key), present);
    if (!target.make) return;
    app_logger().info("●" + key + " - 출제중(" + id + ")");
    auto result = item_result(id, passage, key);
    // Nothing has been written at this point, so the row stays as it was and the next pass can try
    // the id again.
    if (!result || result->empty()) {
      app_logger().info("Failed to process passage_id " + id);
      ++out_.items_failed;
      return;
    }
    const std::string question = insert_result_into_sheet(key, target.row, id, passage, *result);
    // Must follow the write and come before the next item, whose free row is looked for in this
    // cache; otherwise it could be given the same row.
    note_written_row(key, target.row);
    save();
    ++out_.items_written;
    // Recorded after the save, with the very text put in column C, because
    // changed_elsewhere_line() later compares it exactly.
    out_.saved.push_back({key, id, question});
    if (hooks_.on_item_saved) hooks_.on_item_saved(key);
  }

  // Gives the question text written into column C.
  std::string insert_result_into_sheet(const std::string& key, int row, const std::string& id,
                                       const std::string& passage, const std::string& result) {
    static const LexiconTaggerFallback fallback;
    const PosTagger& tagger = in_.tagger ? *in_.tagger : fallback;
    // A text that cannot be cut becomes "Error" (the splitter logged why); the run goes on.
    SplitResult split = process_result_based_on_sheet_type(result, key, passage, id, tagger, rng_);
    std::vector<xlsx::Row> cells(1);
    cells[0].push_back(xlsx::Cell::make_text(id));
    cells[0].push_back(xlsx::Cell::make_text(passage));
    cells[0].push_back(xlsx::Cell::make_text(split.question));
    if (split.three_cells) {
      cells[0].push_back(xlsx::Cell::make_text(split.answer));
      cells[0].push_back(xlsx::Cell::make_text(split.explanation));
    }
    xlsx::WriteArea area;
    area.first_row = row;
    area.style = xlsx::CellStyle::Wrap;
    area.width = split.three_cells ? 5 : 3;
    if (auto st = wb_.write_rows(key, cells, area); !st) throw PassError{st.error};
    if (auto st = wb_.set_column_widths(key, xlsx::kGenerationColumnWidths); !st) throw PassError{st.error};
    return split.question;
  }

  // Without a loaded tagger every first word counts as an ordinary one.
  struct LexiconTaggerFallback final : PosTagger {
    std::vector<TaggedToken> tag(std::string_view) const override { return {}; }
  };

  const PassInput& in_;
  const PassHooks& hooks_;
  std::mt19937 rng_;
  xlsx::Workbook wb_;
  // Declared after wb_, which it is built on: members are constructed in this order and destroyed
  // in reverse.
  HeldWorkbook held_{wb_};
  std::optional<std::vector<std::vector<std::string>>> written_;
  std::string written_sheet_;
  PassOutcome out_;
  std::vector<std::string> question_ids_, material_ids_;
};

}  // namespace

std::vector<std::string> get_passage_ids(const std::vector<std::string>& raw) {
  std::vector<std::string> out;
  for (const auto& id : raw)
    if (std::string t = trimmed(id); !t.empty()) out.push_back(std::move(t));
  return out;
}

std::vector<std::pair<std::string, bool>> get_combined_state(const RunSelection& s) {
  std::vector<std::pair<std::string, bool>> out;
  if (s.question_group) out.insert(out.end(), s.question_keys.begin(), s.question_keys.end());
  if (s.material_group) out.insert(out.end(), s.material_keys.begin(), s.material_keys.end());
  return out;
}

bool uses_material_ids(const std::string& key) {
  // Matches anywhere in the key, so "동반의어문제1_Normal" takes the material ids just as "동반의어_Normal"
  // does.
  for (const char* t : {"커스텀", "동반의어", "영영정의", "요약문"})
    if (key.find(t) != std::string::npos) return true;
  return false;
}

std::set<std::string> get_existing_passage_ids(const std::vector<std::vector<std::string>>& rows) {
  std::set<std::string> ids;
  for (const auto& row : rows)
    if (std::string t = trimmed(cell(row, 0)); !t.empty()) ids.insert(std::move(t));
  return ids;
}

// An id in the snapshot goes back to its first row: if C there is blank or "Error" the row is
// redone, otherwise the item is done. So with "12" in row 2 and C "Error", the answer is row 2
// with redo set. Any other id takes the first row blank in A, B and C, or the one below the last:
// row 4 after three filled rows, row 1 in an empty sheet.
TargetRow should_insert_result(const std::string& passage_id, const std::vector<std::vector<std::string>>& rows,
                               const std::set<std::string>& present_ids) {
  const int last = std::max<int>(1, static_cast<int>(rows.size()));
  const std::string id = trimmed(passage_id);
  if (present_ids.count(id)) {
    for (size_t r = 0; r < rows.size(); ++r) {
      if (trimmed(cell(rows[r], 0)) != id) continue;
      const std::string c = trimmed(cell(rows[r], 2));
      if (c.empty() || c == "Error") return {true, static_cast<int>(r) + 1, true};
      return {false, static_cast<int>(r) + 1, false};
    }
    app_logger().warning("Passage ID '" + passage_id + "' is in existing_passage_ids but not found in the sheet.");
    return {true, static_cast<int>(rows.size()) + 1, false};
  }
  for (size_t r = 0; r < rows.size(); ++r)
    if (blank(cell(rows[r], 0)) && blank(cell(rows[r], 1)) && blank(cell(rows[r], 2)))
      return {true, static_cast<int>(r) + 1, false};
  return {true, rows.empty() ? 1 : last + 1, false};
}

// A new Pass each time, so every pass opens the workbook again and starts without a cache.
PassOutcome process_excel_pass(const PassInput& input, const PassHooks& hooks) { return Pass(input, hooks).run(); }

std::string changed_elsewhere_line(const std::string& why, bool file_gone) {
  // For a file that is gone the promise not to overwrite it would make no sense, so the reason
  // stands alone.
  if (file_gone) return "출제를 멈췄습니다: " + why;
  return "출제를 멈췄습니다: " + why +
         " 그 내용을 덮어쓰지 않도록 이 파일에는 더 저장하지 않았습니다. 지금까지 저장된 문항은 파일에 그대로 "
         "있습니다.";
}

// Compares the saved items with what the file holds now, opened read-only so that this check
// cannot alter it.
std::string changed_elsewhere_line(const std::string& why, const std::filesystem::path& file,
                                   const std::vector<SavedItem>& saved) {
  const std::string head = "출제를 멈췄습니다: " + why + " 그 내용을 덮어쓰지 않도록 이 파일에는 더 저장하지 않았습니다.";
  if (saved.empty()) return head;
  xlsx::Workbook wb;
  if (auto st = wb.open(file, xlsx::OpenMode::ReadOnly); !st)
    return head + " 파일을 다시 읽지 못해, 지금까지 저장한 문항이 파일에 남아 있는지 알 수 없습니다: " + st.error;
  // Each sheet read once; an item is there when a row holds its id in A and its question in C,
  // wherever the other program moved it.
  std::map<std::string, std::set<std::pair<std::string, std::string>>> held;
  std::vector<std::string> gone;
  for (const SavedItem& item : saved) {
    auto at = held.find(item.sheet);
    if (at == held.end()) {
      std::set<std::pair<std::string, std::string>> rows;
      std::vector<std::vector<std::string>> cells;
      // A sheet that was removed or cannot be read leaves the set empty, so all its saved items
      // are reported as gone.
      if (wb.has_sheet(item.sheet) && wb.read_sheet_text(item.sheet, cells, 3))
        for (const auto& row : cells) rows.emplace(trimmed(row[0]), row[2]);
      at = held.emplace(item.sheet, std::move(rows)).first;
    }
    // Ids are compared trimmed but the question exactly, so an item whose question was edited in
    // the other program also counts as gone.
    if (!at->second.count({trimmed(item.id), item.question})) gone.push_back(item.sheet + " '" + item.id + "'");
  }
  if (gone.empty()) return head + " 지금까지 저장된 문항은 파일에 그대로 있습니다.";
  std::string names;
  for (const auto& g : gone) names += (names.empty() ? "" : ", ") + g;
  // With 5 items saved and 2 gone, 3 are kept and the closing sentence says so; when none is left
  // that sentence is dropped.
  const size_t kept = saved.size() - gone.size();
  return head + " 다른 프로그램의 저장으로 지금까지 저장한 문항 " + std::to_string(saved.size()) + "개 중 " +
         std::to_string(gone.size()) + "개가 파일에서 사라졌습니다: " + names + "." +
         (kept ? " 나머지 " + std::to_string(kept) + "개는 파일에 있습니다." : "");
}

}  // namespace kestrin

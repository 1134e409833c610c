/*
 * Runs the window that fetches a variant set and imports items chosen from it. The menu texts
 * become a file name, a fetch downloads that file and fills the candidate list, and an import
 * downloads the same file again to write or merge it. last_fetched_ links the two steps: it is set
 * by a successful fetch and read by the import, so moving the menus in between changes nothing.
 * Downloads go through run_then_callback(), with begin_busy() before and end_busy() first in the
 * callback, and the outcome is announced by fetchFinished or importFinished.
 */
#include "intake/ui/variant_set_loader.hpp"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFontMetrics>
#include <QVBoxLayout>
#include <filesystem>

#include "intake/variant_sets.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::intake {

namespace fs = std::filesystem;

namespace {

PickerConfig variant_picker_config() {
  PickerConfig c;
  c.title = QStringLiteral("모의고사 변형문제 불러오기");
  c.columns = {{QStringLiteral("문항"), Qt::AlignLeft | Qt::AlignVCenter}};
  c.candidate_widths = {200};
  c.chosen_widths = {200};
  c.duplicates_of_add_selected = {QStringLiteral("중복 알림"), QString(),
                                  QStringLiteral("는 이미 존재하여 추가되지 않았습니다.")};
  c.duplicates_of_add_all = {QStringLiteral("중복 경고"), QStringLiteral("이미 존재하는 항목: "), QString()};
  // on_generate_set_button_click() takes the first target as the new file and the other as the
  // merge, so these two texts must keep their order.
  c.first_target = QStringLiteral("새로운 파일로 저장");
  c.second_target = QStringLiteral("현재 파일에 추가");
  c.clear_all_in_header = true;
  return c;
}

const QString kFileFilter = QStringLiteral("Excel files (*.xlsx);;All files (*.*)");

// Adds the suffix only where the name has none: "set" becomes "set.xlsx", while "set.xlsm" stays
// as typed.
QString with_xlsx_suffix(const QString& path) {
  return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".xlsx") : path;
}

}  // namespace

LoadQuestions_변형문제::LoadQuestions_변형문제(MainFrame& frame) : TwoListPicker(frame, variant_picker_config()) {
  const QString labels[3] = {QStringLiteral("학년:"), QStringLiteral("시행년도:"), QStringLiteral("시행월:")};
  grade_ = source_menu(this);
  grade_->addItems({QStringLiteral("1학년"), QStringLiteral("2학년"), QStringLiteral("3학년")});
  year_ = source_menu(this);
  // A placeholder until the list answers; update_year_options() clears it. A file name built from
  // it, such as "..--g1.xlsx", fails valid_variant_set_name(), so it ends as NotFound without a
  // request.
  year_->addItem(QStringLiteral("Loading..."));
  month_ = source_menu(this);
  month_->addItem(QString());
  QComboBox* const menus[3] = {grade_, year_, month_};
  source_layout()->addLayout(source_menu_rows(this, labels, menus, 5));

  // A read-only text box serves as the label because it also breaks a long file name that has no
  // spaces.
  target_line_ = new QPlainTextEdit(this);
  target_line_->setReadOnly(true);
  target_line_->setFont(ui_font(10));
  target_line_->setFixedWidth(200);
  target_line_->setFrameShape(QFrame::NoFrame);
  target_line_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Without scroll bars, text beyond the box would be out of sight, so the height has to follow
  // the text; see adjust_textbox_height().
  target_line_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  target_line_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  target_line_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: black; }"));
  // The height is measured over the full width of the box. A margin would make the text wrap
  // earlier than measured.
  target_line_->document()->setDocumentMargin(0);
  target_line_->setFocusPolicy(Qt::NoFocus);
  target_layout()->addWidget(target_line_);
  // Comes after the font and the width are set, since both enter the measured height.
  set_target_line();

  // activated fires for a choice by the user, not for changes made in code. Refilling a menu
  // therefore starts no handler, and update_year_options() has to refresh the months itself.
  connect(grade_, &QComboBox::activated, this, [this](int) { on_grade_changed_left(); });
  connect(year_, &QComboBox::activated, this, [this](int) { on_year_changed_left(); });
  load_year_options_from_server();
}

// --- menus -----------------------------------------------------------------------------------------------

void LoadQuestions_변형문제::load_year_options_from_server() {
  // Read here on the UI thread and copied into the task, so the worker does not reach into the
  // application settings.
  const BackendRoutes routes = backend_routes();
  run_then_callback(
      this, [routes] { return list_variant_sets(routes); },
      [this](std::optional<std::vector<VariantSetEntry>> entries) {
        // A failed list offers nothing, without a message.
        entries_ = entries.value_or(std::vector<VariantSetEntry>{});
        // Set after a failed list as well: it says that the request has ended, not that there are
        // entries.
        list_answered_ = true;
        update_year_options();
      });
}

// Index 0 exists even without entries, because variant_years() then returns one empty text. That
// empty year matches no entry, so the month menu ends up empty too.
void LoadQuestions_변형문제::update_year_options() {
  year_->clear();
  year_->addItems(variant_years(entries_, grade_->currentText()));
  year_->setCurrentIndex(0);
  update_month_options();
}

// Unlike the years, the months can be an empty list; index -1 then leaves the current text empty.
void LoadQuestions_변형문제::update_month_options() {
  month_->clear();
  month_->addItems(variant_months(entries_, year_->currentText(), grade_->currentText()));
  month_->setCurrentIndex(month_->count() > 0 ? 0 : -1);
}

void LoadQuestions_변형문제::on_grade_changed_left() { update_year_options(); }

void LoadQuestions_변형문제::on_year_changed_left() { update_month_options(); }

// Builds the name from the menu texts: "2023", "3월" and "1학년" give "3" and "고1", and so
// "23-3-g1.xlsx". With no year and month the result is "--g1.xlsx", which fetch_variant_set()
// turns down.
QString LoadQuestions_변형문제::chosen_file_name() const {
  QString month = month_->currentText();
  month.remove(QStringLiteral("월"));
  return variant_set_file_name(year_->currentText(), month.trimmed(),
                               grade_code(grade_->currentText()).value_or(QString()));
}

// Shows the workbook open at the time of the call. Nothing here watches for a change, so
// import_into_open_file() calls it again before going on.
void LoadQuestions_변형문제::set_target_line() {
  const auto path = app_state().excel_file();
  const QString name = path ? QFileInfo(q(*path)).fileName() : QStringLiteral("없음");
  target_line_->setPlainText(QStringLiteral("※현재 파일: ") + name);
  adjust_textbox_height();
}

void LoadQuestions_변형문제::adjust_textbox_height() {
  // 18 pixels for each line the text takes when wrapped at the box's width.
  const QFontMetrics metrics(target_line_->font());
  // The rectangle is 1 << 20 pixels high so that the width alone limits the layout.
  const QRect needed = metrics.boundingRect(QRect(0, 0, target_line_->width(), 1 << 20),
                                            Qt::TextWordWrap | Qt::TextWrapAnywhere, target_line_->toPlainText());
  // Division rounded up: with a line spacing of 15, a height of 30 gives 44 / 15 = 2 lines and a
  // height of 31 gives 45 / 15 = 3. An empty text still counts as one line.
  const int lines = std::max(1, (needed.height() + metrics.lineSpacing() - 1) / metrics.lineSpacing());
  target_line_->setFixedHeight(18 * lines);
}

// --- fetch -------------------------------------------------------------------------------------------------------

void LoadQuestions_변형문제::on_fetch_button_click() {
  // Emptied before the answer is known, so after a failed fetch the candidate list is empty
  // although last_fetched_ keeps its value.
  clear_candidates();
  // Taken at the click: the name that is downloaded, shown in an error and remembered stays the
  // same if the menus move meanwhile.
  const QString name = chosen_file_name();
  begin_busy(fetch_button(), QStringLiteral("불러오는 중..."));
  const BackendRoutes routes = backend_routes();
  run_then_callback(
      this,
      [routes, name] {
        // The workbook is parsed in the worker too, which keeps a large set from blocking the
        // window. A download failure is passed on in the same type as a read failure.
        Download d = fetch_variant_set(routes, name);
        if (!d.ok()) return VariantItems{d.failure, {}};
        return read_variant_items(d.body);
      },
      [this, name](VariantItems items) { fetch_data_and_add_to_left_tree(name, std::move(items)); });
}

void LoadQuestions_변형문제::fetch_data_and_add_to_left_tree(const QString& file_name, VariantItems answer) {
  end_busy();
  if (!answer.ok()) {
    // The last fetched set stays what it was, so an import takes the earlier set.
    show_error(this, QStringLiteral("오류"), variant_fetch_error_text(answer.failure, file_name));
    emit fetchFinished(false);
    return;
  }
  for (const VariantItem& item : answer.items) {
    add_candidate({item.label});
    add_hover_text(item.label, item.passage);
  }
  // A set without items is still a successful fetch: it gets a notice, becomes the last fetched
  // file and reports true.
  if (answer.items.empty()) show_info(this, QStringLiteral("정보"), QStringLiteral("대기열 시트에 데이터가 없습니다."));
  last_fetched_ = file_name;
  update_all_tooltips();
  emit fetchFinished(true);
}

// --- import ---------------------------------------------------------------------------------------------------------

void LoadQuestions_변형문제::on_generate_set_button_click() {
  if (chosen_model()->rowCount() == 0) {
    show_error(this, QStringLiteral("오류"), QStringLiteral("위 '3. 선택된 문제'에 항목이 없습니다."));
    return;
  }
  if (!last_fetched_) {
    show_error(this, QStringLiteral("오류"), QStringLiteral("가져온 파일이 없습니다."));
    return;
  }
  if (refuse_while_processing()) return;
  // Copied now, so the import uses the choice as it was at the click, whatever happens to the list
  // during the download.
  const QStringList labels = chosen_model()->keys();
  if (first_target_chosen())
    import_as_new_file(*last_fetched_, labels);
  else
    import_into_open_file(*last_fetched_, labels);
}

void LoadQuestions_변형문제::import_as_new_file(const QString& name, const QStringList& labels) {
  const QString chosen =
      FileDialog::get_save_file_name(this, QStringLiteral("새로운 세트 저장"), QString(), kFileFilter);
  // An empty path means that the dialog was cancelled.
  if (chosen.isEmpty()) {
    show_error(this, QStringLiteral("오류"), QStringLiteral("파일이 저장되지 않았습니다. 저장할 파일명을 입력하세요."));
    return;
  }
  const QString path = with_xlsx_suffix(chosen);
  // The set must not replace the open workbook it would be opened over.
  if (const auto open = app_state().excel_file(); open && same_file(fs::path(s(path)), fs::path(*open))) {
    show_error(this, QStringLiteral("오류"),
               QStringLiteral("현재 사용 중인 파일에는 새로운 세트를 저장할 수 없습니다. 다른 파일명을 입력하세요."));
    return;
  }
  // The callback runs after this function has returned, so it holds its own copies of the path and
  // labels.
  download_again(name, [this, path, labels](const std::string& bytes) {
    if (Status st = save_pruned_set(bytes, fs::path(s(path)), labels); !st)
      return import_failed(path + QStringLiteral(" 파일을 저장하지 못했습니다.\n") + q(st.message()));
    frame_.load_file_from_server(path);
    finish_import();
  });
}

void LoadQuestions_변형문제::import_into_open_file(const QString& name, const QStringList& labels) {
  // Asked before any download; a false answer ends the import with nothing written.
  if (!new_새파일저장묻기()) return;
  set_target_line();
  // Empty when the name is not a plain file name. That case and a folder that cannot be created
  // share one message below.
  const auto kept = kept_copy_path(app_env().app_data_dir, name);
  std::error_code ec;
  if (kept) fs::create_directories(app_env().app_data_dir, ec);
  if (!kept || ec) {
    show_error(this, QStringLiteral("오류"), name + QStringLiteral(" 다운로드 실패."));
    return;
  }
  // The kept copy is replaced by the download: it must not be the workbook it is merged into.
  if (const auto open = app_state().excel_file(); open && same_file(*kept, fs::path(*open))) {
    show_error(this, QStringLiteral("오류"),
               QStringLiteral("현재 파일은 불러온 세트의 보관용 사본입니다. 다른 파일을 연 뒤 다시 시도하세요."));
    return;
  }
  download_again(name, [this, labels, kept = *kept](const std::string& bytes) {
    // Looked up again because the open workbook may have changed or been closed during the
    // download.
    const auto open = app_state().excel_file();
    if (!open) return import_failed(QStringLiteral("현재 사용중인 파일이 없습니다."));
    // The kept copy is replaced only by a whole pruned set.
    if (Status st = save_pruned_set(bytes, kept, labels); !st)
      return import_failed(q(kept.string()) + QStringLiteral(" 파일을 저장하지 못했습니다.\n") + q(st.message()));
    Result<MergeOutcome> merged = append_sheets_to_main_excel(kept, fs::path(*open));
    if (!merged)
      return import_failed(q(*open) + QStringLiteral(" 파일에 추가하지 못했습니다.\n") + q(merged.message()));
    // Duplicates are no failure: the merge is already saved, and the warning names what was left
    // out.
    if (!merged->duplicates.isEmpty())
      show_warning(
          this, QStringLiteral("중복 알림"),
          merged->duplicates.join(QStringLiteral(", ")) + QStringLiteral("는 이미 존재하여 추가되지 않았습니다."));
    // The merge wrote to the file, not to the table, so the sheet selector and the rows are loaded
    // again from disk.
    const QString file = q(*open), queue = QString::fromUtf8(kQueueSheetName);
    frame_.update_sheet_selector_realtime(file, queue);
    frame_.load_excel_into_treeview(file, queue);
    // The file changed under the table: an undo must not write the rows of before over it.
    frame_.undo_manager().clear();
    finish_import();
  });
}

// Fetches the set anew because the first fetch keeps only labels and passages, not the workbook's
// bytes. `write` reports its own result: each of its paths ends in import_failed() or
// finish_import(), so importFinished is emitted once.
void LoadQuestions_변형문제::download_again(const QString& name, std::function<void(const std::string&)> write) {
  begin_busy(import_button(), QStringLiteral("가져오는 중..."));
  const BackendRoutes routes = backend_routes();
  run_then_callback(
      this, [routes, name] { return fetch_variant_set(routes, name); },
      [this, name, write = std::move(write)](Download d) {
        // Before any message box, so that the window is no longer busy while the box is open.
        end_busy();
        if (!d.ok()) return import_failed(name + QStringLiteral(" 다운로드 실패."));
        // A run may have started while the set was downloading.
        if (refuse_while_processing()) {
          emit importFinished(false);
          return;
        }
        write(d.body);
      });
}

void LoadQuestions_변형문제::import_failed(const QString& text) {
  show_error(this, QStringLiteral("오류"), text);
  emit importFinished(false);
}

// Emits the signal before closing, so directly connected receivers run while the window is still
// open.
void LoadQuestions_변형문제::finish_import() {
  app_logger().info("문제 불러오기를 완료했습니다.");
  emit importFinished(true);
  close();
}

}  // namespace kestrin::intake

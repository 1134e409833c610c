/*
 * Fills a two-list picker with past-exam questions from the backend and writes the chosen ones
 * into a set sheet of the open workbook. The constructor builds the menus and sort strips, then
 * asks for both year lists; the left year answer goes on to fill the month menu. A fetch turns the
 * menus into a CandidateFilter and its answer into candidate rows, while an import sends out the
 * chosen keys and comes back in write_collected. Both hold the base class's busy state while they
 * wait for their answer.
 */
#include "intake/ui/past_exam_loader.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/drag_table.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::intake {

namespace {

// Doubles as a marker: fill_set_menu shows it when the workbook has no set sheets, and the import
// compares the menu's text with it to refuse that target.
const QString kNoSets = QStringLiteral("기존 세트 없음");
// The year menus' stand-ins when the server lists no years or cannot be reached.
const QStringList kFallbackYears{QStringLiteral("2024"), QStringLiteral("2023")};

// The columns follow the order in which add_item_to_left_tree writes a row: id, type, rate. The id
// has to stay first, because the list model takes column 0 as the key that finds duplicates.
PickerConfig past_exam_picker_config() {
  PickerConfig c;
  c.title = QStringLiteral("모의고사 원본문제 불러오기");
  c.columns = {{QStringLiteral("문제번호"), Qt::AlignLeft | Qt::AlignVCenter},
               {QStringLiteral("유형"), Qt::AlignLeft | Qt::AlignVCenter},
               {QStringLiteral("정답률"), Qt::AlignCenter}};
  c.candidate_widths = {100, 50, 50};
  c.chosen_widths = {150, 50, 50};
  const DuplicateWarning dup{QStringLiteral("중복 알림"), QStringLiteral("이미 존재하여 추가되지 않은 항목: "),
                             QString()};
  c.duplicates_of_add_selected = dup;
  c.duplicates_of_add_all = dup;
  c.first_target = QStringLiteral("새로운 세트 생성");
  c.second_target = QStringLiteral("기존 세트에 추가");
  c.clear_all_in_header = false;  // it stands in the sort strip above the chosen list
  return c;
}


// Swaps parts of the style sheet that make_radio has set. QString::replace changes nothing when
// the searched text does not occur, so these literals have to match the shared style character for
// character.
QRadioButton* mode_radio(const QString& text, QWidget* parent) {
  auto* r = make_radio(text, parent, 13);
  // The house radio look with an 18x18 mark, and little spacing so the texts fit the column.
  r->setStyleSheet(r->styleSheet()
                       .replace(QStringLiteral("width: 16px; height: 16px; border-radius: 10px;"),
                                QStringLiteral("width: 14px; height: 14px; border-radius: 9px;"))
                       .replace(QStringLiteral("spacing: 6px;"), QStringLiteral("spacing: 2px;")));
  return r;
}

// U+FE0E is the text variation selector: it asks for the plain glyph of the arrow rather than the
// emoji picture.
const QString kDown = QString(QChar(0x2B07)) + QChar(0xFE0E);
const QString kUp = QString(QChar(0x2B06)) + QChar(0xFE0E);

// Reads a model row back into a ListRow. value(i) gives an empty string for a missing column, so a
// short row sorts by empty fields and is not read out of bounds.
ListRow list_row(const QStringList& values) { return {values.value(0), values.value(1), values.value(2)}; }

}  // namespace

// The menus must exist before the loads start, since fill_year_menu is handed their pointers.
// on_radio_toggle is called once by hand because whole_radio_ was checked before its toggled
// signal was connected, so the right-hand menus would otherwise start enabled.
DragDropDialogTK::DragDropDialogTK(MainFrame& frame) : TwoListPicker(frame, past_exam_picker_config()) {
  build_source_column();
  build_sort_strips();

  set_menu_ = source_menu(this);
  // Beside "기존 세트에 추가" (its row holds the radio button and a stretch).
  second_target_row()->insertWidget(1, set_menu_, 1);

  // clicked comes from a press and not from setChecked. 기존세트에추가체크 can therefore check the second
  // button without running on_set_generation_toggle, whose refill would put the menu back to its
  // first entry and lose the set just picked.
  connect(first_target_radio(), &QRadioButton::clicked, this, [this] { on_set_generation_toggle(); });
  connect(second_target_radio(), &QRadioButton::clicked, this, [this] { on_set_generation_toggle(); });
  connect(set_menu_, &QComboBox::activated, this, [this](int) { 기존세트에추가체크(); });
  connect(this, &TwoListPicker::candidateResized, this, [this](int width) { update_column_widths(width); });

  load_year_options_from_server();
  load_year_options_for_right();
  on_radio_toggle();
  fill_set_menu(get_existing_sets());
}

// The import's worker holds its own share of closed_, so the flag outlives the window and can
// still be read after this has run.
DragDropDialogTK::~DragDropDialogTK() { *closed_ = true; }

void DragDropDialogTK::build_source_column() {
  mode_group_ = new QButtonGroup(this);
  whole_radio_ = mode_radio(QStringLiteral("모의고사 통째로 불러오기"), this);
  type_radio_ = mode_radio(QStringLiteral("문제 유형별로 불러오기"), this);
  mode_group_->addButton(whole_radio_);
  mode_group_->addButton(type_radio_);
  whole_radio_->setChecked(true);

  const QStringList grades{QStringLiteral("1학년"), QStringLiteral("2학년"), QStringLiteral("3학년")};
  grade_left_ = source_menu(this);
  grade_left_->addItems(grades);
  year_left_ = source_menu(this);
  year_left_->addItem(kLoading);
  month_ = source_menu(this);
  month_->addItem(QString());
  grade_right_ = source_menu(this);
  grade_right_->addItems(grades);
  year_right_ = source_menu(this);
  year_right_->addItem(kLoading);
  type_ = source_menu(this);
  type_->addItems(exam_types());

  const QString left_labels[3] = {QStringLiteral("학년:"), QStringLiteral("시행년도:"), QStringLiteral("시행월:")};
  const QString right_labels[3] = {QStringLiteral("학년:"), QStringLiteral("시행년도:"), QStringLiteral("유형:")};
  QComboBox* const left_menus[3] = {grade_left_, year_left_, month_};
  QComboBox* const right_menus[3] = {grade_right_, year_right_, type_};
  QVBoxLayout* col = source_layout();
  col->setSpacing(0);
  col->addWidget(whole_radio_);
  col->addLayout(source_menu_rows(this, left_labels, left_menus, 4));
  col->addSpacing(15);
  col->addWidget(type_radio_);
  col->addLayout(source_menu_rows(this, right_labels, right_menus, 4));

  // toggled fires when whole_radio_ is checked and when it is unchecked, so one connection covers
  // both modes. The menus use activated, which a user's choice sends but filling by code does not;
  // load_year_options_from_server has to ask for the months itself.
  connect(whole_radio_, &QRadioButton::toggled, this, [this](bool) { on_radio_toggle(); });
  connect(grade_left_, &QComboBox::activated, this, [this](int) { on_grade_changed_left(); });
  connect(year_left_, &QComboBox::activated, this, [this](int) { on_year_changed_left(); });
}

void DragDropDialogTK::build_sort_strips() {
  auto small_label = [this](const QString& text) {
    auto* l = make_label(text, this, 10, true);
    l->setStyleSheet(QStringLiteral("color: black;"));
    return l;
  };
  for (int i = 0; i < 6; ++i) {
    const bool down = i % 2 == 0;
    sort_buttons_[i] = make_button(down ? kDown : kUp, this, 20, 20, 10);
    sort_buttons_[i]->setAutoDefault(false);
  }
  QHBoxLayout* above_left = above_candidate_layout();
  above_left->addStretch(1);
  above_left->addWidget(small_label(QStringLiteral("정답률순")));
  above_left->addWidget(sort_buttons_[0]);
  above_left->addWidget(sort_buttons_[1]);

  // The picker holds: stretch, "전체삭제", stretch; the id sort goes before, the rate sort after.
  QHBoxLayout* above_right = above_chosen_layout();
  above_right->insertWidget(0, small_label(QStringLiteral("번호순")));
  above_right->insertWidget(1, sort_buttons_[2]);
  above_right->insertWidget(2, sort_buttons_[3]);
  above_right->addWidget(small_label(QStringLiteral("정답률순")));
  above_right->addWidget(sort_buttons_[4]);
  above_right->addWidget(sort_buttons_[5]);

  // Entry i belongs to sort_buttons_[i]: button 3 is {true, Id, true} and sorts the chosen list by
  // id, ascending. The lambda copies its entry because this array is gone once the function
  // returns.
  struct Sort {
    bool chosen;
    SortKey key;
    bool ascending;
  } sorts[6] = {{false, SortKey::Rate, false}, {false, SortKey::Rate, true}, {true, SortKey::Id, false},
                {true, SortKey::Id, true},     {true, SortKey::Rate, false}, {true, SortKey::Rate, true}};
  for (int i = 0; i < 6; ++i)
    connect(sort_buttons_[i], &QPushButton::clicked, this,
            [this, s = sorts[i]] { reorder_tree(s.chosen ? chosen_model() : candidate_model(), s.key, s.ascending); });
}

// --- source menus ---------------------------------------------------------------------------------

void DragDropDialogTK::on_radio_toggle() {
  const bool whole = whole_radio_->isChecked();
  for (QComboBox* m : {grade_left_, year_left_, month_}) m->setEnabled(whole);
  for (QComboBox* m : {grade_right_, year_right_, type_}) m->setEnabled(!whole);
}

// `then` runs after a failed or empty answer as well, once the fallback years are in the menu, so
// the flags behind years_shown() are set either way.
void DragDropDialogTK::fill_year_menu(QComboBox* menu, std::function<void()> then) {
  const BackendRoutes routes = backend_routes();
  run_then_callback(
      this, [routes] { return list_years(routes); },
      [menu, then = std::move(then)](std::optional<QStringList> years) {
        menu->clear();
        menu->addItems(years && !years->isEmpty() ? *years : kFallbackYears);
        menu->setCurrentIndex(0);
        then();
      });
}

void DragDropDialogTK::load_year_options_from_server() {
  fill_year_menu(year_left_, [this] {
    left_years_shown_ = true;
    on_year_changed_left();
  });
}

void DragDropDialogTK::load_year_options_for_right() {
  fill_year_menu(year_right_, [this] { right_years_shown_ = true; });
}

void DragDropDialogTK::on_year_changed_left() {
  update_month_options(year_left_->currentText(), get_current_grade_left());
}

void DragDropDialogTK::on_grade_changed_left() {
  update_month_options(year_left_->currentText(), get_current_grade_left());
}

QString DragDropDialogTK::get_current_grade_left() const {
  return grade_code(grade_left_->currentText()).value_or(QString());
}

QString DragDropDialogTK::get_current_grade_right() const {
  return grade_code(grade_right_->currentText()).value_or(QString());
}

// Raises month_request_ before anything else, so an answer still on its way is outdated even when
// this call ends early on an invalid year. With requests 4 and 5 under way, the answer to 4 finds
// the counter at 5 and is dropped, in whichever order the two arrive.
void DragDropDialogTK::update_month_options(const QString& year, const QString& grade) {
  const unsigned request = ++month_request_;
  auto show = [this](const QStringList& months) {
    month_->clear();
    month_->addItems(months);
    month_->setCurrentIndex(0);
    ++months_shown_;
  };
  if (!valid_year(year)) {
    show({QString()});
    return;
  }
  const BackendRoutes routes = backend_routes();
  run_then_callback(
      this, [routes, year] { return fetch_yearly_queue(routes, year); },
      [this, request, year, grade, show](SheetRows rows) {
        if (request != month_request_) return;  // a later choice is under way
        show(rows.ok() ? month_list(rows.rows, year, grade) : QStringList{QString()});
      });
}

// --- lists ----------------------------------------------------------------------------------------------

void DragDropDialogTK::reorder_tree(PickerListModel* list, SortKey key, bool ascending) {
  // Descending order swaps the arguments instead of negating the result. Negation would make equal
  // rows each come before the other, which std::stable_sort does not allow; swapped, equal rows
  // keep their present order in both directions. Sorting by id and then by rate thus leaves
  // questions of equal rate in id order.
  list->stable_sort([key, ascending](const QStringList& a, const QStringList& b) {
    return ascending ? sorts_before(list_row(a), list_row(b), key) : sorts_before(list_row(b), list_row(a), key);
  });
}

void DragDropDialogTK::select_all_left_tree() { candidate_view()->selectAll(); }

void DragDropDialogTK::select_all_right_tree() { chosen_view()->selectAll(); }

bool DragDropDialogTK::eventFilter(QObject* watched, QEvent* event) {
  // The candidate list's resizes come as candidateResized; the chosen list's are seen here.
  if (event->type() == QEvent::Resize && watched == chosen_view()->viewport())
    update_column_widths(candidate_view()->viewport()->width());
  if (event->type() == QEvent::KeyPress && (watched == candidate_view() || watched == chosen_view())) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Control-a, and Command-a on macOS (which Qt reports as Control).
    if (key->key() == Qt::Key_A && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
      if (watched == candidate_view())
        select_all_left_tree();
      else
        select_all_right_tree();
      // Returning true keeps the view from handling the key a second time.
      return true;
    }
  }
  return TwoListPicker::eventFilter(watched, event);
}

void DragDropDialogTK::update_column_widths(int candidate_width) {
  // The lists share the width equally; a pixel less in the chosen list must not give it a
  // horizontal scroll bar.
  const int width = std::min(candidate_width, chosen_view()->viewport()->width());
  // Integer division rounds down, so the sum never exceeds the width: 399 gives 199, 99 and 99, or
  // 397 in all.
  const int widths[3] = {width * 50 / 100, width * 25 / 100, width * 25 / 100};
  for (QTreeView* view : {candidate_view(), static_cast<QTreeView*>(chosen_view())})
    for (int i = 0; i < 3; ++i) view->header()->resizeSection(i, widths[i]);
}

// --- import target --------------------------------------------------------------------------------------

QStringList DragDropDialogTK::get_existing_sets() const {
  const auto path = app_state().excel_file();
  return path ? existing_set_sheets(*path) : QStringList{};
}

void DragDropDialogTK::fill_set_menu(const QStringList& sets) {
  set_menu_->clear();
  set_menu_->addItems(sets.isEmpty() ? QStringList{kNoSets} : sets);
  set_menu_->setCurrentIndex(0);
}

void DragDropDialogTK::on_set_generation_toggle() {
  const QStringList sets = get_existing_sets();
  // For a new set the menu is touched only to show that there are no sets, and a choice already
  // made in it stays. For an existing set it is refilled from the workbook and starts again at the
  // first entry.
  if (first_target_chosen()) {
    if (sets.isEmpty()) fill_set_menu(sets);
    return;
  }
  fill_set_menu(sets);
}

void DragDropDialogTK::기존세트에추가체크() { second_target_radio()->setChecked(true); }

// --- fetch ------------------------------------------------------------------------------------------------

void DragDropDialogTK::on_fetch_button_click() {
  // The old candidates go before the input is checked, so an invalid month also leaves the list
  // empty. That path returns before begin_busy and sends no fetchFinished.
  clear_candidates();
  CandidateFilter filter;
  QString year;
  if (whole_radio_->isChecked()) {
    year = year_left_->currentText();
    const auto prefix = exam_prefix(year, month_->currentText(), get_current_grade_left());
    if (!prefix) {
      show_error(this, QStringLiteral("오류"), QStringLiteral("유효한 월을 선택하세요."));
      return;
    }
    filter.prefix = *prefix;
  } else {
    year = year_right_->currentText();
    filter.mode = CandidateFilter::Mode::ByType;
    filter.year = year;
    filter.grade_code = get_current_grade_right();
    filter.type = type_->currentText();
  }
  begin_busy(fetch_button(), QStringLiteral("불러오는 중..."));
  const BackendRoutes routes = backend_routes();
  run_then_callback(
      this, [routes, year, filter] { return fetch_candidates(routes, year, filter); },
      [this](CandidateFetch answer) { fetch_data_and_add_to_left_tree(std::move(answer)); });
}

void DragDropDialogTK::fetch_data_and_add_to_left_tree(CandidateFetch answer) {
  end_busy();
  if (!answer.ok()) {
    show_error(this, QStringLiteral("오류"), fetch_failure_text(answer.failure));
    emit fetchFinished(false);
    return;
  }
  for (const ListRow& row : answer.set.rows) add_item_to_left_tree(row, answer.set.hover[row.id]);
  if (!answer.set.duplicates.isEmpty())
    show_warning(
        this, QStringLiteral("중복 알림"),
        answer.set.duplicates.join(QStringLiteral(", ")) + QStringLiteral("는 이미 존재하여 추가되지 않았습니다."));
  // An empty answer shows an error box yet reports true, because the download itself succeeded.
  // With duplicates but no rows, the warning above has already spoken and this box is skipped.
  if (answer.set.rows.empty() && answer.set.duplicates.isEmpty()) {
    show_error(this, QStringLiteral("오류"), QStringLiteral("서버에 데이터가 없습니다."));
    emit fetchFinished(true);
    return;
  }
  update_all_tooltips();
  emit fetchFinished(true);
}

void DragDropDialogTK::add_item_to_left_tree(const ListRow& row, const QString& hover) {
  // The hover text is filed under the id, which is also what on_tree_motion looks up from column
  // 0, so a copy of the row in the chosen list finds the same text.
  add_candidate({row.id, row.type, row.rate});
  add_hover_text(row.id, hover);
}

// --- import --------------------------------------------------------------------------------------------------

void DragDropDialogTK::on_generate_set_button_click() {
  if (chosen_model()->rowCount() == 0) {
    show_error(this, QStringLiteral("오류"), QStringLiteral("위 '3. 선택된 문제'에 항목이 없습니다."));
    return;
  }
  ImportTarget target;
  if (!first_target_chosen()) {
    if (set_menu_->currentText() == kNoSets) {
      show_warning(this, QStringLiteral("경고"),
                   QStringLiteral("기존 세트가 없습니다. '새로운 세트 생성' 옵션을 선택하세요."));
      return;
    }
    target = {false, s(set_menu_->currentText())};
  }
  if (refuse_while_processing()) return;
  begin_busy(import_button(), QStringLiteral("가져오는 중..."));
  const BackendRoutes routes = backend_routes();
  // The ids are copied out here in the order shown, so later edits to the chosen list do not
  // change this import.
  const QStringList ids = chosen_model()->keys();
  run_then_callback(
      this, [routes, ids, closed = closed_] { return collect_chosen(routes, ids, closed.get()); },
      [this, target](Collection c) { write_collected(std::move(c), target); });
}

void DragDropDialogTK::write_collected(Collection collection, ImportTarget target) {
  end_busy();
  for (const Notice& n : collection.warnings) show_warning(this, n.title, n.text);
  if (collection.questions.empty()) {
    show_info(this, QStringLiteral("정보"), QStringLiteral("서버에서 가져올 데이터가 없습니다."));
    emit importFinished(false);
    return;
  }
  // A run may have started while the questions were downloading: it holds the workbook.
  if (refuse_while_processing() || !new_새파일저장묻기()) {
    emit importFinished(false);
    return;
  }
  // new_새파일저장묻기 may just have given the program its first workbook, so the path is read after it
  // and not before.
  const auto path = app_state().excel_file();
  if (!path) {
    emit importFinished(false);
    return;
  }
  Result<ImportOutcome> done = import_questions(*path, target, collection.questions);
  if (!done) {
    show_warning(this, QStringLiteral("오류"), q(done.message()));
    app_logger().error(done.message());
    emit importFinished(false);
    return;
  }
  if (!done->duplicates.isEmpty())
    show_warning(this, QStringLiteral("중복 알림"),
                 QStringLiteral("이미 존재하는 데이터가 있어 추가되지 않았습니다: ") +
                     done->duplicates.join(QStringLiteral(", ")));
  update_sheet_selector(q(done->sheet));
  app_logger().info("문제 불러오기를 완료했습니다.");
  emit importFinished(true);
  close();
}

void DragDropDialogTK::update_sheet_selector(const QString& sheet) {
  const auto path = app_state().excel_file();
  if (!path) return;
  const QString file = q(*path);
  frame_.load_excel_into_treeview(file, sheet);
  // The rows before the import must not come back through an undo.
  frame_.undo_manager().clear();
  // The selector is refilled after the events already queued (a first save queues a refill that
  // shows the first sheet), then shows the written sheet.
  MainFrame* frame = &frame_;
  // The callback captures the frame and the sheet name and not `this`, because the dialog closes
  // right after the import and may be deleted before the callback runs.
  frame_.update_sheet_selector(file, [frame, sheet] { frame->sheet_selector()->setCurrentText(sheet); });
}

}  // namespace kestrin::intake

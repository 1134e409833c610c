/*
 * Runs two modal dialogs that bring material into the work queue. The chooser has three buttons:
 * the first opens the passage loader here, the other two hand a named opener to the main frame.
 * The loader fills its year menu from the server, then derives the months from the chosen year and
 * grade. Its load button checks the choice and the frame's state, fetches the rows of that year
 * and inserts the matching passages into the queue sheet, which is saved at once. Server calls go
 * through run_then_callback, so the code after a call runs later, when menus and application state
 * may have changed.
 */
#include "intake/ui/load_windows.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "intake/ui/least_size.hpp"
#include "intake/ui/two_list_picker.hpp"
#include "intake/workbook_downloads.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_data.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/document_files.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::intake {

namespace {

const QString kNoData = QStringLiteral("데이터가 없음");

QComboBox* menu(QWidget* parent) { return make_menu(parent, 13); }

// A chooser button: its logo above its text, the two centred together on the button's face.
class LogoButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  // The style draws the button's face with text and icon blanked out, then both are painted by
  // hand as one block. With a height of 150, a 50-pixel logo, the gap of 8 and a text height of
  // 20, the block is 78 high, so top is 36 and the text starts at 94.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // If the text or icon stayed in the option, the style would draw them too, beneath the
    // hand-placed ones.
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QFontMetrics metrics(font());
    const int gap = 8;
    const QSize logo = iconSize();
    const int top = (height() - (logo.height() + gap + metrics.height())) / 2;
    // The pixmap is asked for at the screen's pixel ratio so that the logo stays sharp on
    // high-density displays.
    painter.drawPixmap(QRect((width() - logo.width()) / 2, top, logo.width(), logo.height()),
                       icon().pixmap(logo, devicePixelRatio()));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(0, top + logo.height() + gap, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     text());
  }
};

}  // namespace

// --- the chooser ------------------------------------------------------------------------------

LoadTextOrQuestionPopup::LoadTextOrQuestionPopup(MainFrame& frame) : QDialog(frame.window()), frame_(frame) {
  setWindowTitle(QStringLiteral("지문/문제 불러오기"));
  // Deletion on close does not cover hide(), which is why the three click handlers also call
  // deleteLater().
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  resize(600, 250);
  setMinimumSize(600, 250);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 20, 20, 20);
  const QString texts[3] = {QStringLiteral("지문만 불러오기"), QStringLiteral("기출문제(원본) 불러오기"),
                            QStringLiteral("변형문제 불러오기")};
  const QString tips[3] = {
      QStringLiteral("역대 수능/평가원/교육청 모의고사의 '지문'만을 대기열로 불러오는 기능입니다.\n"
                     "지문을 불러온 후 Kestrin으로 원하는 변형문제 제작에 사용합니다."),
      QStringLiteral(
          "역대 수능/평가원/교육청 모의고사의 '원본문제'를 불러오는 기능입니다. 변형문제가 아닌 기출문제 원본을 그대로 "
          "불러와 바로 편집본으로 추출하여 사용합니다."),
      QStringLiteral("기존에 제작된 모의고사 변형문제 풀세트를 불러오는 기능입니다.")};
  const QIcon logo(q((app_env().images_dir() / "orvellelogo.png").string()));
  for (int i = 0; i < 3; ++i) {
    auto* b = new LogoButton(this);
    b->setText(texts[i]);
    b->setIcon(logo);
    b->setIconSize(QSize(50, 50));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setFont(ui_font(14, true));
    b->setStyleSheet(QStringLiteral(
        "QToolButton { background: #FEF9E0; color: black; border: none; border-radius: 8px; margin: 10px 5px; "
        "padding: 4px 8px; } "
        "QToolButton:hover { background: #DDA15C; }"));
    // Escaping comes before the line breaks are replaced; the other way round the <br> tags would
    // be escaped as well and show up as text.
    b->setToolTip(tips[i].toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    buttons_[i] = b;
    row->addWidget(b, 1);
  }
  // Three equal columns, each button at least 150x150 and as wide as the widest text needs.
  QSize least(150, 150);
  // expandedTo takes the larger value of each dimension: a hint of 210x95 turns 150x150 into
  // 210x150. The minimum is applied in a second loop because the widest button is known only after
  // the first has seen all three.
  for (QToolButton* b : buttons_) least = least.expandedTo(b->sizeHint());
  for (QToolButton* b : buttons_) b->setMinimumSize(least);
  connect(buttons_[0], &QToolButton::clicked, this, &LoadTextOrQuestionPopup::on_load_text_button_click);
  connect(buttons_[1], &QToolButton::clicked, this, &LoadTextOrQuestionPopup::on_load_question_button_click);
  connect(buttons_[2], &QToolButton::clicked, this, &LoadTextOrQuestionPopup::on_load_variant_button_click);
}

void LoadTextOrQuestionPopup::showEvent(QShowEvent* event) {
  fit_window(this, QSize(600, 250));
  QDialog::showEvent(event);
}

// The loader's parent is the frame's window, not this chooser, so it outlives the chooser.
// deleteLater() waits for the event loop, which lets the click signal of a button owned by this
// dialog finish before the button is destroyed.
void LoadTextOrQuestionPopup::on_load_text_button_click() {
  auto* loader = new LoadQuestionsPopup(frame_);
  loader->show();
  loader->activateWindow();
  hide();
  deleteLater();
}

// The modal chooser is hidden before the opener runs so that it does not stand in front of what
// opens. The opener is found by name, so kPastQuestionLoader must match the name it is registered
// under.
void LoadTextOrQuestionPopup::on_load_question_button_click() {
  hide();
  frame_.openers.open(kPastQuestionLoader);
  deleteLater();
}

void LoadTextOrQuestionPopup::on_load_variant_button_click() {
  hide();
  frame_.openers.open(kVariantSetLoader);
  deleteLater();
}

// --- the past-exam passage loader ----------------------------------------------------------------

LoadQuestionsPopup::LoadQuestionsPopup(MainFrame& frame) : QDialog(frame.window()), frame_(frame) {
  setWindowTitle(QStringLiteral("모의고사 지문 불러오기"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  resize(300, 200);
  setMinimumSize(300, 200);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 10, 20, 10);
  auto* grid = new QGridLayout;
  const QString labels[3] = {QStringLiteral("학년"), QStringLiteral("연도 (시행년도)"), QStringLiteral("월 (시행월)")};
  grade_ = menu(this);
  grade_->addItems({QStringLiteral("1학년"), QStringLiteral("2학년"), QStringLiteral("3학년")});
  year_ = menu(this);
  // Year and month hold a placeholder until the server answers. Grade is filled here, since its
  // three entries are fixed.
  year_->addItem(kLoading);
  month_ = menu(this);
  month_->addItem(kLoading);
  QComboBox* menus[3] = {grade_, year_, month_};
  for (int i = 0; i < 3; ++i) {
    auto* l = make_label(labels[i], this, 13, true);
    fixed_width_at_least(l, 100);
    grid->addWidget(l, i, 0);
    grid->addWidget(menus[i], i, 1);
  }
  col->addLayout(grid);
  load_ = make_button(QStringLiteral("대기열로 불러오기"), this, 0, 0, 13);
  load_->setDefault(true);  // Return loads
  col->addWidget(load_);
  connect(load_, &QPushButton::clicked, this, &LoadQuestionsPopup::on_load_button_click);
  // activated is emitted for a choice made by the user, not when code sets the index. Whatever
  // fills the year menu must therefore call update_month_options() itself.
  connect(grade_, &QComboBox::activated, this, [this](int) { update_month_options(); });
  connect(year_, &QComboBox::activated, this, [this](int) { update_month_options(); });
  // Comes last because the answer works on the menus created above.
  load_year_options_from_server();
}

void LoadQuestionsPopup::showEvent(QShowEvent* event) {
  fit_window(this, QSize(300, 200));
  QDialog::showEvent(event);
}

// The routes are read on the UI thread and copied into the download, which runs off it. The answer
// has three cases: no value means the call failed and leaves the menus alone, an empty list shows
// the no-data entry, and anything else replaces the placeholder.
void LoadQuestionsPopup::load_year_options_from_server() {
  const BackendRoutes routes = backend_routes();
  run_then_callback(
      this, [routes] { return list_years(routes); },
      [this](std::optional<QStringList> years) {
        if (!years) return;  // the menus keep "Loading..."
        year_->clear();
        if (years->isEmpty())
          year_->addItem(kNoData);
        else
          year_->addItems(*years);
        year_->setCurrentIndex(0);
        // Setting the index in code emits no activated signal, so the month refresh for the first
        // year is started by hand.
        update_month_options();
      });
}

// Refills the month menu for the current year and grade. The previous entries stay in place until
// the answer arrives, and monthsShown follows both a blank result and a filled one, but not an
// answer that is dropped.
void LoadQuestionsPopup::update_month_options() {
  // The number is taken before the year is checked, so even an invalid choice outdates a download
  // still under way. If requests 5 and 6 are both out, the answer to 5 finds month_request_ at 6
  // and is ignored, whichever order they arrive in.
  const unsigned request = ++month_request_;
  const QString year = year_->currentText();
  const QString grade = grade_code(grade_->currentText()).value_or(QString());
  if (!valid_year(year)) {
    // An unusable year leaves one blank entry, so the old year's months cannot stay on offer.
    month_->clear();
    month_->addItem(QString());
    emit monthsShown();
    return;
  }
  const BackendRoutes routes = backend_routes();
  run_then_callback(
      this, [routes, year] { return fetch_yearly_queue(routes, year); },
      [this, request, year, grade](SheetRows rows) {
        if (request != month_request_) return;  // a later choice is under way
        month_->clear();
        // A failed download gives the same single blank entry as an invalid year, not an empty
        // menu.
        month_->addItems(rows.ok() ? month_list(rows.rows, year, grade) : QStringList{QString()});
        month_->setCurrentIndex(0);
        emit monthsShown();
      });
}

// Keeps the flag, the button's state and its caption in step; change them through here and not one
// by one.
void LoadQuestionsPopup::set_busy(bool busy) {
  busy_ = busy;
  load_->setEnabled(!busy);
  load_->setText(busy ? QStringLiteral("불러오는 중...") : QStringLiteral("대기열로 불러오기"));
}

void LoadQuestionsPopup::on_load_button_click() {
  // The button is disabled while busy, but this method is public and can also be called directly.
  if (busy_) return;
  const QString grade = grade_code(grade_->currentText()).value_or(QString());
  const QString year = year_->currentText();
  // The prefix identifies the exam by year, month and grade. It is worked out before anything is
  // asked or downloaded, so a missing month stops the load without side effects.
  const auto prefix = exam_prefix(year, month_->currentText(), grade);
  if (!prefix) {
    show_error(this, QStringLiteral("오류"), QStringLiteral("유효한 월을 선택하세요."));
    return;
  }
  // Both checks come before set_busy(true): if the frame is processing or the first save does not
  // go through, the method returns with the button still usable.
  if (frame_.refuse_while_processing(MainFrame::busy_message())) return;
  if (!run_loader_first_save(this, frame_)) return;
  set_busy(true);
  const BackendRoutes routes = backend_routes();
  // The rows are fetched anew, since the month refresh does not keep its own. The prefix is
  // captured by value, so changing a menu during the download does not alter which exam is
  // inserted.
  run_then_callback(
      this, [routes, year] { return fetch_yearly_queue(routes, year); },
      [this, prefix = *prefix](SheetRows rows) { insert_and_save(prefix, std::move(rows)); });
}

// Second half of the load, run when the rows arrive. Busy is cleared first so that each early
// return leaves a window that can try again. The file path is read here and not carried over from
// the click, as the open file may have changed meanwhile.
void LoadQuestionsPopup::insert_and_save(const QString& prefix, SheetRows rows) {
  set_busy(false);
  const auto path = app_state().excel_file();
  if (!rows.ok() || !path) {
    // Nothing is saved and no completion is logged; the window stays for another try.
    show_error(this, QStringLiteral("오류"), passage_load_error_text(rows.failure));
    emit loadFinished(false);
    return;
  }
  // Asked a second time because processing may have begun while the download was out.
  if (frame_.refuse_while_processing(MainFrame::busy_message())) return;
  const QString file = q(*path), queue = QString::fromUtf8(kQueueSheetName);
  // The queue sheet is selected and loaded before the insert position is computed, so ins.at
  // counts rows of that sheet and not of one shown earlier.
  frame_.sheet_selector()->setCurrentText(queue);
  frame_.load_excel_into_treeview(file, queue);
  PassageInsert ins = insert_exam_passages(frame_.table_rows(), rows.rows, prefix);
  // Passages already queued are named and skipped while the others still go in. The second message
  // needs both no insert and no duplicate, so a load of nothing but duplicates shows just the
  // first one. Neither message ends the method.
  if (!ins.duplicates.isEmpty())
    show_error(this, QStringLiteral("오류"),
               QStringLiteral("{") + ins.duplicates.join(QStringLiteral(", ")) +
                   QStringLiteral("}는 이미 대기열에 있어 불러오지 않습니다."));
  if (ins.inserted == 0 && ins.duplicates.isEmpty())
    show_error(this, QStringLiteral("오류"),
               QStringLiteral("서버에 데이터가 존재하지 않습니다. 관리자에게 문의하세요."));
  // The passages go in as inserted rows: the rows below move down with everything that belongs to
  // them, as a spreadsheet program inserts rows.
  WholeRows table = frame_.whole_rows();
  // Collects the row moves made by the insert, for note_row_changes() to pass on to the frame.
  std::vector<xlsx::RowChange> changes;
  // Opens a gap of ins.inserted rows at ins.at, which the loop then fills. ins.rows is indexed the
  // same way as the table: with at 4 and three passages, rows 4, 5 and 6 take their texts from
  // ins.rows 4, 5 and 6.
  insert_table_rows(table, static_cast<size_t>(ins.at), ins.inserted, kQueueSheetName, &changes);
  for (int k = 0; k < ins.inserted; ++k)
    set_question_texts(table[static_cast<size_t>(ins.at + k)], ins.rows[static_cast<size_t>(ins.at + k)]);
  pad_queue_rows(table);
  // The table is moved into the frame and must not be used after this line.
  frame_.set_whole_rows(std::move(table));
  frame_.note_row_changes(changes);
  if (!frame_.save_treeview_to_excel(file, queue, /*quiet=*/true)) {
    show_error(this, QStringLiteral("오류"),
               QStringLiteral("대기열을 저장하지 못했습니다. 파일이 다른 프로그램에서 열려 있는지 확인하세요."));
    // Reloads the sheet so that the table does not go on showing passages the file lacks. The
    // dialog stays open for another attempt.
    frame_.load_excel_into_treeview(file, queue);
    emit loadFinished(false);
    return;
  }
  // An undo must not write the rows of before the load over it.
  frame_.undo_manager().clear();
  app_logger().info("지문 불러오기를 완료했습니다.");
  // The signal goes out before close(), which schedules this dialog for deletion.
  emit loadFinished(true);
  close();
}

}  // namespace kestrin::intake

/*
 * Keeps the state of the Word export that must outlast its windows and runs the steps around them.
 * The session is a named child of the main frame, so it is found by searching the frame's children
 * and freed with the frame. Opening checks the workbook, its queue sheet and the login before it
 * shows the window; that window later calls back with its ticks, rows and ids, which become a
 * request for the converter. The style record is shared by three sides: the cover window writes
 * into it, the export window saves it to a file, and the export reloads it from there.
 */
#include "export/ui/export_session.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "export/cover_merge.hpp"
#include "export/ui/cover_window.hpp"
#include "export/ui/export_window.hpp"
#include "platform/xlsx/workbook.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/file_dialogs.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::word_export {
namespace {

// Object name set by the constructor and searched for by of(); both must use the same text or
// install() would create a second session.
constexpr const char* kObjectName = "kestrin_export_session";

}  // namespace

// A null `over` gives a window without a parent. The returned pointer holds only until the window
// closes, because WA_DeleteOnClose then deletes it.
QWidget* show_nothing_to_export_window(QWidget* over) {
  // A window of its own over the main window: the run has returned when it shows, so it blocks
  // nothing, but it takes the input until "OK" closes it.
  auto* w = new QWidget(over ? over->window() : nullptr, Qt::Window);
  w->setObjectName(QString::fromLatin1(kNothingToExportName));
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QStringLiteral("오류"));
  w->setWindowModality(Qt::ApplicationModal);
  w->resize(500, 150);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* label =
      new QLabel(QStringLiteral("-추출할 지문이 없습니다.\n'추출할 지문번호 입력'창에 추출할 지문번호가 올바르게 "
                                "입력되어 있는지 확인하세요."),
                 w);
  label->setObjectName(QStringLiteral("message"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setMinimumSize(300, 120);
  label->setAutoFillBackground(true);
  label->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
  v->addWidget(label, 1);
  auto* bar = new QFrame(w);
  bar->setObjectName(QStringLiteral("button_bar"));
  // At least 300 wide; its height is the button's with the space around it, so the window grows
  // past 150 to show the whole button.
  bar->setMinimumWidth(300);
  bar->setStyleSheet(QStringLiteral("QFrame#button_bar { background: white; border: none; border-radius: 0px; }"));
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(10, 10, 10, 10);
  auto* ok = new QPushButton(QStringLiteral("OK"), bar);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setMinimumSize(70, 30);
  ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: black; border: 2px solid gray; }"
                                   "QPushButton:hover { background: %2; }")
                        .arg(QString::fromLatin1(palette::kCream), QString::fromLatin1(palette::kHover)));
  QObject::connect(ok, &QPushButton::clicked, w, &QWidget::close);
  h->addStretch(1);
  h->addWidget(ok);
  h->addStretch(1);
  v->addWidget(bar);
  w->show();
  w->raise();
  w->activateWindow();
  ok->setFocus();
  return w;
}

// The frame is passed as QObject parent, which gives the session its lifetime and lets of() find
// it among the frame's children. The style record starts from the program's defaults.
ExportSession::ExportSession(MainFrame& frame)
    : QObject(&frame), frame_(frame), record_(ExportStyleOptions::defaults(app_env().base_path)) {
  setObjectName(QString::fromLatin1(kObjectName));
  thumbnail_options.cache_dir = app_env().app_data_dir / "cover_thumbnails";
  // A converter still running when the program quits is ended with its whole process group.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { thumbnails_.shutdown(); });
}

// Calling this again for the same frame returns the first session and leaves its opener as it is.
// The opener captures a raw session pointer, so it may run only while the session, a child of the
// frame, exists.
ExportSession& ExportSession::install(MainFrame& frame) {
  if (ExportSession* existing = of(frame)) return *existing;
  auto* session = new ExportSession(frame);
  frame.openers[opener::kExport] = [session] { session->open_extract_checkbox(); };
  return *session;
}

// The name is compared first and the cast then confirms the type, so another child that happens to
// carry the same name is passed over.
ExportSession* ExportSession::of(const MainFrame& frame) {
  for (QObject* child : frame.children())
    if (child->objectName() == QLatin1String(kObjectName))
      if (auto* s = dynamic_cast<ExportSession*>(child)) return s;
  return nullptr;
}

// A window that was closed but not yet deleted counts as gone.
ExportQuestionsWindow* ExportSession::export_popup() const {
  return popup_ && popup_->isVisible() ? popup_.data() : nullptr;
}
ThumbnailPopupWindow* ExportSession::edit_popup() const {
  return edit_popup_ && edit_popup_->isVisible() ? edit_popup_.data() : nullptr;
}

ExportStateFiles ExportSession::state_files() const { return ExportStateFiles(app_env().app_data_dir); }

std::filesystem::path ExportSession::covers_dir() const { return app_env().bookcovers_dir(); }

// The order of the checks decides what the user sees: no workbook gives one error, no login
// another, and only after both does an open window come to the front or a new one get built.
void ExportSession::open_extract_checkbox() {
  const auto path = app_state().excel_file();
  if (!path) {
    show_error(&frame_, QStringLiteral("Error"), QStringLiteral("파일이 없습니다."));
    return;
  }
  xlsx::Workbook wb;
  // A workbook that does not open, or has no queue sheet, ends the opening without a message.
  if (!wb.open(*path, xlsx::OpenMode::ReadOnly) || !wb.has_sheet(kQueueSheetName)) return;
  if (!app_state().is_logged_in) {
    show_error(
        &frame_, QStringLiteral("오류"),
        QStringLiteral("데이터가 없습니다. 메인화면에 '지문번호' 및 '지문'을 입력한 후 'Make Questions'를 클릭하여 "
                       "문제를 먼저 출제하세요."));
    return;
  }
  // An open window is raised instead of replaced, so the ids and ticks entered in it stay.
  if (export_popup()) {
    popup_->raise();
    popup_->activateWindow();
    return;
  }
  popup_ = new ExportQuestionsWindow(*this, wb.sheet_names(), frame_.window());
  popup_->show();
  popup_->raise();
  popup_->activateWindow();
}

// Refuses before any dialog when there is no workbook, no sheet name or no login. Otherwise it
// asks for the path, builds the request, runs `convert` and closes the export window only on
// success, so after a failure the user can try again from the same window.
bool ExportSession::save_document_as(QWidget* parent, const ExportHandoff& handoff) {
  const auto workbook = app_state().excel_file();
  const QString sheet = frame_.get_sheetname();
  if (!workbook || sheet.isEmpty() || !app_state().is_logged_in) {
    app_logger().info("엑셀파일을 불러오지 않았습니다.");
    return false;
  }
  const auto [folder, file] = frame_.get_most_recent_folder_and_file();
  QString output =
      FileDialog::get_save_file_name(parent, QStringLiteral("Save As"), folder + QStringLiteral("/") + file,
                                     QStringLiteral("Word Documents (*.docx)"));
  if (output.isEmpty()) return false;
  // The suffix test ignores case: "unit1" becomes "unit1.docx", while "unit1.DOCX" stays as it is.
  if (!output.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive)) output += QStringLiteral(".docx");

  ExportRequest request;
  request.workbook_path = *workbook;
  request.output_path = s(output);
  request.rows_order = handoff.rows_order;
  for (const auto& [k, v] : handoff.ticks) request.ticks[k] = v;
  request.passage_ids_text = handoff.passage_ids_text;
  request.apply_option = applyoption_var == "1";
  request.program_dir = app_env().base_path;
  // With the flag at "1" the record is reloaded from the last-state file, which the export
  // window's submit writes just before it calls here. Leaving out that write would load an older
  // state over the choices held in memory.
  if (request.apply_option) {
    load_preset_last_state_for_save_document_as(state_files().file(kPresetsLastStateFile), record_, app_env().base_path,
                                                app_logger());
    request.style = record_;
  } else {
    // The defaults go to the converter; the teacher's stored choice stays in the record.
    request.style = ExportStyleOptions::defaults(app_env().base_path);
  }

  ConverterHooks hooks;
  // The hooks hold guarded pointers, so if a window is destroyed before a hook runs, the hook gets
  // null and not a dangling address.
  QPointer<QWidget> over(parent);
  hooks.show_error = [over](const std::string& title, const std::string& message) {
    show_error(over, q(title), q(message));
  };
  QPointer<QWidget> main_window(frame_.window());
  // The notice hangs on the main window and not on `parent`, so it is not destroyed along with the
  // export window.
  hooks.show_nothing_to_export = [main_window] { show_nothing_to_export_window(main_window); };
  const std::filesystem::path program_dir = app_env().base_path;
  hooks.merge_cover = [program_dir](const docx::Document& body, const ExportStyleOptions& style) {
    return merge_cover_for_export(body, style, program_dir, app_logger());
  };
  hooks.logger = &app_logger();
  const Status result = convert(request, hooks);

  const QFileInfo chosen(output);
  // The folder and name are remembered before the result is tested, so the next dialog starts from
  // them even after a failed export.
  frame_.set_most_recent_folder_and_file(chosen.absolutePath(), chosen.fileName());
  if (!result) return false;
  // finish() only schedules the deletion, so the pointer would still be set here; clearing it
  // drops the window at once.
  if (export_popup()) popup_->finish();
  popup_.clear();
  return true;
}

// At most one cover window is visible: a second call raises the first, and its `parent` is then
// ignored. A new window gets the apply flag's current value and a callback that brings its
// selections to on_popup_submit().
ThumbnailPopupWindow* ExportSession::create_edit_popup(QWidget* parent) {
  if (edit_popup()) {
    edit_popup_->raise();
    edit_popup_->activateWindow();
    return edit_popup_;
  }
  edit_popup_ = new ThumbnailPopupWindow(
      *this, [this](const nlohmann::ordered_json& selections) { on_popup_submit(selections); }, applyoption_var,
      parent);
  edit_popup_->show();
  edit_popup_->raise();
  edit_popup_->activateWindow();
  return edit_popup_;
}

// Merges into the existing record. The last argument names the one key that gets separate
// treatment, the cover path.
void ExportSession::on_popup_submit(const nlohmann::ordered_json& selections) {
  apply_style_json(record_, selections, "book_cover_path");
}

}  // namespace kestrin::word_export

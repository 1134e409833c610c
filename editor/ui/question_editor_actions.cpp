// The 문제 box's key router (F1 to F5, and Left/Right right after a macro) and the three
// single-item actions of the question editor.
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

#include "editor/item_actions.hpp"
#include "editor/mock_key.hpp"
#include "editor/ui/question_editor_window.hpp"
#include "generation/core/generation_options.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::editor {
namespace {

std::function<void(BackendClientConfig&)>& client_config_hook() {
  static std::function<void(BackendClientConfig&)> hook;
  return hook;
}

// 로딩된동형문제샘플: the sample last read since the program started.
CopyQuestionSample& loaded_sample() {
  static CopyQuestionSample sample;
  return sample;
}

bool is_modifier_key(int k) {
  return k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta || k == Qt::Key_AltGr;
}

void set_text_colour(QPlainTextEdit* box, const QColor& c) {
  QPalette pal = box->palette();
  pal.setColor(QPalette::Text, c);
  box->setPalette(pal);
}

// Replaces a box's whole text as one edit of its own undo history.
void replace_text(QPlainTextEdit* box, const QString& text) {
  if (box->toPlainText() == text) return;
  QTextCursor c(box->document());
  c.beginEditBlock();
  c.select(QTextCursor::Document);
  c.insertText(text);
  c.endEditBlock();
}

void reset_progress(MainFrame& frame) {
  frame.progressbar()->setRange(0, 100);
  frame.progressbar()->setValue(0);
  frame.abort_button()->setEnabled(false);
}

}  // namespace

void QuestionEditorWindow::set_client_config_hook(std::function<void(BackendClientConfig&)> hook) {
  client_config_hook() = std::move(hook);
}

// ---- the 문제 box's keys ----------------------------------------------------------------------

bool QuestionEditorWindow::handle_question_key(QKeyEvent* key, bool override_only) {
  const int k = key->key();
  const MarkupKey f[] = {MarkupKey::F1, MarkupKey::F2, MarkupKey::F3, MarkupKey::F4, MarkupKey::F5};
  if (k >= Qt::Key_F1 && k <= Qt::Key_F5) {
    if (!override_only) run_markup(f[k - Qt::Key_F1]);
    return true;
  }
  if ((k == Qt::Key_Left || k == Qt::Key_Right) && markup_.macro) {
    QTextCursor c = question_->textCursor();
    if (!c.hasSelection()) return false;  // the caret moves, the macro stays
    // Right after F1 or F2 this press only collapses the tool's selection, also with Control and
    // Shift held (so no type move runs for it).
    if (!override_only) {
      markup_.macro = false;
      const int to = k == Qt::Key_Left ? c.selectionStart() : c.position();
      c.setPosition(to);
      question_->setTextCursor(c);
      question_->ensureCursorVisible();
    }
    return true;
  }
  if (!override_only && !is_modifier_key(k)) markup_.macro = false;
  return false;
}

void QuestionEditorWindow::run_markup(MarkupKey key) {
  const MarkupContext ctx{type_entry_->text(), shown_sheet(), id_entry_->text()};
  MarkupText in;
  in.question = question_->toPlainText();
  in.answer = answer_->toPlainText();
  in.explanation = explanation_->toPlainText();
  const QTextCursor c = question_->textCursor();
  in.cursor = c.position();
  in.anchor = c.hasSelection() ? c.anchor() : -1;
  const MarkupResult r = apply_markup(key, ctx, in, markup_);
  if (r.changed) {
    const int scroll = question_->verticalScrollBar()->value();
    replace_text(question_, r.text.question);
    replace_text(answer_, r.text.answer);
    replace_text(explanation_, r.text.explanation);
    QTextCursor after(question_->document());
    const int size = static_cast<int>(r.text.question.size());
    if (r.text.has_selection())
      after.setPosition(std::clamp(r.text.anchor, 0, size));
    else
      after.setPosition(std::clamp(r.text.cursor, 0, size));
    after.setPosition(std::clamp(r.text.cursor, 0, size),
                      r.text.has_selection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    question_->setTextCursor(after);
    question_->verticalScrollBar()->setValue(scroll);
    question_->ensureCursorVisible();
  }
  for (const MarkupNotice& n : r.notices) {
    if (n.kind == MarkupNotice::Info)
      show_info(this, n.title, n.text);
    else if (n.kind == MarkupNotice::Warning)
      show_warning(this, n.title, n.text);
    else
      show_error(this, n.title, n.text);
  }
  question_->setFocus();
}

// ---- single-item actions --------------------------------------------------------------------

void QuestionEditorWindow::reprocess() { start_action(ItemAction::Regenerate); }

void QuestionEditorWindow::on_ctrl_shift_return() {
  // The key follows the button: nothing on the queue sheet, nothing while an action runs.
  if (!regenerate_button_->isEnabled() || action_running_) return;
  reprocess();
}

void QuestionEditorWindow::reprocess_explanation() { start_action(ItemAction::Reexplain); }

void QuestionEditorWindow::provide_additional_options() { start_action(ItemAction::MoreChoices); }

void QuestionEditorWindow::start_action(ItemAction action) {
  if (action_running_) {  // one action at a time
    show_info(this, QStringLiteral("Info"), QStringLiteral("출제 중입니다. 잠시만 기다려주세요."));
    return;
  }
  ActionInput in;
  in.action = action;
  const QString id = id_entry_->text();
  in.mock_row = is_mock_row() && mock_type_menu_ && mock_level_menu_;
  if (in.mock_row) {
    const MockRequestName name = mock_request_name(id.toStdString(), mock_type_menu_->currentText().toStdString(),
                                                   mock_level_menu_->currentText().toStdString());
    in.sheet_type = name.sheet_type;
    in.title = name.title;
  } else {
    in.sheet_type = type_entry_->text().toStdString();
    in.title = id.toStdString();
  }
  in.passage = stripped(passage_->toPlainText().toStdString());
  in.question = stripped(question_->toPlainText().toStdString());
  in.answer = stripped(answer_->toPlainText().toStdString());
  in.explanation = stripped(explanation_->toPlainText().toStdString());
  in.ai = app_state().selected_ai();
  const auto data_dir = app_env().app_data_dir;
  if (action == ItemAction::Regenerate) {
    in.custom_prompt = load_custom_prompt(data_dir);
    if (in.sheet_type == "동형문제_Normal" && !in.passage.empty()) {
      const CopyQuestionLoad load = loaded_sample().load_last_copy_question(data_dir);
      if (load.status != CopyQuestionLoad::Status::Loaded)
        show_info(this, QString::fromStdString(load.message_title()), QString::fromStdString(load.message_text()));
      in.sample = loaded_sample().current();
    }
  }

  // The boxes as they are now: what a failed action gives back.
  auto snapshot = std::make_shared<std::array<QString, 6>>();
  QPlainTextEdit* boxes[] = {passage_, question_, answer_, explanation_, memo_};
  (*snapshot)[0] = id;
  for (int i = 0; i < 5; ++i) (*snapshot)[static_cast<size_t>(i + 1)] = boxes[i]->toPlainText();

  app_state().작업중단flag = false;
  app_state().processing_flag = true;
  action_running_ = true;
  if (action == ItemAction::Regenerate) {
    question_->clear();
    answer_->clear();
    explanation_->clear();
    question_->setPlainText(QStringLiteral("재출제 중..."));
  } else if (action == ItemAction::Reexplain) {
    explanation_->setPlainText(QStringLiteral("해설 재시도 중..."));
  } else {
    memo_->setPlainText(QStringLiteral("추가선지 제작중..."));
  }
  id_entry_->setEnabled(false);
  set_entry_colours(id_entry_, greyed_box_colours());
  for (QPlainTextEdit* box : boxes) {
    box->setEnabled(false);
    set_box_colours(box, greyed_box_colours());
  }
  app_logger().info("\n★★★출제 중엔 메인화면에서 내용을 수정하거나 엑셀 파일을 열지 마세요★★★\n");
  frame_.progressbar()->setRange(0, 0);

  MainFrame* frame = &frame_;
  BackendClientConfig config;
  config.base_url = app_env().settings.base_url;
  config.app_data_dir = data_dir;
  // A request that failed for good: the busy sign and STOP go back at once; the editor itself
  // stays busy until the worker has ended.
  config.on_final_failure = [frame](const FailureNotice&) { post_to_ui(frame, [frame] { reset_progress(*frame); }); };
  if (client_config_hook()) client_config_hook()(config);
  auto client = std::make_shared<const BackendClient>(config);
  RequestContext context;
  context.username = frame_.username().toStdString();
  context.token = app_state().user_token().value_or("");
  context.inside_run = false;
  const ActionBackend backend = ActionBackend::from(client, context);

  QPointer<QuestionEditorWindow> self(this);
  const int token = action_row_token_;
  // The callback's context is the main frame, so the flag and the bar are reset also when the
  // editor was closed meanwhile; the boxes only when it is still open on the same row.
  run_then_callback(
      frame,
      [in, backend] {
        try {
          return run_item_action(in, backend);
        } catch (const std::bad_cast&) {
          app_logger().error("Error code 403 - TypeError (관리자에게 문의시 에러코드와 엑셀파일을 보내주세요)");
        } catch (const std::exception& e) {
          app_logger().error(std::string("Error: ") + e.what() + " - 관리자에게 에러 내용과 엑셀파일을 보내주세요)");
        }
        return ActionOutcome{};
      },
      [self, frame, snapshot, token, action](ActionOutcome out) {
        app_state().processing_flag = false;
        const char* done = action == ItemAction::Regenerate  ? "재출제 작업 완료."
                           : action == ItemAction::Reexplain ? "해설 재시도 작업 완료."
                                                             : "추가선지 제작 완료.";
        app_logger().info(done);
        reset_progress(*frame);
        if (!self) return;  // the editor closed: its boxes are gone, nothing reaches the workbook
        self->action_running_ = false;
        if (token != self->action_row_token_) return;  // another row is shown now
        self->finish_action(action, out, *snapshot);
      });
}

void QuestionEditorWindow::finish_action(ItemAction action, const ActionOutcome& out,
                                         const std::array<QString, 6>& snap) {
  // A new explanation comes back in the boxes' own colours; the other two actions give black on
  // white in either appearance.
  const BoxColours restored = action == ItemAction::Reexplain ? normal_box_colours() : plain_box_colours();
  id_entry_->setEnabled(true);
  set_entry_colours(id_entry_, restored);
  QPlainTextEdit* boxes[] = {passage_, question_, answer_, explanation_, memo_};
  for (int i = 0; i < 5; ++i) {
    boxes[i]->setEnabled(true);
    set_box_colours(boxes[i], restored);
    boxes[i]->setPlainText(snap[static_cast<size_t>(i + 1)]);
  }
  if (out.result) {
    if (out.passage) passage_->setPlainText(QString::fromStdString(*out.passage));
    if (out.question) question_->setPlainText(QString::fromStdString(*out.question));
    if (action == ItemAction::Regenerate && !out.answer) answer_->clear();
    if (action == ItemAction::Regenerate && !out.explanation) explanation_->clear();
    if (out.answer) answer_->setPlainText(QString::fromStdString(*out.answer));
    if (out.explanation) explanation_->setPlainText(QString::fromStdString(*out.explanation));
    if (out.memo) memo_->setPlainText(QString::fromStdString(*out.memo));
    if (out.explanation_red) set_text_colour(explanation_, Qt::red);
    app_state().unsaved_changes_edit = true;
  }
  // A regeneration that brought the item of the menus' type ends the question of save and close.
  if (action == ItemAction::Regenerate && out.result) 실모유형변경flag_ = false;
  재해설버튼_refresh();
  if (action == ItemAction::Regenerate) question_->setFocus();
}

}  // namespace kestrin::editor

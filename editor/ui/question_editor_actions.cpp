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
#include <QTextDocument>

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

// An action's in-progress text goes in as one edit of the box's own history; taking it back
// undoes exactly that edit and forgets it, so the box's history reads as if it had never been
// there (and a redo cannot bring it back).
void take_back_placeholder(QPlainTextEdit* box, int undo_steps_before, const QString& text_before) {
  QTextDocument* doc = box->document();
  while (doc->availableUndoSteps() > undo_steps_before) {
    const int steps = doc->availableUndoSteps();
    doc->undo();
    if (doc->availableUndoSteps() >= steps) break;  // nothing left to take back
  }
  doc->clearUndoRedoStacks(QTextDocument::RedoStack);
  replace_text(box, text_before);  // no edit when the undo gave the text back, as it should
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
  apply_queued_row_moves();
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
  apply_queued_row_moves();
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

  // The boxes as they are now, with the length of each one's undo history: what the end of the
  // action goes back to before it writes its results.
  auto snapshot = std::make_shared<ActionStart>();
  QPlainTextEdit* boxes[] = {passage_, question_, answer_, explanation_, memo_};
  snapshot->id = id;
  for (size_t i = 0; i < 5; ++i) {
    snapshot->texts[i] = boxes[i]->toPlainText();
    snapshot->undo_steps[i] = boxes[i]->document()->availableUndoSteps();
  }

  app_state().작업중단flag = false;
  app_state().processing_flag = true;
  action_running_ = true;
  if (action == ItemAction::Regenerate) {
    replace_text(question_, QStringLiteral("재출제 중..."));
    replace_text(answer_, QString());
    replace_text(explanation_, QString());
  } else if (action == ItemAction::Reexplain) {
    replace_text(explanation_, QStringLiteral("해설 재시도 중..."));
  } else {
    replace_text(memo_, QStringLiteral("추가선지 제작중..."));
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

void QuestionEditorWindow::finish_action(ItemAction action, const ActionOutcome& out, const ActionStart& start) {
  // A new explanation comes back in the boxes' own colours; the other two actions give black on
  // white in either appearance.
  const BoxColours restored = action == ItemAction::Reexplain ? normal_box_colours() : plain_box_colours();
  id_entry_->setEnabled(true);
  set_entry_colours(id_entry_, restored);
  QPlainTextEdit* boxes[] = {passage_, question_, answer_, explanation_, memo_};
  for (size_t i = 0; i < 5; ++i) {
    boxes[i]->setEnabled(true);
    set_box_colours(boxes[i], restored);
    take_back_placeholder(boxes[i], start.undo_steps[i], start.texts[i]);
  }
  // Each result is one edit of its box's history: one undo there gives the text of the press.
  if (out.result) {
    auto put = [](QPlainTextEdit* box, const std::optional<std::string>& text) {
      if (text) replace_text(box, QString::fromStdString(*text));
    };
    put(passage_, out.passage);
    put(question_, out.question);
    if (action == ItemAction::Regenerate && !out.answer) replace_text(answer_, QString());
    if (action == ItemAction::Regenerate && !out.explanation) replace_text(explanation_, QString());
    put(answer_, out.answer);
    put(explanation_, out.explanation);
    put(memo_, out.memo);
    if (out.explanation_red) set_text_colour(explanation_, Qt::red);
    app_state().unsaved_changes_edit = true;
  }
  // A regeneration that brought the item of the menus' type ends the question of save and close.
  if (action == ItemAction::Regenerate && out.result) 실모유형변경flag_ = false;
  재해설버튼_refresh();
  if (action == ItemAction::Regenerate) question_->setFocus();
}

}  // namespace kestrin::editor

/*
 * Runs the first save of a document from start to finish: a notice, the frame's save question,
 * then the bookkeeping that makes the new path the current one. Whether the save worked is read
 * back from the shared app state.
 */
#include "shell/ui/first_save.hpp"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

bool first_save_with_sequence(MainFrame& frame, const QString& info_text) {
  show_info(&frame, QStringLiteral("Info"), info_text);
  frame.new_새파일저장묻기();
  if (!app_state().file_saved || !app_state().excel_file()) return false;
  // A decomposed Hangul name is composed here, U+1100 U+1161 becoming U+AC00, so state, log, label
  // and recent list share one spelling.
  const QString path = q(*app_state().excel_file()).normalized(QString::NormalizationForm_C);
  app_state().set_excel_file(s(path));
  app_logger().info("★[알림] 저장 성공\n(파일 경로: " + s(path) +
                    ")\n삭제/덮어쓰기 주의!\n★Make Questions를 클릭하여 출제를 시작하세요.\n");
  frame.filepath_label()->setText(
      QStringLiteral("위에서 특정 행을 더블클릭하여 지문을 입력하거나 내용을 편집할 수 있습니다. 아래 엑셀 파일을 직접 "
                     "열어보면 오류가 발생할 수 있습니다.\n현재 파일 경로 (클릭 시 이동): ") +
      path);
  frame.add_to_recent_files(path);
  QComboBox* selector = frame.sheet_selector();
  const QSignalBlocker block(selector);
  selector->clear();
  selector->addItem(QString::fromUtf8(kQueueSheetName));
  selector->setCurrentIndex(0);
  return true;
}

}  // namespace kestrin

#pragma once
// The manual mock-test launch: "수동출제" on the 실전모의 tab asks for a number of items in the
// popup "출제 문항 수 설정", closes the make-questions window and opens the composer with that
// count; the composer hands its rows back and a run makes that mock test alone.
//
// The press counts the queue's passages off the UI thread: meanwhile "수동출제" waits and a second
// press starts nothing; the popup (or the error box) comes when the count is in.
//
// Wiring (install_generation): ManualMockTestLaunch::install(frame) puts two openers into
// frame.openers:
//   "open_question_count_popup" (opener::kManualMockTest), no arguments: the popup.
//   "process_excel_실모_wrapper" (kProcessExcelMockWrapper), arguments
//       {"titles", QStringList}: passage ids, row by row;
//       {"types", QStringList}: the type-level key of each row (same length):
//     records them in collected_data (entered_titles, entered_types) and starts the manual run.
// The composer is reached through opener::kManualMockTestComposer ("open_manual_mocktest") with
// {"count", int}, the confirmed count (0 or below: a composer without rows). It finds the
// workbook path, the type lists and the option openers through the main frame.
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "shell/ui/async_task.hpp"

namespace kestrin {

class MainFrame;
class MakeQuestionsWindow;

inline constexpr const char* kProcessExcelMockWrapper = "process_excel_실모_wrapper";
// The largest count the popup takes: each item is a row of the composer.
inline constexpr int kMaxManualItems = 1000;

// The number of queue rows whose column A, as text trimmed, is not empty; or the error box text.
// Opens the file read-only; safe off the UI thread.
struct QueueCount {
  int count = 0;
  std::string error;  // "" when counted
};
QueueCount count_queue_passages(const std::string& workbook_path);

// The popup's entry read as a whole number (blanks around it and a sign allowed) within
// -kMaxManualItems..kMaxManualItems; nullopt for anything else.
std::optional<int> parse_question_count(const QString& text);

class ManualMockTestLaunch : public QObject {
  Q_OBJECT

 public:
  static ManualMockTestLaunch& install(MainFrame& frame);
  static ManualMockTestLaunch* of(const MainFrame& frame);

  // "수동출제": counts the queue off the UI thread, then the popup "출제 문항 수 설정" (closing the
  // make-questions window) or the error box. While it counts (counting()) the make-questions
  // window's "수동출제" waits and a second call starts nothing. When the make-questions window it
  // was pressed in closed meanwhile (cancelled, or a run started from it), nothing shows.
  void open_question_count_popup();
  bool counting() const { return count_.running(); }
  // What counts the queue, off the UI thread (tests: a counter that watches the window meanwhile).
  std::function<QueueCount(const std::string&)> count_queue = count_queue_passages;
  // "확인" and Return in the popup.
  void on_confirm_question_count(const QString& count_str);
  // Escape and the close box.
  void on_popup_close();
  // The composer's start: ids and type-level keys, row by row. False when no run started.
  bool process_excel_실모_wrapper(const QStringList& selected_waiting, const QStringList& selected_types);

  QDialog* popup() const { return popup_.data(); }
  QLineEdit* question_count_entry() const { return question_count_entry_.data(); }
  int question_count() const { return question_count_; }

 signals:
  // A count of open_question_count_popup ended: the popup or the error box shows, or nothing did.
  void queue_counted();

 private:
  explicit ManualMockTestLaunch(MainFrame& frame);
  void show_question_count_popup(int queue_count);
  void take_focus_back();

  MainFrame& frame_;
  QPointer<QDialog> popup_;  // 수동실모popup
  QPointer<QLineEdit> question_count_entry_;
  int question_count_ = 0;
  OneReadAtATime count_;
};

}  // namespace kestrin

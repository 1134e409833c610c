#pragma once
// Marking passages by hand: the passage list window of a normal run (ManualQuestionPopup문제선택)
// and the marking window of one passage (ManualPlacementPopup, modes 일반 and 실모). What they store
// goes into manual_edited_texts (generation/selection/manual_marks.hpp).
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "options/ui/popup.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrin {

class ManualMarks;

// The composer's status refresh (update_current_status_label수동실모 with no row), which the
// marking window in mode 실모 and the mock-test save callbacks call.
class MockTestStatusRefresh {
 public:
  virtual ~MockTestStatusRefresh() = default;
  virtual void refresh_all_status_labels() = 0;
};

// (row number, passage id, type, difficulty, marked passage)
using MarkSaveCallback = std::function<void(int row, const std::string& id, const std::string& type,
                                            const std::string& level, const std::string& marked)>;

// save_manual_placement_text일반 / 실모: store under "id // type" / "id // type_level".
void save_manual_placement_text일반(int row, const std::string& id, const std::string& type, const std::string& level,
                                    const std::string& marked);
void save_manual_placement_text실모(int row, const std::string& id, const std::string& type, const std::string& level,
                                    const std::string& marked);

class ManualPlacementPopup : public OptionPopup {
 public:
  enum class Mode { 일반, 실모 };
  ManualPlacementPopup(QWidget* parent, const QString& default_font, std::string excel_file, int row_idx,
                       std::string passage_id, std::string type, std::string level, MarkSaveCallback save_callback,
                       ManualMarks& marks, Mode mode, std::function<void()> refresh_opener);

  void on_restore_default();  // 원래 지문 복원
  void on_cancel();           // 닫기, Escape
  void on_confirm();          // 확인, Control-Return
  void on_escape() override { on_cancel(); }

  QPlainTextEdit* passage_box() const { return passage_box_; }
  QPlainTextEdit* summary_box() const { return summary_box_; }  // 요약 only
  const std::string& key() const { return mode_ == Mode::일반 ? normal_key_ : mock_key_; }
  bool summary_hint_shown() const { return summary_hint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void on_close_box() override;

 private:
  void show_summary_hint(bool shown);
  void fill(const std::string& text, bool stored_copy);

  std::string excel_file_, passage_id_, type_, level_;
  int row_idx_;
  MarkSaveCallback save_callback_;
  ManualMarks& marks_;
  Mode mode_;
  std::function<void()> refresh_opener_;
  std::string normal_key_, mock_key_;
  QPlainTextEdit* passage_box_ = nullptr;
  QPlainTextEdit* summary_box_ = nullptr;
  bool summary_hint_ = false;
};

class ManualQuestionPopup문제선택 : public OptionPopup {
 public:
  ManualQuestionPopup문제선택(QWidget* parent, MainFrame* main_frame_ref, std::string excel_file,
                              const QString& default_font, const std::string& passage_ids, std::string type,
                              std::string level);

  void update_current_status_label(int row, const std::string& passage_id);
  void on_manual_button_click(int row, const std::string& passage_id);
  void start() { finish(); }   // 확인
  void cancel() { finish(); }  // 기본값 복원, Escape
  void on_escape() override { cancel(); }

  int row_count() const { return static_cast<int>(rows_.size()); }
  QString status_text(int row) const;  // row from 1
  QPushButton* row_button(int row) const;

 private:
  struct Row {
    int number;
    std::string passage_id;
    QLabel* status = nullptr;
    QPushButton* button = nullptr;
  };
  void add_row(int number, const std::string& passage_id, QWidget* area);

  QString font_;
  std::string excel_file_, type_, level_;
  std::vector<Row> rows_;
};

}  // namespace kestrin

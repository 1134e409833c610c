#pragma once
// "Load from": the chooser "지문/문제 불러오기" and the past-exam passage loader "모의고사 지문 불러오기".
// Downloads run off the UI thread; an answer for an earlier choice is dropped, and a window closed
// while it waits gets no callback (so it neither crashes nor writes).
#include <QDialog>
#include <QString>

#include "intake/workbook_downloads.hpp"

class QAbstractButton;
class QComboBox;
class QPushButton;
class QToolButton;

namespace kestrin {
class MainFrame;
}

namespace kestrin::intake {

inline constexpr const char* kPastQuestionLoader = "load_past_exam_questions";
inline constexpr const char* kVariantSetLoader = "load_variant_sets";

class LoadTextOrQuestionPopup : public QDialog {
  Q_OBJECT
 public:
  explicit LoadTextOrQuestionPopup(MainFrame& frame);
  void on_load_text_button_click();
  void on_load_question_button_click();
  void on_load_variant_button_click();
  // The loader buttons: the logo above the text.
  QToolButton* button(int column) const { return buttons_[column]; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  MainFrame& frame_;
  QToolButton* buttons_[3] = {};
};

class LoadQuestionsPopup : public QDialog {
  Q_OBJECT
 public:
  explicit LoadQuestionsPopup(MainFrame& frame);
  QComboBox* grade_menu() const { return grade_; }
  QComboBox* year_menu() const { return year_; }
  QComboBox* month_menu() const { return month_; }
  QPushButton* load_button() const { return load_; }
  bool busy() const { return busy_; }
  void load_year_options_from_server();
  void update_month_options();
  void on_load_button_click();

 signals:
  void monthsShown();
  void loadFinished(bool ok);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void set_busy(bool busy);
  void insert_and_save(const QString& prefix, SheetRows rows);

  MainFrame& frame_;
  QComboBox* grade_ = nullptr;
  QComboBox* year_ = nullptr;
  QComboBox* month_ = nullptr;
  QPushButton* load_ = nullptr;
  unsigned month_request_ = 0;  // the newest month refresh; older answers are dropped
  bool busy_ = false;
};

}  // namespace kestrin::intake

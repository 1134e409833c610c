#pragma once
// The manual mock-test composer "실전모의고사 수동출제": one row per item (passage, type,
// difficulty, status, 옵션, -), "+", type presets in manual_mocktest_presets.json, 유형 랜덤 선택,
// 전부 Hard 선택, and 출제시작, which hands the rows to the opener "process_excel_실모_wrapper"
// (OpenerArgs "titles" and "types", QStringLists, row by row) and closes.
#include <random>
#include <vector>

#include "options/mocktest_composer.hpp"
#include "options/ui/marking_windows.hpp"
#include "options/ui/popup.hpp"
#include "options/ui/preset_list.hpp"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;

namespace kestrin {

class MainFrame;

inline constexpr const char* kProcessManualMocktestOpener = "process_excel_실모_wrapper";

class ManualMocktestPopup : public OptionPopup, public MockTestStatusRefresh {
 public:
  ManualMocktestPopup(QWidget* parent, MainFrame& main_frame, std::string excel_file, int count,
                      const QString& default_font);

  void add_row();
  void delete_row(int index);  // 0-based
  // update_current_status_label수동실모 without a row: every row from its current key.
  void refresh_all_status_labels() override;
  void on_waiting_type_change(int index, const QString& value);
  void on_problem_type_change(int index, const QString& value);
  void on_hardness_change(int index, const QString& value);
  void press_option(int index);  // the row's "옵션"
  void cancel() { finish(); }
  void start();
  void save_preset();
  void delete_preset();
  void on_preset_selected(const QString& name);
  void randomize_problem_types();
  void set_all_hard();
  void on_escape() override { cancel(); }

  const options::ComposerModel& model() const { return model_; }
  int row_count() const { return model_.row_count(); }
  // The widgets of a row (0-based), or null past the last row. Rows whose widgets are still to be
  // built are built first.
  QString status_text(int index);
  QString number_text(int index);
  QPushButton* option_button(int index);
  QPushButton* remove_button(int index);
  QComboBox* passage_menu(int index);
  QComboBox* type_menu(int index);
  QComboBox* level_menu(int index);
  // How many rows have their widgets yet. The window opens with the rows a screen shows and builds
  // the others in steps while the event loop runs, so its first appearance does not wait for a
  // thousand rows; their places in the list are kept from the start.
  int built_rows() const { return static_cast<int>(rows_.size()); }
  // Builds every row still to be built, at once.
  void build_all_rows();
  QComboBox* preset_list() const { return preset_list_; }
  QLineEdit* name_field() const { return name_field_; }
  std::mt19937& rng() { return rng_; }

 private:
  struct RowWidgets {
    QLabel* number = nullptr;
    QComboBox* passage = nullptr;
    QComboBox* type = nullptr;
    QComboBox* level = nullptr;
    QLabel* status = nullptr;
    QPushButton* option = nullptr;
    QPushButton* remove = nullptr;
  };
  void rebuild_rows();
  void fit_rows(int first_changed);
  void build_rows_up_to(int count);
  void schedule_building();
  int row_height();
  void append_row_widgets();
  void drop_last_row_widgets();
  void sync_row(int index);

  MainFrame& frame_;
  std::string excel_file_;
  QString font_;
  options::ComposerModel model_;
  std::vector<RowWidgets> rows_;
  QWidget* rows_area_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QStringListModel* passage_items_ = nullptr;  // the queue ids, shared by every row's passage menu
  QStringListModel* type_items_ = nullptr;     // the types, shared by every row's type menu
  QPushButton* plus_ = nullptr;
  bool building_scheduled_ = false;
  int places_ = 0;      // rows of the grid kept for the model's rows
  int row_height_ = 0;  // the height of a built row, once one is built
  QComboBox* preset_list_ = nullptr;
  QLineEdit* name_field_ = nullptr;
  std::unique_ptr<PresetList> presets_;
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace kestrin

#pragma once
// "Excel Merger Tool": joins several question workbooks into a new one, sheet by sheet. Needs no
// open workbook and neither reads nor changes it.
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace kestrin {

class MainFrame;

class ExcelMergerApp : public QWidget {
  Q_OBJECT
 public:
  explicit ExcelMergerApp(MainFrame& frame);

  void add_files();
  void clear_files();
  void move_up();
  void move_down();
  void select_output_and_merge();
  void start_merging();
  // True when the output was written.
  bool merge_excel_files();
  void update_file_list();

  QStringList excel_files;
  QString output_path;

  QListWidget* file_list() const { return list_; }
  QPushButton* button(const QString& text) const;

 private:
  MainFrame& frame_;
  QListWidget* list_ = nullptr;
};

ExcelMergerApp* open_excel_merger(MainFrame& frame);

}  // namespace kestrin

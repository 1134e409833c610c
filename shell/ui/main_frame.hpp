#pragma once
// The main frame: the hub every other window reaches the question workbook through.
#include <QLabel>
#include <QWidget>

namespace kestrin {

class MainApp;

class MainFrame : public QWidget {
  Q_OBJECT
 public:
  explicit MainFrame(MainApp* root);
  void set_username(const QString& username);
  const QString& username() const { return username_; }
  void logout();
  // Runs when the program ends (state files of the frame).
  void on_program_exit();

 private:
  MainApp* root_;
  QString username_;
  QLabel* welcome_ = nullptr;
};

}  // namespace kestrin

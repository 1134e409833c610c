#include "shell/ui/file_dialogs.hpp"

#include <QFileDialog>
#include <deque>
#include <optional>

namespace kestrin {
namespace {
struct State {
  std::deque<QStringList> next;  // an empty list is a cancel
  int asked = 0;
  bool unanswered_cancels = false;
};
State& state() {
  static State st;
  return st;
}
std::optional<QStringList> take_next() {
  State& st = state();
  ++st.asked;
  if (st.next.empty()) return st.unanswered_cancels ? std::optional<QStringList>(QStringList{}) : std::nullopt;
  QStringList answer = st.next.front();
  st.next.pop_front();
  return answer;
}
QString first(const QStringList& l) { return l.isEmpty() ? QString() : l.front(); }
}  // namespace

QString FileDialog::get_open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) {
  if (auto next = take_next()) return first(*next);
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList FileDialog::get_open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                            const QString& filter) {
  if (auto next = take_next()) return *next;
  return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString FileDialog::get_save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) {
  if (auto next = take_next()) return first(*next);
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString FileDialog::get_existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
  if (auto next = take_next()) return first(*next);
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void FileDialog::set_next_file_name(const QString& path) { state().next.push_back(QStringList{path}); }
void FileDialog::set_next_file_names(const QStringList& paths) { state().next.push_back(paths); }
void FileDialog::set_next_directory(const QString& path) { state().next.push_back(QStringList{path}); }
void FileDialog::set_next_cancel() { state().next.push_back(QStringList{}); }
void FileDialog::clear_next() {
  state().next.clear();
  state().asked = 0;
}
void FileDialog::set_unanswered_cancels(bool on) { state().unanswered_cancels = on; }
int FileDialog::asked_count() { return state().asked; }

}  // namespace kestrin

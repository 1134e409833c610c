#include "shell/ui/file_dialogs.hpp"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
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

namespace {
// The widest date and time the dialog's date column shows in this locale ("26. 12. 30. 오후 10:30").
QString widest_date_text() {
  return QLocale::system().toString(QDateTime(QDate(2026, 12, 30), QTime(22, 30)), QLocale::ShortFormat);
}

// Opens the date column of the dialog's detail view wide enough for a whole date and time, and
// the dialog as much wider as the columns then need, the width going to the file list. Done as the
// dialog shows, when its own sizes are known. A native dialog has no such view and is left alone.
class DateColumnFit : public QObject {
 public:
  explicit DateColumnFit(QFileDialog& dialog) : QObject(&dialog), dialog_(dialog) { dialog.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Show) {
      dialog_.removeEventFilter(this);
      fit();
    }
    return false;
  }

 private:
  void fit() {
    auto* view = dialog_.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || view->header()->count() < 4) return;
    constexpr int kDateColumn = 3;
    QHeaderView* header = view->header();
    // The delegate cuts a text wider than its cell less a margin on each side.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int needed = view->fontMetrics().horizontalAdvance(widest_date_text()) + 2 * margin + 8;
    if (header->sectionSize(kDateColumn) < needed) header->resizeSection(kDateColumn, needed);
    // The columns may also come back wider than the list from the dialog's last use.
    const int overflow = header->length() - view->viewport()->width();
    if (overflow <= 0) return;
    auto* splitter = dialog_.findChild<QSplitter*>(QStringLiteral("splitter"));
    QList<int> sizes = splitter ? splitter->sizes() : QList<int>();
    dialog_.resize(dialog_.width() + overflow, dialog_.height());
    if (sizes.size() == 2) splitter->setSizes({sizes[0], sizes[1] + overflow});
  }
  QFileDialog& dialog_;
};

QStringList run(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                QFileDialog::FileMode mode, QFileDialog::AcceptMode accept) {
  QFileDialog dialog(parent, caption, dir, filter);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  new DateColumnFit(dialog);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}
}  // namespace

QString FileDialog::get_open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) {
  if (auto next = take_next()) return first(*next);
  return first(run(parent, caption, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen));
}

QStringList FileDialog::get_open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                            const QString& filter) {
  if (auto next = take_next()) return *next;
  return run(parent, caption, dir, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

QString FileDialog::get_save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) {
  if (auto next = take_next()) return first(*next);
  return first(run(parent, caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave));
}

QString FileDialog::get_existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
  if (auto next = take_next()) return first(*next);
  return first(run(parent, caption, dir, {}, QFileDialog::Directory, QFileDialog::AcceptOpen));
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

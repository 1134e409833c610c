// Starts as the program starts (app/korean_locale.hpp), opens the program's open-file dialog on the
// folder given and prints, one a line: QLocale().name(), the dialog's date text for the file given,
// LC_TIME as the environment holds it afterwards ("-" when unset), and whether that date shows whole
// in its column, in the dialog as it opens ("whole", else "cut: " and the widths).
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

#include "app/korean_locale.hpp"
#include "shell/ui/file_dialogs.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  kestrin::KoreanLocaleStart locale;
  QApplication app(argc, argv);
  locale.finish();
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString path = folder + QLatin1Char('/') + QString::fromLocal8Bit(argv[2]);
  QString date, fit = QStringLiteral("no dialog");
  int code = 0;
  // Reads the dialog once its folder is listed, then cancels it.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &app, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
      auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
      if (!model || !view || !dialog->isVisible()) continue;
      const QModelIndex file = model->index(path);
      const QModelIndex cell = model->index(file.row(), 3, file.parent());
      date = cell.data().toString();
      if (date.isEmpty()) return;
      // A cell's text is cut where it is wider than the column less the text margins.
      const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
      const int needed = view->fontMetrics().horizontalAdvance(date) + 2 * margin;
      const QHeaderView* header = view->header();
      const int column = header->sectionSize(3), right = header->sectionPosition(3) + column;
      fit = needed <= column && right <= view->viewport()->width()
                ? QStringLiteral("whole")
                : QStringLiteral("cut: text %1, column %2, column ends at %3 of %4")
                      .arg(needed)
                      .arg(column)
                      .arg(right)
                      .arg(view->viewport()->width());
      poll.stop();
      dialog->reject();
      return;
    }
  });
  QTimer::singleShot(0, &app, [&] {
    poll.start(50);
    QTimer::singleShot(5000, &app, [&] {
      code = 4;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) dialog->reject();
    });
    kestrin::FileDialog::get_open_file_name(nullptr, QString(), folder);
    app.quit();
  });
  app.exec();
  const char* time = std::getenv("LC_TIME");
  std::printf("%s\n%s\n%s\n%s\n", qPrintable(QLocale().name()), qPrintable(date), time ? time : "-", qPrintable(fit));
  return code;
}

// Starts as the program starts (app/korean_locale.hpp), opens Qt's file dialog on the folder given
// and prints, one a line: QLocale().name(), the dialog's date text for the file given, and LC_TIME
// as the environment holds it afterwards ("-" when unset).
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

#include "app/korean_locale.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  kestrin::KoreanLocaleStart locale;
  QApplication app(argc, argv);
  locale.finish();
  QFileDialog dialog(nullptr, QString(), QString::fromLocal8Bit(argv[1]));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!model) return 3;
  QString date;
  auto read = [&] {
    const QModelIndex file = model->index(QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + QString::fromLocal8Bit(argv[2]));
    date = model->index(file.row(), 3, file.parent()).data().toString();
    app.quit();
  };
  QObject::connect(model, &QFileSystemModel::directoryLoaded, &app, [&] { QTimer::singleShot(0, &app, read); });
  QTimer::singleShot(5000, &app, [&] { app.exit(4); });
  dialog.show();
  const int code = app.exec();
  const char* time = std::getenv("LC_TIME");
  std::printf("%s\n%s\n%s\n", qPrintable(QLocale().name()), qPrintable(date), time ? time : "-");
  return code;
}

#pragma once
// Every open-file, save-file and choose-folder dialog of the program goes through here, so a test
// sets the next answer once, for any window, beside the message-box seam (message_boxes.hpp).
//
//   FileDialog::set_next_file_name("/tmp/x.xlsx");   // the next dialog answers this, once
//   FileDialog::set_next_cancel();                    // the next dialog is cancelled
//
// With no answer queued the real Qt dialog opens.
#include <QString>
#include <QStringList>

class QWidget;

namespace kestrin {

class FileDialog {
 public:
  // Empty when cancelled.
  static QString get_open_file_name(QWidget* parent, const QString& caption = {}, const QString& dir = {},
                                    const QString& filter = {});
  static QStringList get_open_file_names(QWidget* parent, const QString& caption = {}, const QString& dir = {},
                                         const QString& filter = {});
  static QString get_save_file_name(QWidget* parent, const QString& caption = {}, const QString& dir = {},
                                    const QString& filter = {});
  static QString get_existing_directory(QWidget* parent, const QString& caption = {}, const QString& dir = {});

  // Test answers, each used by the next dialog of any kind and then dropped. Queued answers are
  // used in order.
  static void set_next_file_name(const QString& path);
  static void set_next_file_names(const QStringList& paths);
  static void set_next_directory(const QString& path);
  static void set_next_cancel();
  static void clear_next();
  // Tests: with no answer queued, a dialog counts as cancelled instead of opening.
  static void set_unanswered_cancels(bool on);
  // How many dialogs were asked for since the last clear (tests).
  static int asked_count();
};

}  // namespace kestrin

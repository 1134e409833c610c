#pragma once
// The root window: version check, server notice, and the login and main frames in one cell.
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <vector>

#include "shell/core/version_check.hpp"
#include "shell/ui/login_window.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin {

class MainApp : public QMainWindow {
  Q_OBJECT
 public:
  enum class Frame { Login, Main };

  MainApp();
  // Shows the window, runs the version check off the UI thread and goes on from its outcome.
  void start();
  // Goes on from a version-check result (tests call it directly).
  void handle_version_check(const VersionCheck& check);

  void set_icon(const QString& png_path);
  void check_notice_and_show_if_needed(const QString& notice);
  QWidget* notice_window(const QString& notice, bool show_checkbox = true);
  QWidget* manual_window(const QString& text);
  void show_version_outdated_message();
  void show_version_upgrade_message(const QString& warning);
  void initialize_app();
  void show_frame(Frame frame);
  bool basic_usage_dismissed() const;

  LoginWindowApp* login_frame() const { return login_; }
  MainFrame* main_frame() const { return main_; }
  Frame current_frame() const;
  const VersionCheck& version() const { return version_; }

  QString default_font;
  QString 안내메시지;
  QString notice_message;
  QString warning_message;

  // What each subsystem installs into the main frame once it is built (its openers, its run
  // service): app/ adds one per subsystem before start(); tests add the ones they need.
  static std::vector<std::function<void(MainFrame&)>>& frame_installers();

  // What the version check's end does to the process (tests replace it).
  static void (*exit_process)(int code);

 signals:
  void frames_ready();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QStackedWidget* stack_ = nullptr;
  QPointer<LoginWindowApp> login_;
  QPointer<MainFrame> main_;
  VersionCheck version_;
};

void open_download_webpage();
void open_help_webpage();

}  // namespace kestrin

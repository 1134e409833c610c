/*
 * Builds the root window and carries startup from a waiting page to the login and main frames. The
 * constructor puts a waiting label in a stacked widget; start() shows it and runs the version
 * check, whose result reaches handle_version_check(). That either ends the process, opens a
 * dialog, or goes on to initialize_app(), which builds both frames and switches the stack to
 * login. Until then login_ and main_ are null, so code that uses them tests for that first.
 */
#include "shell/ui/main_app.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <cstdlib>

#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/notices.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/browser.hpp"
#include "shell/ui/font_handler.hpp"
#include "shell/ui/login_window.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"
#include "shell/ui/notice_windows.hpp"
#include "shell/ui/tools/workbook_tools.hpp"

namespace kestrin {

// A replacement may return instead of ending the process, so callers must leave nothing to run
// after it.
void (*MainApp::exit_process)(int) = [](int code) { std::exit(code); };

// The list is built on the first call, so it can be filled even during static initialisation. It
// is shared by all MainApp objects and read once in initialize_app(): an installer added later
// misses that frame.
std::vector<std::function<void(MainFrame&)>>& MainApp::frame_installers() {
  static std::vector<std::function<void(MainFrame&)>> installers;
  return installers;
}

void open_download_webpage() { open_in_browser(QString::fromStdString(app_env().settings.download_page_url)); }
void open_help_webpage() { open_in_browser(QString::fromStdString(app_env().settings.manual_page_url)); }

MainApp::MainApp() {
  setWindowTitle(QStringLiteral("Kestrin ") + QString::fromUtf8(currentappver));
#ifdef __APPLE__
  const int height = 700;
#else
  const int height = 650;
#endif
  resize(1100, height);
  setMinimumSize(1100, height);
  // Must come before default_font is read, as the label below and the dialogs and notices use that
  // copy.
  font_handler().set_default_font();
  default_font = font_handler().default_font;
  set_icon(QString::fromStdString((app_env().images_dir() / "orvellelogo.png").string()));
  안내메시지 = QString::fromStdString(basic_usage_text(app_env().settings.help_page_url));

  // The first page added to a QStackedWidget becomes current, so the waiting text shows until
  // show_frame() picks another.
  stack_ = new QStackedWidget(this);
  auto* waiting = new QLabel(QStringLiteral("서버에 연결하는 중입니다..."), stack_);
  waiting->setAlignment(Qt::AlignCenter);
  waiting->setFont(QFont(default_font, 14));
  stack_->addWidget(waiting);
  setCentralWidget(stack_);
}

void MainApp::set_icon(const QString& png_path) {
  QIcon icon(png_path);
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
}

void MainApp::start() {
  show();
  // Copied here so that the worker holds its own string and does not read the settings off the UI
  // thread.
  const std::string base_url = app_env().settings.base_url;
  run_then_callback(
      this, [base_url] { return check_app_version(base_url, currentappver); },
      [this](const VersionCheck& check) { handle_version_check(check); });
}

void MainApp::handle_version_check(const VersionCheck& check) {
  version_ = check;
  notice_message = QString::fromStdString(check.notice_message);
  warning_message = QString::fromStdString(check.warning_message);
  switch (check.outcome) {
    case VersionOutcome::Unreachable:
      show_error(this, QStringLiteral("오류"),
                 QStringLiteral("서버에 연결할 수 없습니다. Orvelle 측에 문의하세요. (문의: ") +
                     QString::fromStdString(app_env().settings.contact_email) + QStringLiteral(")"));
      exit_process(1);
      return;
    case VersionOutcome::Outdated:
      show_version_outdated_message();
      return;
    case VersionOutcome::Warning:
      show_version_upgrade_message(warning_message);
      return;
    case VersionOutcome::Current:
      // A notice of only whitespace counts as none. The notice window is shown without blocking,
      // so the frames are built behind it at once.
      if (!notice_message.trimmed().isEmpty()) check_notice_and_show_if_needed(notice_message);
      initialize_app();
      return;
  }
}

void MainApp::show_version_outdated_message() {
  auto* dialog = new VersionOutdatedDialog(this, default_font, QString::fromStdString(version_.current_display()),
                                           QString::fromStdString(version_.latest_display()));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // WA_DeleteOnClose deletes through the event loop, so the dialog is still alive when this reads
  // its flag.
  connect(dialog, &QDialog::accepted, this, [dialog] {
    if (dialog->ok_pressed) open_download_webpage();
    exit_process(0);
  });
  dialog->open();
}

void MainApp::show_version_upgrade_message(const QString& warning) {
  auto* dialog = new VersionWarningDialog(this, default_font, warning);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    if (dialog->confirm_pressed) open_download_webpage();
    initialize_app();
  });
  dialog->open();
}

void MainApp::check_notice_and_show_if_needed(const QString& notice) {
  if (notice.isEmpty()) return;
  if (!notice_should_show(app_env().notice_data_file(), notice.toStdString())) return;
  notice_window(notice);
}

QWidget* MainApp::notice_window(const QString& notice, bool show_checkbox) {
  // The callback runs after this function has returned, so it keeps its own copy of the text.
  const std::string text = notice.toStdString();
  auto* w = new NoticeWindow(
      this, default_font, notice, NoticeWindow::Mode::ServerNotice, show_checkbox, false,
      [text](bool dont_show) { save_notice_preferences(app_env().notice_data_file(), text, dont_show); });
  w->show();
  return w;
}

bool MainApp::basic_usage_dismissed() const {
  // Without the namespace, the name would find this member and not the free function.
  return kestrin::basic_usage_dismissed(app_env().newfile_notice_data_file());
}

QWidget* MainApp::manual_window(const QString& text) {
  auto* w = new NoticeWindow(
      this, default_font, text, NoticeWindow::Mode::BasicUsage, true, basic_usage_dismissed(),
      [](bool dont_show) { save_notice_preferences_mainframe(app_env().newfile_notice_data_file(), dont_show); });
  w->show();
  return w;
}

void MainApp::initialize_app() {
  // A second call would build another pair of frames and run the installers again.
  if (login_) return;
  login_ = new LoginWindowApp(this);
  stack_->addWidget(login_);
  main_ = new MainFrame(this);
  install_workbook_tools(*main_);
  // Installers run before frames_ready() is emitted, so its listeners find the main frame fully
  // equipped.
  for (const auto& install : frame_installers())
    if (install) install(*main_);
  stack_->addWidget(main_);
  show_frame(Frame::Login);
  emit frames_ready();
}

void MainApp::show_frame(Frame frame) {
  QWidget* w = frame == Frame::Login ? static_cast<QWidget*>(login_) : static_cast<QWidget*>(main_);
  // Before initialize_app() there is no frame to show, and the waiting page stays.
  if (!w) return;
  stack_->setCurrentWidget(w);
  w->setFocus();
}

// Login is also the answer while the waiting page is current.
MainApp::Frame MainApp::current_frame() const { return stack_->currentWidget() == main_ ? Frame::Main : Frame::Login; }

void MainApp::closeEvent(QCloseEvent* event) {
  if (login_) login_->on_exit();
  if (main_) main_->on_program_exit();
  event->accept();
  // Quits explicitly, since another window still open would otherwise keep the event loop running.
  QApplication::quit();
}

}  // namespace kestrin

// Kestrin: start-up. Reads the deployment settings from the program folder, prepares the per-user
// app-data folder and the installation key, then shows the root window, which checks the version
// and signs the teacher in.
#include <QApplication>
#include <QDir>
#include <csignal>
#include <filesystem>

#include "app/first_frame_probe.hpp"
#include "app/korean_locale.hpp"
#include "app/quit_signals.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_data.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/qt_translations.hpp"
#include "app/frame_installers.hpp"
#include "shell/ui/message_boxes.hpp"

namespace fs = std::filesystem;
using namespace kestrin;

namespace {
// The start cannot go on: the reason goes to the log (standard error) and into an error box.
int fail_start(const QString& text) {
  Logger::get("startup").error(text.toStdString());
  show_error(nullptr, QStringLiteral("오류"), text);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) makes a write past it fail with EFBIG, which a save reports,
  // instead of killing the program in the middle of the save.
  std::signal(SIGXFSZ, SIG_IGN);
  KoreanLocaleStart locale;
  QApplication app(argc, argv);
  locale.finish();
  route_quit_signals(app);
  QApplication::setApplicationName(QStringLiteral("Kestrin"));
  // Qt's standard buttons and dialogs in Korean, whatever the system locale; scroll bars that show
  // their handle in every window.
  install_korean_qt_translations();
  apply_application_look();
  install_first_frame_probe(app);

  app_logger().set_level(LogLevel::Info);

  AppEnvironment& env = app_env();
  env.base_path = QCoreApplication::applicationDirPath().toStdString();
  const fs::path settings_file = env.base_path / kSettingsFileName;
  SettingsLoad loaded = load_deployment_settings(settings_file);
  if (!loaded.settings) return fail_start(QString::fromStdString(loaded.error));
  env.settings = *loaded.settings;
  // The part-of-speech tagger is loaded once, before any window; the program cannot run without it.
  TaggerStart tagger = load_tagger_for_setting(env.settings.tagger_lexicon_dir);
  if (!tagger.tagger) return fail_start(QString::fromStdString(tagger.error));
  env.nlp = std::move(tagger.tagger);
  if (!env.settings.extra_ca_file.empty()) {
    if (fs::exists(env.settings.extra_ca_file))
      set_http_extra_ca_file(env.settings.extra_ca_file);
    else
      Logger::get("startup").warning("extra CA file not found: " + env.settings.extra_ca_file);
  }

  AppDataSetup data = prepare_app_data(QDir::homePath().toStdString());
  if (!data.ok) return fail_start(QString::fromStdString(data.error));
  env.app_data_dir = data.app_data_dir;
  env.backup_data_dir = data.backup_data_dir;
  env.cipher_suite = data.cipher;

  // Each subsystem installs its windows into the main frame once it is built.
  MainApp::frame_installers() = every_frame_installer();

  MainApp root;
  root.start();
  return run_main_loop(app);
}

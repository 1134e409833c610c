/*
 * Installs Qt's Korean base catalogue application-wide and reports a failed load through the
 * startup log.
 */
#include "shell/ui/qt_translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/logger.hpp"

namespace kestrin {

QTranslator* install_korean_qt_translations() {
  auto* app = QCoreApplication::instance();
  if (!app) return nullptr;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_ko"), folder) || !QCoreApplication::installTranslator(translator)) {
    Logger::get("startup").warning("Qt's Korean translations not loaded from " + folder.toStdString());
    // The application is already the parent, so without this delete a failed translator would stay
    // in memory until exit.
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace kestrin

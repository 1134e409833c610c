/*
 * Hands an address to the desktop's default browser, or to g_opener instead while a test has set
 * one.
 */
#include "shell/ui/browser.hpp"

#include <QDesktopServices>
#include <QUrl>

namespace kestrin {
namespace {
void (*g_opener)(const QString&) = nullptr;
}
void set_browser_opener_for_tests(void (*opener)(const QString&)) { g_opener = opener; }
void open_in_browser(const QString& url) {
  if (g_opener) {
    g_opener(url);
    return;
  }
  QDesktopServices::openUrl(QUrl(url));
}
}  // namespace kestrin

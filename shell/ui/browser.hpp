#pragma once
#include <QString>

namespace kestrin {
// Opens an address in the default web browser; a failure does nothing further.
void open_in_browser(const QString& url);
// Test hook: replaces the browser (tests record what would open).
void set_browser_opener_for_tests(void (*opener)(const QString&));
}  // namespace kestrin

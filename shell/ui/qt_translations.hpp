#pragma once
// Qt's own Korean texts (standard buttons, the file and colour dialogs), loaded at start whatever
// the system locale, so the standard dialogs speak the language of the rest of the program. The
// program's own texts are untouched: Qt translates only the strings of its own widgets.
class QTranslator;

namespace kestrin {

// Loads qtbase_ko.qm from Qt's translations folder (QLibraryInfo::TranslationsPath) and installs
// it into the running application, which owns it. Returns it, or nullptr (logged; the English
// texts stay) when the file is missing or unreadable. UI thread, after the application is built.
QTranslator* install_korean_qt_translations();

}  // namespace kestrin

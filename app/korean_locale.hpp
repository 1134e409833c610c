#pragma once
// The program's locale: Korean, as the texts of Qt's standard dialogs are (qt_translations.hpp).
// QLocale's default serves what the program formats itself; Qt's file dialogs format their dates
// with the system locale, which Qt reads from the environment once, while the QApplication is
// built. So the start sets LC_TIME for that moment only:
//
//   KoreanLocaleStart locale;        // before the QApplication
//   QApplication app(argc, argv);
//   locale.finish();                 // right after it
//
// Afterwards the environment is as it was (programs that Kestrin starts see the teacher's own), and
// so is the C library's locale. Header-only, so the test's probe program starts the same way.
#include <QLocale>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace kestrin {

class KoreanLocaleStart {
 public:
  KoreanLocaleStart() : all_(get("LC_ALL")), time_(get("LC_TIME")) {
    ::unsetenv("LC_ALL");  // it would stand above LC_TIME
    ::setenv("LC_TIME", "ko_KR.UTF-8", 1);
  }
  KoreanLocaleStart(const KoreanLocaleStart&) = delete;
  KoreanLocaleStart& operator=(const KoreanLocaleStart&) = delete;

  void finish() {
    put("LC_ALL", all_);
    put("LC_TIME", time_);
    // The QApplication set the C library's locale from the environment above, which names a locale
    // the system may not have; it is set again from the teacher's own.
    std::setlocale(LC_ALL, "");
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
  }

 private:
  static std::optional<std::string> get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void put(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::optional<std::string> all_, time_;
};

}  // namespace kestrin

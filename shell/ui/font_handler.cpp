#include "shell/ui/font_handler.hpp"

#include <QFontDatabase>
#include <QStringList>

namespace kestrin {

QString choose_font_family(const QStringList& installed) {
  for (const QString& name : {QStringLiteral("나눔고딕"), QStringLiteral("Nanum Gothic"), QStringLiteral("나눔 고딕")})
    if (installed.contains(name)) return name;
  // fontconfig lists the Nanum family by its Latin name only; its Korean names still resolve.
  if (installed.contains(QStringLiteral("NanumGothic"))) return QStringLiteral("나눔고딕");
  return QStringLiteral("굴림");
}

void FontHandler::set_default_font() { default_font = choose_font_family(QFontDatabase::families()); }

FontHandler& font_handler() {
  static FontHandler handler;
  return handler;
}

}  // namespace kestrin

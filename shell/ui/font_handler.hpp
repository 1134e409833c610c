#pragma once
// The one shared choice of the UI font family.
#include <QString>

namespace kestrin {

class FontHandler {
 public:
  // The first of "나눔고딕", "Nanum Gothic", "나눔 고딕" that is installed (exact name), else "굴림".
  // Needs the application object; computed afresh on each call.
  void set_default_font();
  QString default_font;  // empty until first set
};

FontHandler& font_handler();

// The choice itself, over a given list of installed families.
QString choose_font_family(const QStringList& installed);

}  // namespace kestrin

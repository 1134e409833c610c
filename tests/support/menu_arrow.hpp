#pragma once
// Whether a drop-down draws the arrow on its button, read from its rendered pixels.
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <cstdlib>
#include <initializer_list>

namespace kestrin::test {

// The pixels of the arrow (far from the button's face: black, or grey while disabled) in the menu's
// drop-down button: the columns whose face, near the menu's top edge, is one of the button's
// colours (by default the option menus' #DDA15C and its pointer colour #BB6C25).
inline int menu_arrow_pixels(QComboBox* menu, std::initializer_list<QColor> button_faces = {QColor(0xDD, 0xA1, 0x5C),
                                                                                            QColor(0xBB, 0x6C, 0x25)}) {
  const QImage image = menu->grab().toImage();
  const auto is_button_face = [&](const QColor& c) {
    for (const QColor& f : button_faces)
      if (std::abs(c.red() - f.red()) + std::abs(c.green() - f.green()) + std::abs(c.blue() - f.blue()) < 30)
        return true;
    return false;
  };
  const int probe = image.height() / 6;
  int marked = 0;
  for (int x = 0; x < image.width(); ++x)
    if (is_button_face(image.pixelColor(x, probe)))
      for (int y = 0; y < image.height(); ++y) {
        const QColor face = image.pixelColor(x, probe), c = image.pixelColor(x, y);
        const int distance =
            std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue());
        if (distance > 100) ++marked;
      }
  return marked;
}

}  // namespace kestrin::test

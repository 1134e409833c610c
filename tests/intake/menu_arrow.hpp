#pragma once
// Whether an option menu draws the arrow on its drop-down button, read from its rendered pixels.
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <cstdlib>

namespace kestrin::test {

// The pixels of the arrow (far from the button's face: black, or grey while disabled) in the menu's
// drop-down button: the columns whose face, near the menu's top edge, is the button colour
// (#DDA15C) or its pointer colour.
inline int menu_arrow_pixels(QComboBox* menu) {
  const QImage image = menu->grab().toImage();
  const auto is_button_face = [](const QColor& c) {
    return (std::abs(c.red() - 0xDD) + std::abs(c.green() - 0xA1) + std::abs(c.blue() - 0x5C) < 30) ||
           (std::abs(c.red() - 0xBB) + std::abs(c.green() - 0x6C) + std::abs(c.blue() - 0x25) < 30);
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

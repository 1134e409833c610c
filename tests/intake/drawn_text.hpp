#pragma once
// The lines of text a widget shows, read from its rendered pixels: bands of rows that hold ink (a
// pixel far from the face), between rows that hold none.
#include <QColor>
#include <QImage>
#include <cstdlib>

namespace kestrin::test {

struct InkRows {
  int bands = 0;      // lines of text seen
  int last_row = -1;  // the lowest row with ink
  int height = 0;
};

// `inset` pixels at each edge are left out (a border).
inline InkRows ink_rows(const QImage& image, const QColor& face, int inset = 0) {
  InkRows seen;
  seen.height = image.height();
  bool in_band = false;
  for (int y = inset; y < image.height() - inset; ++y) {
    bool ink = false;
    for (int x = inset; x < image.width() - inset && !ink; ++x) {
      const QColor c = image.pixelColor(x, y);
      ink =
          std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue()) > 120;
    }
    if (ink && !in_band) ++seen.bands;
    if (ink) seen.last_row = y;
    in_band = ink;
  }
  return seen;
}

}  // namespace kestrin::test

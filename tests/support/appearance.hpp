#pragma once
// The dark appearance for a test, and the colours text shows on screen (read from its rendered
// pixels, not from its palette).
#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace kestrin::test {

// A plain dark palette: window colour of lightness 43.
inline QPalette plain_dark_palette() {
  QPalette dark = QApplication::palette();
  dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
  dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
  dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
  dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
  dark.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
  dark.setColor(QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
  return dark;
}

// The dark palette a KDE desktop gives (its Window colour 49,54,59), every role of every group as
// the desktop's dark colour scheme sets it.
inline QPalette kde_dark_palette() {
  const QColor window(49, 54, 59), text(239, 240, 241), base(35, 38, 41), button(49, 54, 59);
  const QColor disabled_text(101, 104, 107);
  QPalette dark(button, window);
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::WindowText, off ? disabled_text : text);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, window);
    dark.setColor(group, QPalette::Text, off ? disabled_text : text);
    dark.setColor(group, QPalette::Button, button);
    dark.setColor(group, QPalette::ButtonText, off ? disabled_text : text);
    dark.setColor(group, QPalette::BrightText, Qt::white);
    dark.setColor(group, QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(group, QPalette::HighlightedText, text);
    dark.setColor(group, QPalette::ToolTipBase, window);
    dark.setColor(group, QPalette::ToolTipText, text);
    dark.setColor(group, QPalette::PlaceholderText, disabled_text);
    dark.setColor(group, QPalette::Light, QColor(64, 69, 76));
    dark.setColor(group, QPalette::Midlight, QColor(56, 61, 67));
    dark.setColor(group, QPalette::Mid, QColor(37, 40, 44));
    dark.setColor(group, QPalette::Dark, QColor(25, 27, 30));
    dark.setColor(group, QPalette::Shadow, QColor(18, 20, 21));
  }
  return dark;
}

// A dark application palette while the object lives.
class DarkPalette {
 public:
  explicit DarkPalette(const QPalette& dark = plain_dark_palette()) : previous_(QApplication::palette()) {
    QApplication::setPalette(dark);
  }
  ~DarkPalette() { QApplication::setPalette(previous_); }
  DarkPalette(const DarkPalette&) = delete;
  DarkPalette& operator=(const DarkPalette&) = delete;

 private:
  QPalette previous_;
};

// WCAG relative luminance of an sRGB colour, and the WCAG contrast ratio of two colours (1 to 21),
// computed here apart from the program's own.
inline double wcag_luminance(const QColor& c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double wcag_contrast(const QColor& a, const QColor& b) {
  const double la = wcag_luminance(a), lb = wcag_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a stretch of the picture shows: its face (the commonest colour) and, of the darkest and the
// lightest pixel, the one that stands off the face the most (the core of a glyph).
struct SeenText {
  QColor face, ink;
  double ratio = 1;
};

inline SeenText seen_text(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect r = area & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  SeenText seen;
  if (counts.empty()) return seen;
  QRgb face = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) most = n, face = rgb;
  seen.face = QColor::fromRgb(face);
  for (const auto& [rgb, n] : counts) {
    const double ratio = wcag_contrast(QColor::fromRgb(rgb), seen.face);
    if (ratio > seen.ratio) seen.ratio = ratio, seen.ink = QColor::fromRgb(rgb);
  }
  return seen;
}

struct ShownColours {
  QColor face;  // a pixel of the box's empty lower right corner
  QColor ink;   // of all pixels, the one farthest from the face: the core of a glyph
};

inline int colour_distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// What the text box shows now. Its text must leave the lower right corner empty.
inline ShownColours shown_colours(QAbstractScrollArea* box) {
  const QImage image = box->viewport()->grab().toImage();
  ShownColours seen;
  seen.face = image.pixelColor(image.width() - 4, image.height() - 4);
  int farthest = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (const int d = colour_distance(c, seen.face); d > farthest) {
        farthest = d;
        seen.ink = c;
      }
    }
  return seen;
}

// "#rrggbb on #rrggbb" within a small tolerance for the ink (glyph edges are blended), or what
// the box shows instead.
inline std::string shows(QAbstractScrollArea* box, const QColor& ink, const QColor& face) {
  const ShownColours seen = shown_colours(box);
  const std::string got = seen.ink.name().toStdString() + " on " + seen.face.name().toStdString();
  if (seen.face.rgb() != face.rgb() || colour_distance(seen.ink, ink) > 60) return got;
  return ink.name().toStdString() + " on " + face.name().toStdString();
}

}  // namespace kestrin::test

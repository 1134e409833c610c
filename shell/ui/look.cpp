#include "shell/ui/look.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <optional>

#include "shell/core/app_state.hpp"
#include "shell/ui/font_handler.hpp"

namespace kestrin {

QFont ui_font(int point_size, bool bold) {
  QFont f(font_handler().default_font.isEmpty() ? QFont().family() : font_handler().default_font, point_size);
  f.setBold(bold);
  return f;
}

QString button_style(const char* face) {
  return QStringLiteral(
             "QPushButton { color: black; background: %1; border: none; border-radius: 6px; }"
             " QPushButton:hover { background: %2; }"
             " QPushButton:disabled { color: %3; background: %4; }")
      .arg(QLatin1String(face), QLatin1String(palette::kHover), QLatin1String(palette::kDisabledText),
           QLatin1String(palette::kDisabledFace));
}

QPushButton* make_button(const QString& text, QWidget* parent, int width, int height, int point_size, const char* face,
                         bool bold) {
  auto* b = new QPushButton(text, parent);
  if (width > 0 && height > 0) b->setFixedSize(width, height);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui_font(point_size, bold));
  b->setStyleSheet(button_style(face));
  return b;
}

QLabel* make_label(const QString& text, QWidget* parent, int point_size, bool bold) {
  auto* l = new QLabel(text, parent);
  l->setFont(ui_font(point_size, bold));
  return l;
}

QRadioButton* make_radio(const QString& text, QWidget* parent, int point_size) {
  auto* r = new QRadioButton(text, parent);
  r->setFont(ui_font(point_size));
  // No text colour of its own: it takes its window's, or the one that reads on its face.
  r->setStyleSheet(QStringLiteral("QRadioButton { spacing: 6px; }"
                                  " QRadioButton::indicator { width: 16px; height: 16px; border-radius: 10px;"
                                  " border: 2px solid %1; background: white; }"
                                  " QRadioButton::indicator:checked { background: %1; }"
                                  " QRadioButton::indicator:hover { border-color: %2; }")
                       .arg(QLatin1String(palette::kAccent), QLatin1String(palette::kHover)));
  return r;
}

QCheckBox* make_check(const QString& text, QWidget* parent, int point_size) {
  auto* c = new QCheckBox(text, parent);
  c->setFont(ui_font(point_size));
  // No text colour of its own: it takes its window's, or the one that reads on its face.
  c->setStyleSheet(QStringLiteral("QCheckBox { spacing: 6px; } ") +
                   check_indicator_style(16, palette::kAccent, palette::kAccent, palette::kChosen));
  return c;
}

QString check_indicator_style(int size, const char* frame, const char* mark, const char* hover) {
  return QStringLiteral(
             "QCheckBox::indicator { width: %1px; height: %1px; border: 2px solid %2; border-radius: 3px;"
             " background: white; }"
             " QCheckBox::indicator:checked { background: %3; }"
             " QCheckBox::indicator:hover { border-color: %4; }")
      .arg(QString::number(size), QLatin1String(frame), QLatin1String(mark), QLatin1String(hover));
}

QLineEdit* make_entry(QWidget* parent, int point_size, int width) {
  auto* e = new QLineEdit(parent);
  e->setFont(ui_font(point_size));
  if (width > 0) e->setFixedWidth(width);
  e->setStyleSheet(
      QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid #9E9E9E;"
                     " border-radius: 3px; padding: 2px 4px; }"));
  return e;
}

QString menu_style(const MenuLook& look) {
  const QString images = q(app_env().images_dir().string());
  QString field = QStringLiteral("background: white; color: black;");
  if (look.border) field += QStringLiteral(" border: 1px solid %1;").arg(QLatin1String(look.border));
  if (!look.field.isEmpty()) field += QLatin1Char(' ') + look.field;
  // A drop-down button given a colour of its own no longer shows the platform's arrow: the
  // program's is drawn on it.
  QString button = QStringLiteral("background: %1;").arg(QLatin1String(look.button));
  if (look.button_width > 0)
    button += QStringLiteral(" subcontrol-origin: padding; subcontrol-position: top right; border: none; width: %1px;")
                  .arg(look.button_width);
  return QStringLiteral(
             "QComboBox { %1 }"
             " QComboBox:disabled { color: %4; background: %5; }"
             " QComboBox::drop-down { %2 }"
             " QComboBox::drop-down:hover { background: %3; }"
             " QComboBox::down-arrow { image: url(%6/menu_arrow.png); width: 9px; height: 5px; }"
             " QComboBox::down-arrow:disabled { image: url(%6/menu_arrow_disabled.png); }"
             " QComboBox QAbstractItemView { background: white; color: black; selection-background-color: %3;"
             " selection-color: black; }")
      .arg(field, button, QLatin1String(look.hover), QLatin1String(palette::kDisabledText),
           QLatin1String(palette::kDisabledFace), images);
}

QComboBox* make_menu(QWidget* parent, int point_size) {
  auto* box = new QComboBox(parent);
  box->setFont(ui_font(point_size));
  box->setStyleSheet(menu_style({palette::kHover, palette::kChosen}));
  return box;
}

QString scroll_bar_style() {
  // Every part of the bar is named, so no part falls back to the surrounding window's rules.
  return QStringLiteral(
      "QScrollBar:vertical { background: #F0F0F0; width: 12px; margin: 0; padding: 0; border: none; }"
      " QScrollBar:horizontal { background: #F0F0F0; height: 12px; margin: 0; padding: 0; border: none; }"
      " QScrollBar::handle:vertical { background: #A9A9A9; min-height: 24px; margin: 2px; border: none;"
      " border-radius: 4px; }"
      " QScrollBar::handle:horizontal { background: #A9A9A9; min-width: 24px; margin: 2px; border: none;"
      " border-radius: 4px; }"
      " QScrollBar::handle:hover { background: #808080; }"
      " QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
      " QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

double contrast_ratio(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor text_colour_on(const QColor& face) {
  const QColor black(Qt::black), cream = color(palette::kCream);
  return contrast_ratio(black, face) >= contrast_ratio(cream, face) ? black : cream;
}

QColor face_under(const QWidget* widget, int role) {
  // A widget paints the window colour of its palette when it is a window or fills its background,
  // or when something (its style sheet, its code) gave it a colour of its own. Style sheets do not
  // hand their colours down to the palettes of the widgets inside, so the walk asks each one.
  auto paints = [](const QWidget* w, QPalette::ColorRole r, const QColor& c) {
    return c.alpha() > 0 && (w->isWindow() || w->autoFillBackground() || c != QApplication::palette(w).color(r));
  };
  const auto own = static_cast<QPalette::ColorRole>(role);
  const QColor c = widget->palette().color(own);
  // Text boxes, lists and buttons paint their base or button colour whatever it is.
  if (own != QPalette::Window ? c.alpha() > 0 : paints(widget, own, c)) return c;
  for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
    if (const QColor face = w->palette().color(QPalette::Window); paints(w, QPalette::Window, face)) return face;
  return QApplication::palette().color(QPalette::Window);
}

namespace {

constexpr double kReadableContrast = 4.5;  // WCAG's ratio for text
// The text colour the look gave a widget, so that it follows when the face changes again.
const char* const kGivenTextProperty = "kestrin_text_on_face";

// Where a kind of widget draws its text and its face.
struct TextRoles {
  QPalette::ColorRole text;
  QPalette::ColorRole face;
  bool indicator;  // a check box or radio button
};

std::optional<TextRoles> text_roles_of(const QWidget* w) {
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
    return TextRoles{QPalette::WindowText, QPalette::Window, true};
  if (qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w))
    return TextRoles{QPalette::WindowText, QPalette::Window, false};
  if (qobject_cast<const QAbstractButton*>(w)) return TextRoles{QPalette::ButtonText, QPalette::Button, false};
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
      qobject_cast<const QComboBox*>(w))
    return TextRoles{QPalette::Text, QPalette::Base, false};
  return std::nullopt;
}

// Gives a widget the text colour that reads on its face, where its window chose none.
void keep_text_on_face(QWidget* w) {
  const std::optional<TextRoles> roles = text_roles_of(w);
  if (!roles) return;
  // A scroll area's face is that of what it shows: a plain scroll area is a frame, not a text box.
  if (qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QTextEdit*>(w) &&
      !qobject_cast<QAbstractItemView*>(w))
    return;
  const QPalette app = QApplication::palette(w);
  QPalette pal = w->palette();
  const QColor face = face_under(w, roles->face);
  const QColor given = w->property(kGivenTextProperty).value<QColor>();
  bool changed = false;
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    const QColor text = pal.color(group, roles->text);
    const bool chosen = text != app.color(group, roles->text) && !(given.isValid() && text == given);
    if (chosen || contrast_ratio(text, face) >= kReadableContrast) continue;
    const QColor readable = text_colour_on(face);
    if (readable == text) continue;
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) pal.setColor(group, role, readable);
    w->setProperty(kGivenTextProperty, readable);
    changed = true;
  }
  // An indicator the program did not style is drawn in the base colour: the desktop's dark one
  // would show as a black square on a light face and vanish on a dark green one. It takes the
  // light appearance's white box with a dark mark instead.
  if (roles->indicator) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      const QColor base = pal.color(group, QPalette::Base);
      if (base != app.color(group, QPalette::Base) || text_colour_on(base) == QColor(Qt::black)) continue;
      pal.setColor(group, QPalette::Base, Qt::white);
      if (group != QPalette::Disabled) pal.setColor(group, QPalette::Text, Qt::black);
      changed = true;
    }
  }
  if (changed) w->setPalette(pal);
}

bool is_label_like(const QObject* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
         qobject_cast<const QGroupBox*>(w);
}

// A window the program gives no face shows the desktop's. Where texts it chose (dark ones) do not
// read on that face, the window takes the light face that goes with them, and its widgets follow.
void keep_window_face(QWidget* window) {
  const QColor desktop = QApplication::palette(window).color(QPalette::Window);
  if (window->palette().color(QPalette::Window) != desktop || window->autoFillBackground()) return;
  const QList<QWidget*> widgets = window->findChildren<QWidget*>();
  const bool dark_text_on_desktop = std::any_of(widgets.begin(), widgets.end(), [&](const QWidget* w) {
    if (!is_label_like(w) || w->window() != window) return false;
    const QColor text = w->palette().color(QPalette::WindowText);
    return text != QApplication::palette(w).color(QPalette::WindowText) && face_under(w, QPalette::Window) == desktop &&
           contrast_ratio(text, desktop) < kReadableContrast && text_colour_on(text) != QColor(Qt::black);
  });
  if (!dark_text_on_desktop) return;
  QPalette pal = window->palette();
  pal.setColor(QPalette::Window, color(palette::kPlainFace));
  window->setPalette(pal);
  for (QWidget* w : widgets)
    if (w->window() == window) keep_text_on_face(w);
}

// The application-wide look: scroll bars, and text that reads on its face.
class ApplicationLook : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        if (auto* bar = qobject_cast<QScrollBar*>(watched); bar && bar->styleSheet().isEmpty())
          bar->setStyleSheet(scroll_bar_style());
        [[fallthrough]];
      case QEvent::StyleChange:
        if (watched->isWidgetType()) {
          auto* w = static_cast<QWidget*>(watched);
          keep_text_on_face(w);
          if (w->isWindow()) keep_window_face(w);
        }
        break;
      case QEvent::PaletteChange:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isVisible())
          keep_text_on_face(static_cast<QWidget*>(watched));
        break;
      default:
        break;
    }
    return false;
  }
};
}  // namespace

void apply_application_look() {
  static QPointer<QObject> installed;
  auto* app = QCoreApplication::instance();
  if (!app || installed) return;
  installed = new ApplicationLook(app);
  app->installEventFilter(installed);
}

bool dark_appearance() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

BoxColours normal_box_colours() {
  if (dark_appearance()) return {color(palette::kDarkBoxText), color(palette::kDarkBoxFace)};
  return plain_box_colours();
}

BoxColours greyed_box_colours() {
  return {QColor(Qt::gray), color(dark_appearance() ? palette::kDarkGreyedFace : palette::kGreyedFace)};
}

BoxColours plain_box_colours() { return {QColor(Qt::black), QColor(Qt::white)}; }

void set_box_colours(QWidget* box, const BoxColours& colours) {
  QPalette pal = box->palette();
  pal.setColor(QPalette::Text, colours.text);
  pal.setColor(QPalette::Base, colours.face);
  box->setPalette(pal);
}

QString box_colour_rules(const BoxColours& colours) {
  return QStringLiteral("background: %1; color: %2;").arg(colours.face.name(), colours.text.name());
}

void set_entry_colours(QLineEdit* entry, const BoxColours& colours) {
  entry->setStyleSheet(
      QStringLiteral("QLineEdit { %1 border: 1px solid #9E9E9E; border-radius: 3px; padding: 2px 4px; }")
          .arg(box_colour_rules(colours)));
}

namespace {
const char* const kLockedProperty = "kestrin_locked_look";
}  // namespace

void set_locked_look(QWidget* box, bool locked) {
  if (auto* p = qobject_cast<QPlainTextEdit*>(box))
    p->setReadOnly(locked);
  else if (auto* t = qobject_cast<QTextEdit*>(box))
    t->setReadOnly(locked);
  else if (auto* l = qobject_cast<QLineEdit*>(box))
    l->setReadOnly(locked);
  const bool was_locked = box->property(kLockedProperty).toBool();
  box->setProperty(kLockedProperty, locked);
  const bool dark = dark_appearance();
  QPalette pal = box->palette();
  if (locked) {
    pal.setColor(QPalette::Base, color(dark ? palette::kDarkGreyedFace : palette::kLockedField));
    // Black text would vanish on the dark appearance's black face.
    if (dark && pal.color(QPalette::Text) == QColor(Qt::black))
      pal.setColor(QPalette::Text, color(palette::kDarkBoxText));
    box->setPalette(pal);
  } else if (!dark) {
    pal.setColor(QPalette::Base, Qt::white);
    box->setPalette(pal);
  } else if (was_locked) {
    set_box_colours(box, normal_box_colours());
  }
  box->setFocusPolicy(Qt::StrongFocus);  // Tab still reaches a locked box
}

}  // namespace kestrin

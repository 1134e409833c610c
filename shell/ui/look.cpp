#include "shell/ui/look.hpp"

#include <QApplication>
#include <QEvent>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>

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
  r->setStyleSheet(QStringLiteral("QRadioButton { color: black; spacing: 6px; }"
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
  c->setStyleSheet(QStringLiteral("QCheckBox { color: black; spacing: 6px; }"
                                  " QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid %1;"
                                  " border-radius: 3px; background: white; }"
                                  " QCheckBox::indicator:checked { background: %1; }"
                                  " QCheckBox::indicator:hover { border-color: %2; }")
                       .arg(QLatin1String(palette::kAccent), QLatin1String(palette::kChosen)));
  return c;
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

QComboBox* make_menu(QWidget* parent, int point_size) {
  auto* box = new QComboBox(parent);
  box->setFont(ui_font(point_size));
  box->setStyleSheet(
      QStringLiteral("QComboBox { background: white; color: black; } "
                     "QComboBox::drop-down { background: %1; } QComboBox::drop-down:hover { background: %2; }")
          .arg(QLatin1String(palette::kHover), QLatin1String(palette::kChosen)));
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

namespace {
// Gives each scroll bar the shared look as it first shows.
class ScrollBarLook : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* bar = qobject_cast<QScrollBar*>(watched); bar && bar->styleSheet().isEmpty())
        bar->setStyleSheet(scroll_bar_style());
    return false;
  }
};
}  // namespace

void apply_application_look() {
  static QPointer<QObject> installed;
  auto* app = QCoreApplication::instance();
  if (!app || installed) return;
  installed = new ScrollBarLook(app);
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

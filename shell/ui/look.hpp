#pragma once
// One look for every window: the palette, the button, label, radio and entry builders, and the
// string helpers between Qt and std. New windows take their colours and widgets from here instead
// of writing hex colours again.
#include <QColor>
#include <QFont>
#include <QString>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QComboBox;
class QWidget;

namespace kestrin {

// std::string (UTF-8) <-> QString.
inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline std::string s(const QString& text) { return text.toStdString(); }

namespace palette {
inline constexpr const char* kCream = "#FEF9E0";     // button face, light panels
inline constexpr const char* kPeach = "#F2CC8F";     // the panel's second button face
inline constexpr const char* kAccent = "#CA7900";    // radio and check marks, selected items
inline constexpr const char* kHover = "#DDA15C";     // hover on buttons
inline constexpr const char* kChosen = "#BB6C25";    // a chosen item (cover template, check hover)
inline constexpr const char* kForest = "#2B3D2D";    // dark frames and bars
inline constexpr const char* kProgress = "#BF7503";  // progress bar chunk
inline constexpr const char* kStop = "#8B3A3A";      // the STOP button
inline constexpr const char* kTable = "#EFF3F0";     // table background
inline constexpr const char* kTableSelected = "#CFE3D3";
inline constexpr const char* kDisabledText = "#8A8A8A";
inline constexpr const char* kDisabledFace = "#E4E0CC";
inline constexpr const char* kLockedField = "#E6E6E6";  // read-only (locked) text boxes
inline constexpr const char* kErrorText = "#FF0000";
// The editing text boxes: black on white in the light appearance, these in the dark one.
inline constexpr const char* kDarkBoxText = "#DBE1EC";
inline constexpr const char* kDarkBoxFace = "#353638";
// A box greyed while work runs on it (gray text) and a locked box in the dark appearance.
inline constexpr const char* kGreyedFace = "#d7d7d7";
inline constexpr const char* kDarkGreyedFace = "black";
// The face of a window the program gives none, where its own texts are dark: the light desktop's.
inline constexpr const char* kPlainFace = "#EFEFEF";
}  // namespace palette

inline QColor color(const char* hex) { return QColor(QString::fromLatin1(hex)); }

// The program's UI font (font_handler's family) at a point size.
QFont ui_font(int point_size, bool bold = false);

// A flat rounded push button on `face` (default cream) with the hover colour; fixed size when
// width and height are positive.
QPushButton* make_button(const QString& text, QWidget* parent, int width = 0, int height = 0, int point_size = 13,
                         const char* face = palette::kCream, bool bold = true);
// The style sheet of make_button, for buttons built elsewhere.
QString button_style(const char* face = palette::kCream);
QLabel* make_label(const QString& text, QWidget* parent, int point_size = 12, bool bold = false);
// A radio button and a check box with the accent-coloured mark on a white box. Their text takes the
// colour their window's style sheet gives radio buttons and check boxes, else the one that reads on
// their face (apply_application_look).
QRadioButton* make_radio(const QString& text, QWidget* parent, int point_size = 12);
// The indicator rules of a check box, for its own style sheet or its window's: a white box of
// `size` pixels framed in `frame`, filled with `mark` while ticked. Under the pointer only the
// frame turns `hover`: the box still shows whether it is ticked.
QString check_indicator_style(int size, const char* frame, const char* mark, const char* hover);
QCheckBox* make_check(const QString& text, QWidget* parent, int point_size = 12);
QLineEdit* make_entry(QWidget* parent, int point_size = 12, int width = 0);
// The look of every drop-down of the program, in both appearances: a white field with black text,
// its arrow drawn on a button of colour `button` that turns `hover` under the pointer, and its open
// list white with black text, the entry under the pointer black on `hover` (the list's face and text
// are set together, so that neither is left to the desktop's appearance). Disabled, the field is
// greyed and the arrow grey.
struct MenuLook {
  const char* button = palette::kCream;
  const char* hover = palette::kAccent;
  const char* border = nullptr;  // the field's border colour; no border of its own when null
  int button_width = 0;          // the arrow button's width in pixels; the style's when 0
  QString field = {};            // further declarations of the field ("padding: 1px 2px;")
};
// The style sheet of that look, for a drop-down or for a widget that holds drop-downs (its rules
// are for QComboBox and its list).
QString menu_style(const MenuLook& look = {});
// An option menu in menu_style: the arrow button in the hover colour, darker under the pointer.
QComboBox* make_menu(QWidget* parent, int point_size = 12);

// The appearance: dark while the application palette's window colour is dark (lightness below
// 128), light otherwise. Read at each call, so what is built or restored later follows a change.
bool dark_appearance();

// The colours of a text box: its text on its face.
struct BoxColours {
  QColor text;
  QColor face;
};
// An editable box: black on white, or #DBE1EC on #353638 in the dark appearance.
BoxColours normal_box_colours();
// A box greyed while an action works on it: gray on #d7d7d7, or gray on black in the dark appearance.
BoxColours greyed_box_colours();
// Black on white in either appearance.
BoxColours plain_box_colours();
// Paints a text box (QPlainTextEdit, QTextEdit or QLineEdit without a style sheet of colours) in
// every state, disabled included.
void set_box_colours(QWidget* text_box, const BoxColours& colours);
// An entry of make_entry in these colours, disabled included.
void set_entry_colours(QLineEdit* entry, const BoxColours& colours);
// The same colours as style sheet declarations ("background: ...; color: ...;"), for boxes styled
// by a sheet.
QString box_colour_rules(const BoxColours& colours);

// A text box that looks and acts locked: read-only, grey (black in the dark appearance, with light
// text where its text was black), still reachable by Tab. Unlocking makes the face white in the
// light appearance; in the dark one it gives a box that was locked the normal colours back and
// leaves the colours of a box that was not locked.
void set_locked_look(QWidget* text_box, bool locked);

// The WCAG contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast_ratio(const QColor& a, const QColor& b);
// The text colour that reads on `face`: black on a light face, cream (#FEF9E0, the program's text
// on its dark green panels) on a dark one.
QColor text_colour_on(const QColor& face);
// The face a widget is drawn on: the first opaque colour of `role` in its palette, else of the
// window colour in the palettes of the widgets around it, nearest first. A face that a style sheet
// gives is in the palette once the widget is polished (shown).
QColor face_under(const QWidget* widget, int role);

// The look of every scroll bar: a grey handle on a light track.
QString scroll_bar_style();
// From now on, in every window:
// - every scroll bar takes scroll_bar_style() as its own style sheet when it first shows (one
//   without a style sheet of its own). A bar's own sheet outranks the sheets of the windows around
//   it, so a text box's "background: white; padding: 8px" can no longer paint the whole bar white or
//   squeeze its handle away;
// - a window or widget that paints its own face gets the text colour that goes with it, in both
//   appearances: a label, button, check box, radio button, text box, list or option menu whose
//   text takes the application palette's colour (its window chose none) and does not read on the
//   face it is drawn on (contrast below 4.5:1) shows its text in text_colour_on(face) instead.
//   Colours a window chose stay as they are. A check box or radio button whose indicator the
//   program did not style draws it as in the light appearance, a white box with a dark mark, on any
//   face. Checked as a widget shows, when its style sheet changes and when its palette changes
//   while shown (a face set later, around it);
// - a window that gives itself no face but chose dark texts that do not read on the desktop's face
//   (the dark appearance's) takes kPlainFace, the light face its texts were chosen for.
// Once, on the UI thread, after the application is built and before the windows are.
void apply_application_look();

}  // namespace kestrin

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
QRadioButton* make_radio(const QString& text, QWidget* parent, int point_size = 12);
QCheckBox* make_check(const QString& text, QWidget* parent, int point_size = 12);
QLineEdit* make_entry(QWidget* parent, int point_size = 12, int width = 0);
// An option menu: white field, black text, the arrow button in the hover colour, darker under the pointer.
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

// The look of every scroll bar: a grey handle on a light track.
QString scroll_bar_style();
// From now on every scroll bar of every window takes scroll_bar_style() as its own style sheet when
// it first shows (one without a style sheet of its own). A bar's own sheet outranks the sheets of
// the windows around it, so a text box's "background: white; padding: 8px" can no longer paint the
// whole bar white or squeeze its handle away. Once, on the UI thread, after the application is built.
void apply_application_look();

}  // namespace kestrin

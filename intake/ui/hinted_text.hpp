#pragma once
// A text box's grey hint that is real text: focusing the box removes it when the trimmed text
// equals the hint, leaving it blank puts it back. Operations read the box as it stands, hint
// included. Every change goes through a text cursor, so the box's own undo history stays.
#include <QFont>
#include <QObject>
#include <QPlainTextEdit>
#include <QString>

namespace kestrin::intake {

// Replaces the whole text of `box` as one ordinary, undoable edit.
void replace_text_undoable(QPlainTextEdit* box, const QString& text);

// While the hint shows, the box's property "showing_hint" is true, so that a box whose style sheet
// sets its colours colours the hint there too (QPlainTextEdit[showing_hint="true"] { color: … }):
// a sheet's colours outrank the palette the hint is otherwise shown in.
inline constexpr const char* kShowingHint = "showing_hint";

class HintedText : public QObject {
  Q_OBJECT
 public:
  HintedText(QPlainTextEdit* box, QString hint, int hint_point_size, int text_point_size);
  QPlainTextEdit* box() const { return box_; }
  const QString& hint() const { return hint_; }
  bool showing_hint() const { return box_->toPlainText().trimmed() == hint_; }
  // Black text at the text size (after a tool wrote into the box).
  void set_text_look();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void set_look(bool hint);
  QPlainTextEdit* box_;
  QString hint_;
  int hint_size_, text_size_;
};

}  // namespace kestrin::intake

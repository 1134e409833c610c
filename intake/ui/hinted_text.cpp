/*
 * Swaps a hint in and out of a text box as focus comes and goes. The event filter changes the text
 * first and then the look. Whether the hint shows is judged from the text itself, so typing
 * exactly the hint counts as showing it.
 */
#include "intake/ui/hinted_text.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QStyle>
#include <QTextCursor>

#include "shell/ui/look.hpp"

namespace kestrin::intake {

void replace_text_undoable(QPlainTextEdit* box, const QString& text) {
  QTextCursor cursor(box->document());
  cursor.beginEditBlock();
  // Replacing through a cursor keeps the undo history, which setPlainText would clear.
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  cursor.endEditBlock();
}

HintedText::HintedText(QPlainTextEdit* box, QString hint, int hint_point_size, int text_point_size)
    : QObject(box), box_(box), hint_(std::move(hint)), hint_size_(hint_point_size), text_size_(text_point_size) {
  box_->setPlainText(hint_);
  set_look(true);
  box_->installEventFilter(this);
}

void HintedText::set_look(bool hint) {
  if (box_->property(kShowingHint).toBool() != hint) {
    box_->setProperty(kShowingHint, hint);
    // Style sheet rules that select on a property are not applied again when it changes, so the
    // box is repolished after the new value is set.
    box_->style()->unpolish(box_);
    box_->style()->polish(box_);
  }
  QPalette p = box_->palette();
  p.setColor(QPalette::Text, hint ? QColor(Qt::gray) : QColor(Qt::black));
  box_->setPalette(p);
  QFont f = box_->font();
  f.setPointSize(hint ? hint_size_ : text_size_);
  box_->setFont(f);
}

void HintedText::set_text_look() { set_look(false); }

bool HintedText::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    if (event->type() == QEvent::FocusIn && showing_hint()) {
      replace_text_undoable(box_, QString());
      set_look(false);
    } else if (event->type() == QEvent::FocusIn) {
      // Text that a tool wrote while the box was unfocused may still wear the hint's look.
      set_look(false);
    } else if (event->type() == QEvent::FocusOut && box_->toPlainText().trimmed().isEmpty() &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      replace_text_undoable(box_, hint_);
      set_look(true);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrin::intake

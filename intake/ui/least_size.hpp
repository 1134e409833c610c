#pragma once
// Sizes of the intake windows' widgets are the least they take: where a text needs more room at
// the installed UI font, the widget grows to it, and a window grows to what its layout needs.
#include <QLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSize>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>
#include <QWidget>

namespace kestrin::intake {

// `widget` fixed at `least`, or at its own size hint where that is larger.
inline void fix_at_least(QWidget* widget, QSize least) { widget->setFixedSize(least.expandedTo(widget->sizeHint())); }

// `widget` fixed at `least` wide, or at its size hint's width where that is larger.
inline void fixed_width_at_least(QWidget* widget, int least) {
  widget->setFixedWidth(qMax(least, widget->sizeHint().width()));
}

// A small text box at least `least_width` wide, and wide enough that each word of `text` (at the
// box's font of `point_size`) fits on a line beside the vertical scroll bar: a hint then wraps
// between words, never inside one.
inline int width_for_words(const QPlainTextEdit* box, const QString& text, const QFont& font, int least_width) {
  const QFontMetrics metrics(font);
  int widest = 0;
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& word : text.split(blanks, Qt::SkipEmptyParts))
    widest = qMax(widest, metrics.horizontalAdvance(word));
  const int chrome = 2 * static_cast<int>(box->document()->documentMargin()) + 2 * box->frameWidth() +
                     box->verticalScrollBar()->sizeHint().width() + 2;
  return qMax(least_width, widest + chrome);
}

// A small text box at least `least_height` high, and high enough that `text` (at `font`), wrapped
// as the box wraps it at its present width, shows whole without a scroll bar.
inline int height_for_text(const QPlainTextEdit* box, const QString& text, const QFont& font, int least_height) {
  const qreal margin = box->document()->documentMargin();
  const qreal wrap_width = box->width() - 2 * box->frameWidth() - 2 * margin;
  QTextOption option;
  option.setWrapMode(box->wordWrapMode());
  qreal height = 0;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(wrap_width);
      height += line.height();
    }
    layout.endLayout();
  }
  return qMax(least_height, qCeil(height + 2 * margin) + 2 * box->frameWidth() + 2);
}

// A window at least `least`, and at least what its layout needs; it is resized when smaller.
inline void fit_window(QWidget* window, QSize least) {
  QSize need = least;
  if (QLayout* layout = window->layout()) need = need.expandedTo(layout->totalMinimumSize());
  window->setMinimumSize(need);
  if (window->width() < need.width() || window->height() < need.height())
    window->resize(window->size().expandedTo(need));
}

}  // namespace kestrin::intake

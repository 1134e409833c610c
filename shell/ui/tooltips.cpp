#include "shell/ui/tooltips.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QEvent>

#include "shell/ui/font_handler.hpp"

namespace kestrin {

int tooltip_point_size() {
#if defined(__APPLE__)
  return 13;
#elif defined(_WIN32)
  return 18;
#else
  return 12;
#endif
}

ToolTip::ToolTip(QWidget* widget) : widget_(widget) {
  font_handler().set_default_font();
  default_font_ = font_handler().default_font;
}

ToolTip::~ToolTip() { hide_tip(); }

void ToolTip::open_at(const QString& text, int x, int y, int padding) {
  if (tip_window_ || text.isEmpty()) return;
  auto* tip = new QLabel(text, widget_ ? widget_->window() : nullptr,
                         Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  tip->setAttribute(Qt::WA_ShowWithoutActivating);
  tip->setAttribute(Qt::WA_TransparentForMouseEvents);
  tip->setTextFormat(Qt::PlainText);
  tip->setWordWrap(true);
  tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  tip->setFont(QFont(default_font_, tooltip_point_size()));
  tip->setStyleSheet(
      QStringLiteral("QLabel { color: black; background: #ffffe0; border: 1px solid black; padding: %1px; }")
          .arg(padding));
  // Wrapped at 650 pixels: as wide as its longest line up to that, as high as the wrapped text needs
  // (a label left to size itself wraps a long text at 80 average characters).
  int text_width = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    text_width = std::max(text_width, tip->fontMetrics().horizontalAdvance(line) + 1);
  const int width = std::min(650, text_width) + 2 * padding + 2;
  tip->setMaximumWidth(650 + 2 * padding + 2);
  tip->resize(width, tip->heightForWidth(width));
  tip->move(x, y);
  tip->show();
  tip_window_ = tip;
}

void ToolTip::show_tip(const QString& text, int x, int y) { open_at(text, x + 20, y + 20, 1); }

void ToolTip::hide_tip() {
  if (tip_window_) {
    tip_window_->deleteLater();
    tip_window_->hide();
    tip_window_ = nullptr;
  }
}

ToolTip유형설명::ToolTip유형설명(QWidget* widget, QString tip_text, QString default_font, int delay)
    : QObject(widget), ToolTip(widget), tip_text_(std::move(tip_text)), delay_(delay) {
  default_font_ = default_font;
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { enter(enter_pos_); });
  widget->installEventFilter(this);
  if (auto* box = qobject_cast<QComboBox*>(widget)) {
    // While a drop-down's list is up the pointer never leaves the box itself: the list opening
    // and a pick hide the tip.
    connect(box, &QComboBox::activated, this, [this] { cancel(); });
    if (QWidget* list = box->view()->window(); list && list != box->window()) list->installEventFilter(this);
  }
}

void ToolTip유형설명::schedule(const QPoint& global_pos) {
  enter_pos_ = global_pos;
  timer_.start(delay_);
}

void ToolTip유형설명::cancel() {
  timer_.stop();
  hide_tip();
}

void ToolTip유형설명::enter(const QPoint& p) { show_tip(tip_text_, p.x() + 20, p.y() + 20); }

void ToolTip유형설명::show_tip(const QString& text, int x, int y) { open_at(text, x, y, 5); }

bool ToolTip유형설명::eventFilter(QObject* watched, QEvent* event) {
  if (watched != widget_.data()) {
    if (event->type() == QEvent::Show) cancel();  // the drop-down's list opened
    return QObject::eventFilter(watched, event);
  }
  if (event->type() == QEvent::Enter)
    schedule(QCursor::pos());
  else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide ||
           event->type() == QEvent::WindowDeactivate)  // the window lost the focus
    cancel();
  return QObject::eventFilter(watched, event);
}

}  // namespace kestrin

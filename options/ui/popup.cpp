#include "options/ui/popup.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>

#include "shell/ui/main_frame.hpp"

namespace kestrin {

OptionPopup::OptionPopup(QWidget* parent, const QString& title, QSize size, bool fixed) : QWidget(parent, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(title);
  resize(size);
  if (fixed)
    setFixedSize(size);
  else
    setMinimumSize(size);
}

void OptionPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && escape_closes) {
    on_escape();
    return;
  }
  QWidget::keyPressEvent(event);
}

void OptionPopup::finish() {
  finishing_ = true;
  close();
}

void OptionPopup::closeEvent(QCloseEvent* event) {
  if (!finishing_) on_close_box();
  finishing_ = true;
  emit closed();
  QWidget::closeEvent(event);
}

void open_with_grab(QWidget* window) {
  // Modality given to a window already on screen does not take hold: such a window is hidden,
  // made modal and shown again, or it would stay open beside a modal host without input.
  if (window->isVisible() && window->windowModality() != Qt::ApplicationModal) window->hide();
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  window->raise();
  window->activateWindow();
  window->setFocus();
}

QWidget* root_of(MainFrame& frame) { return frame.window(); }

void bind_confirm_key(QWidget* box, std::function<void()> action) {
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), box);
  shortcut->setContext(Qt::WidgetShortcut);
  QObject::connect(shortcut, &QShortcut::activated, box, [action] { action(); });
  auto* enter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), box);
  enter->setContext(Qt::WidgetShortcut);
  QObject::connect(enter, &QShortcut::activated, box, [action] { action(); });
}

}  // namespace kestrin

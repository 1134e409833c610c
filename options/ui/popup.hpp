#pragma once
// The base of the option windows: a top-level window over the root window, Escape and the close
// box as each window says, a `closed` signal, and the input grab its opener gives it.
#include <QPointer>
#include <QWidget>
#include <functional>

class QPlainTextEdit;

namespace kestrin {

class MainFrame;

// Windows derived from it declare no signals of their own (some carry Korean names, which the
// meta-object compiler cannot read), so they go without Q_OBJECT; use dynamic_cast on them.
class OptionPopup : public QWidget {
  Q_OBJECT
 public:
  // A window of its own (parent: the root window), deleted when closed. `min_size`: also the
  // minimum size unless `fixed`, which keeps the size.
  OptionPopup(QWidget* parent, const QString& title, QSize size, bool fixed = false);

  // Escape calls this; the default closes the window. Set `escape_closes` false for no binding.
  virtual void on_escape() { close(); }
  bool escape_closes = true;

 signals:
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The close box (not a close() the window itself asked for): override to refresh openers.
  virtual void on_close_box() {}
  // Closes from inside (확인, 닫기): no on_close_box.
  void finish();

 private:
  bool finishing_ = false;
};

// Shows the window with the input grab (application-modal) and the focus. A window already shown
// without it is shown again, modal.
void open_with_grab(QWidget* window);
// The root window of a main frame (the parent of every option window).
QWidget* root_of(MainFrame& frame);
// Command-Return on macOS, Control-Return elsewhere, pressed in `box`, calls `action`.
void bind_confirm_key(QWidget* box, std::function<void()> action);

}  // namespace kestrin

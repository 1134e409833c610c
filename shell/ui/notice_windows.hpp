#pragma once
// The small windows of the root window: the server notice, the basic-usage window, and the
// outdated / warning dialogs of the version check.
#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QTextBrowser;

namespace kestrin {

// Text with every "http(s)://..." (up to the next white space) as a link, the rest plain, as HTML.
QString linkify_notice_text(const QString& text);

// A non-grabbing, always-on-top window "알림" with a read-only text box and a dark bar.
class NoticeWindow : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { ServerNotice, BasicUsage };
  // on_confirm gets this window's check box when the choice is to be stored.
  NoticeWindow(QWidget* parent, const QString& font_family, const QString& text, Mode mode, bool show_checkbox,
               bool initially_ticked, std::function<void(bool)> on_confirm);
  QCheckBox* checkbox() const { return checkbox_; }
  QTextBrowser* text_box() const { return text_; }
  void confirm();  // "확인"

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Mode mode_;
  QCheckBox* checkbox_ = nullptr;
  QTextBrowser* text_ = nullptr;
  std::function<void(bool)> on_confirm_;
};

// "Version Outdated" with OK / Cancel: both end the program, OK opens the download page first.
class VersionOutdatedDialog : public QDialog {
  Q_OBJECT
 public:
  VersionOutdatedDialog(QWidget* parent, const QString& font_family, const QString& current, const QString& latest);
  static QString body_text(const QString& current, const QString& latest);
  bool ok_pressed = false;
};

// "Version Outdated" with a warning text and 확인 / 닫기: both go on, 확인 opens the download page.
class VersionWarningDialog : public QDialog {
  Q_OBJECT
 public:
  VersionWarningDialog(QWidget* parent, const QString& font_family, const QString& warning_text);
  bool confirm_pressed = false;
};

QString button_style_cream();

}  // namespace kestrin

/*
 * Turns plain notice text into HTML with clickable links and builds the windows that show notices
 * and version messages. NoticeWindow sends its text through linkify_notice_text and hands clicked
 * links to open_in_browser; confirming reports the checkbox state through a callback before the
 * window closes. The two version dialogs show plain text instead and share two_choice_row, which
 * records the pressed button in a flag of the dialog. They open no page themselves: the caller
 * reads that flag afterwards.
 */
#include "shell/ui/notice_windows.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shell/ui/browser.hpp"

namespace kestrin {

QString button_style_cream() {
  return QStringLiteral(
      "QPushButton { color: black; background: #FEF9E0; border: 2px solid #9E9E9E; border-radius: 6px; }"
      "QPushButton:hover { background: #DDA15C; }");
}

// Walks the link matches in the raw text, appending the escaped text before each one and then the
// link; pos is the end of what has been written. With a 20-character link at index 4, plain gets
// characters 0 to 3, pos becomes 24, and the last call adds the rest. Text without a link goes
// through that last call whole.
QString linkify_notice_text(const QString& text) {
  static const QRegularExpression link(QStringLiteral("(https?://[^\\s]+)"));
  QString html;
  qsizetype pos = 0;
  // Escaping comes before the line breaks are replaced; the other way round, the inserted break
  // tags would be escaped and shown as text.
  auto plain = [&](const QString& s) { html += s.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); };
  for (auto it = link.globalMatch(text); it.hasNext();) {
    auto m = it.next();
    plain(text.mid(pos, m.capturedStart() - pos));
    const QString url = m.captured(1);
    // Escaping also covers double quotes, so a quote in the address cannot end the href attribute.
    // Both values go into one arg call because chained calls would take the %2 of an encoded %2F
    // in the address for a placeholder.
    html += QStringLiteral("<a href=\"%1\" style=\"color:blue; text-decoration:underline;\">%2</a>")
                .arg(url.toHtmlEscaped(), url.toHtmlEscaped());
    pos = m.capturedEnd();
  }
  plain(text.mid(pos));
  return html;
}

NoticeWindow::NoticeWindow(QWidget* parent, const QString& font_family, const QString& text, Mode mode,
                           bool show_checkbox, bool initially_ticked, std::function<void(bool)> on_confirm)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), mode_(mode), on_confirm_(std::move(on_confirm)) {
  // close() also deletes the window, so it must be created with new, and a pointer to it is not
  // valid for long after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("알림"));
  resize(700, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  text_ = new QTextBrowser(this);
  // Stops the text widget from loading a clicked link into itself; anchorClicked is still emitted
  // and takes the address to the browser.
  text_->setOpenLinks(false);
  text_->setReadOnly(true);
  text_->setStyleSheet(QStringLiteral("QTextBrowser { background: white; color: black; border: none; padding: 8px; }"));
  text_->setFont(QFont(font_family, 14));
  const QString shown = text.isEmpty() ? (mode == Mode::ServerNotice ? QStringLiteral("공지사항이 없습니다.")
                                                                     : QStringLiteral("공지사항이 있습니다."))
                                       : text;
  // Server text: escaped, links made from the text itself, runs of spaces and tabs kept.
  text_->setHtml(QStringLiteral("<div style=\"white-space: pre-wrap;\">") + linkify_notice_text(shown) +
                 QStringLiteral("</div>"));
  connect(text_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { open_in_browser(url.toString()); });
  layout->addWidget(text_, 1);

  auto* bar = new QWidget(this);
  bar->setAutoFillBackground(true);
  bar->setStyleSheet(QStringLiteral("background: #2B3D2D;"));
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setContentsMargins(12, 8, 12, 8);
  if (show_checkbox) {
    checkbox_ = new QCheckBox(QStringLiteral("다시 보지 않기"), bar);
    checkbox_->setFont(QFont(font_family, 12));
    checkbox_->setChecked(initially_ticked);
    checkbox_->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #FEF9E0; } QCheckBox::indicator { width: 18px; height: 18px; border: 1px solid #FEF9E0;"
        " border-radius: 3px; } QCheckBox::indicator:checked { background: #DDA15C; }"
        " QCheckBox::indicator:hover { background: #BB6C25; }"));
    bar_layout->addWidget(checkbox_);
  }
  bar_layout->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("확인"), bar);
  ok->setFixedSize(70, 30);
  ok->setFont(QFont(font_family, 13, QFont::Bold));
  ok->setStyleSheet(
      QStringLiteral("QPushButton { color: black; background: #FEF9E0; border: 1px solid #FEF9E0;"
                     " border-radius: 6px; } QPushButton:hover { background: #DDA15C; }"));
  connect(ok, &QPushButton::clicked, this, &NoticeWindow::confirm);
  bar_layout->addWidget(ok);
  layout->addWidget(bar);
}

// Reports the tick whether it is set or cleared, but only when the window has a checkbox and a
// callback. The report comes first because closing schedules the window's deletion.
void NoticeWindow::confirm() {
  if (checkbox_ && on_confirm_) on_confirm_(checkbox_->isChecked());
  close();
}

void NoticeWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // In BasicUsage mode Escape counts as confirming, so the tick is reported; in other modes it
    // closes the window without calling the callback.
    if (mode_ == Mode::BasicUsage)
      confirm();
    else
      close();
    return;
  }
  if (mode_ == Mode::BasicUsage && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    confirm();
    return;
  }
  // Other keys, including Return outside BasicUsage mode, keep the default handling.
  QWidget::keyPressEvent(event);
}

namespace {
// Two centred buttons of the version dialogs; either closes the dialog, the first sets `first_pressed`.
QHBoxLayout* two_choice_row(QDialog* dialog, QWidget* parent, const char* first, const char* second,
                            bool& first_pressed) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (const char* label : {first, second}) {
    auto* b = new QPushButton(QString::fromUtf8(label), parent);
    b->setFixedSize(70, 30);
    b->setStyleSheet(button_style_cream());
    row->addWidget(b);
    // Compares pointers, not text: the loop walks the same two pointers that were passed in, so
    // the caller must pass two different ones.
    const bool is_first = label == first;
    // The flag is captured by reference and must live as long as the buttons; both callers pass a
    // member of the dialog. Since both buttons accept, the dialog's result code cannot tell them
    // apart, and closing with Escape leaves the flag as it was.
    QObject::connect(b, &QPushButton::clicked, dialog, [dialog, is_first, &first_pressed] {
      first_pressed = is_first;
      dialog->accept();
    });
  }
  row->addStretch(1);
  // The row has no parent yet; the caller hands it over with addLayout or setLayout.
  return row;
}
}  // namespace

QString VersionOutdatedDialog::body_text(const QString& current, const QString& latest) {
  return QStringLiteral(
             "현재 사용중인 버전은 더 이상 지원되지 않습니다.\n최신버젼을 다운받아 다시 실행하여 주시기 바랍니다.\n"
             "(기존 작업하신 데이터는 그대로 유지됩니다.)\n\n현재 버전: %1\n최신 버전: %2\n\n"
             "아래에서 'OK'를 클릭하시면 다운로드 페이지로 이동합니다.")
      .arg(current, latest);
}

VersionOutdatedDialog::VersionOutdatedDialog(QWidget* parent, const QString& font_family, const QString& current,
                                             const QString& latest)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Version Outdated"));
  setModal(true);
  resize(400, 250);
  setStyleSheet(QStringLiteral("QDialog { background: white; }"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QTextBrowser(this);
  text->setPlainText(body_text(current, latest));
  text->setFixedSize(300, 120);
  text->setStyleSheet(QStringLiteral("background: white; color: black;"));
  text->setFont(QFont(font_family, 10));
  layout->addWidget(text, 0, Qt::AlignHCenter);
  layout->addLayout(two_choice_row(this, this, "OK", "Cancel", ok_pressed));
}

VersionWarningDialog::VersionWarningDialog(QWidget* parent, const QString& font_family, const QString& warning_text)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Version Outdated"));
  setModal(true);
  resize(400, 250);
  setStyleSheet(QStringLiteral("QDialog { background: white; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 0);
  auto* text = new QTextBrowser(this);
  // The added sentence names the first button's label, so the two change together. Set as plain
  // text, markup in warning_text is shown literally.
  text->setPlainText(warning_text + QStringLiteral("\n\n아래에서 '확인'를 클릭하시면 다운로드 페이지로 이동합니다."));
  text->setFixedSize(300, 120);
  text->setFont(QFont(font_family, 14));
  text->setStyleSheet(QStringLiteral("background: white; color: black;"));
  layout->addWidget(text, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  auto* bar = new QWidget(this);
  bar->setStyleSheet(QStringLiteral("background: #2B3D2D;"));
  // The buttons are children of the bar, whose background rule has no selector and so reaches them
  // too; their own style sheet overrides it.
  bar->setLayout(two_choice_row(this, bar, "확인", "닫기", confirm_pressed));
  layout->addWidget(bar);
}

}  // namespace kestrin

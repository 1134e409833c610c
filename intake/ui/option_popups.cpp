/*
 * Builds the small modal dialogs that edit the passage editor's delete rules and title triggers.
 * OptionPopup supplies the frame, a content area above a bar with the confirm button, and runs its
 * two callbacks from done(). The open functions fill that frame with controls and bind them to the
 * caller's settings by reference. Most controls write as soon as they are toggled, while typed
 * text is read when the popup confirms or closes. Both functions show the popup and return at
 * once, without waiting for the user.
 */
#include "intake/ui/option_popups.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "intake/answer_fill.hpp"
#include "intake/text_util.hpp"
#include "shell/ui/look.hpp"

namespace kestrin::intake {

OptionPopup::OptionPopup(QWidget* parent, const QString& title, int width, int height, bool resizable_height)
    : QDialog(parent) {
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  // Two shapes: a resizable popup keeps its width and may only grow in height, as minimum and
  // maximum width are equal; the other kind is fixed in both directions.
  if (resizable_height) {
    setMinimumSize(width, height);
    setMaximumWidth(width);
    resize(width, height);
  } else {
    setFixedSize(width, height);
  }
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("popup_content"));
  // The #popup_content selector limits the background to this widget, while the label, radio and
  // check rules reach the controls inside it.
  area->setStyleSheet(
      QStringLiteral("#popup_content { background: %1; } QLabel, QRadioButton, QCheckBox { color: black; }")
          .arg(QLatin1String(palette::kTable)));
  content_ = new QVBoxLayout(area);
  content_->setContentsMargins(20, 10, 20, 10);
  outer->addWidget(area, 1);
  auto* bar_widget = new QWidget(this);
  bar_widget->setFixedHeight(60);
  bar_widget->setObjectName(QStringLiteral("popup_bar"));
  bar_widget->setStyleSheet(QStringLiteral("#popup_bar { background: %1; }").arg(QLatin1String(palette::kForest)));
  bar_ = new QHBoxLayout(bar_widget);
  bar_->setContentsMargins(20, 10, 20, 10);
  // A stretch on either side centres the button. The bar then holds stretch, button, stretch at
  // indexes 0, 1 and 2, so a widget inserted at index 1 lands just left of the confirm button; the
  // stems popup relies on this.
  bar_->addStretch(1);
  ok_ = make_button(QStringLiteral("확인"), bar_widget, 70, 25, 13);
  bar_->addWidget(ok_);
  bar_->addStretch(1);
  outer->addWidget(bar_widget);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // Return and the keypad's Enter are separate key codes and need a shortcut each. Qt maps
  // Qt::CTRL to Command on macOS.
  auto* ctrl_return = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  connect(ctrl_return, &QShortcut::activated, this, &QDialog::accept);
  auto* ctrl_enter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
  connect(ctrl_enter, &QShortcut::activated, this, &QDialog::accept);
}

// The button, the shortcuts, Escape and the window's close button all end here. on_ok runs first
// and just for an accepted result, then on_close. Both run before QDialog::done(), while the
// controls they read still exist, and are emptied so that a second call cannot run them again.
void OptionPopup::done(int result) {
  if (result == QDialog::Accepted && on_ok) on_ok();
  if (on_close) on_close();
  on_ok = {};
  on_close = {};
  QDialog::done(result);
}

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = make_label(text, parent, 15, true);
  l->setStyleSheet(QStringLiteral("color: black;"));
  return l;
}

QPlainTextEdit* list_box(const QStringList& entries, QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setPlainText(entries.join(QLatin1Char('\n')));
  box->setFont(ui_font(13));
  box->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { background: #FFFFF8; border: 1px solid gray; border-radius: 10px; color: black; }"));
  return box;
}

// The box's non-blank lines, as typed.
QStringList typed_lines(const QPlainTextEdit* box) {
  // Trimming serves the blank test alone; kept lines retain their spaces. "  ab", an empty line
  // and "cd" give "  ab" and "cd".
  QStringList out;
  for (const QString& l : box->toPlainText().split(QLatin1Char('\n')))
    if (!l.trimmed().isEmpty()) out << l;
  return out;
}

}  // namespace

// The controls keep a reference to s, so the settings must outlive the popup. Toggled options are
// written at once and Escape does not bring the old values back; the word count is stored on any
// close, and the edited stem lists on confirmation.
OptionPopup* open_delete_rule_popup(QWidget* parent, DeleteRulePopup which, DeleteSettings& s,
                                    std::function<void()> tick_rule) {
  OptionPopup* popup = nullptr;
  switch (which) {
    case DeleteRulePopup::Hangul: {
      popup = new OptionPopup(parent, QStringLiteral("Options"), 300, 160);
      popup->content()->addWidget(heading(QStringLiteral("한글 삭제 옵션"), popup));
      auto* starts = make_radio(QStringLiteral("한글로 시작하면 삭제"), popup);
      auto* contains = make_radio(QStringLiteral("한글이 포함되면 삭제"), popup);
      (s.hangul_mode == 1 ? contains : starts)->setChecked(true);
      popup->content()->addWidget(starts);
      popup->content()->addWidget(contains);
      // One connection serves both radios: as siblings they exclude each other, so choosing the
      // first switches this one off and writes 0.
      QObject::connect(contains, &QRadioButton::toggled, popup, [&s](bool on) { s.hangul_mode = on ? 1 : 0; });
      break;
    }
    case DeleteRulePopup::English: {
      popup = new OptionPopup(parent, QStringLiteral("Options"), 300, 160);
      popup->content()->addWidget(heading(QStringLiteral("대소문자 옵션"), popup));
      auto* upper = make_check(QStringLiteral("영어 대문자로 시작하면 삭제"), popup);
      auto* lower = make_check(QStringLiteral("영어 소문자로 시작하면 삭제"), popup);
      upper->setChecked(s.upper);
      lower->setChecked(s.lower);
      popup->content()->addWidget(upper);
      popup->content()->addWidget(lower);
      // Unlike the radios of the Hangul popup, these are independent; both, one or neither may be
      // on.
      QObject::connect(upper, &QCheckBox::toggled, popup, [&s](bool on) { s.upper = on; });
      QObject::connect(lower, &QCheckBox::toggled, popup, [&s](bool on) { s.lower = on; });
      break;
    }
    case DeleteRulePopup::Marks: {
      popup = new OptionPopup(parent, QStringLiteral("Options"), 600, 550, true);
      auto* grid = new QGridLayout;
      grid->addWidget(heading(QStringLiteral("숫자/문자 종류"), popup), 0, 0);
      grid->addWidget(heading(QStringLiteral("삭제 방법"), popup), 0, 1);
      // Row 0 holds the headings, so kind i sits in row i + 1, and its object name also counts
      // from 1: index 0 becomes mark_kind_1. The lambda copies i, since the loop variable is gone
      // when a box is toggled.
      for (int i = 0; i < kMarkKinds; ++i) {
        auto* box = make_check(mark_kind_labels()[i], popup, 12);
        box->setObjectName(QStringLiteral("mark_kind_%1").arg(i + 1));
        box->setChecked(s.kinds[i]);
        grid->addWidget(box, i + 1, 0);
        QObject::connect(box, &QCheckBox::toggled, popup, [&s, i](bool on) { s.kinds[i] = on; });
      }
      auto* whole = make_radio(QStringLiteral("해당 숫자/문자로 시작하는 단락 통째로 삭제"), popup);
      auto* only = make_radio(QStringLiteral("해당 숫자/문자만 삭제"), popup);
      (s.mark_method == 1 ? only : whole)->setChecked(true);
      grid->addWidget(whole, 1, 1);
      grid->addWidget(only, 2, 1);
      QObject::connect(only, &QRadioButton::toggled, popup, [&s](bool on) { s.mark_method = on ? 1 : 0; });
      popup->content()->addLayout(grid);
      break;
    }
    case DeleteRulePopup::Specific: {
      popup = new OptionPopup(parent, QStringLiteral("특정 문자열 옵션"), 300, 160);
      popup->content()->addWidget(heading(QStringLiteral("특정 문자열 삭제 옵션"), popup));
      auto* start = make_check(QStringLiteral("특정 문자열로 시작하면 삭제"), popup);
      auto* contain = make_check(QStringLiteral("특정 문자열을 포함하면 삭제"), popup);
      start->setChecked(s.specific_start);
      contain->setChecked(s.specific_contain);
      popup->content()->addWidget(start);
      popup->content()->addWidget(contain);
      QObject::connect(start, &QCheckBox::toggled, popup, [&s](bool on) { s.specific_start = on; });
      QObject::connect(contain, &QCheckBox::toggled, popup, [&s](bool on) { s.specific_contain = on; });
      break;
    }
    case DeleteRulePopup::WordCount: {
      popup = new OptionPopup(parent, QStringLiteral("Options"), 300, 200);
      popup->content()->addWidget(heading(QStringLiteral("삭제 방법"), popup));
      auto* row = new QHBoxLayout;
      row->addWidget(make_label(QStringLiteral("기준 단어수: "), popup));
      auto* entry = new QLineEdit(popup);
      entry->setObjectName(QStringLiteral("word_count_entry"));
      entry->setFixedWidth(60);
      entry->setAlignment(Qt::AlignRight);
      // With no remembered number the entry starts empty instead of showing 0.
      entry->setText(s.remembered_number ? QString::number(*s.remembered_number) : QString());
      row->addWidget(entry);
      row->addStretch(1);
      popup->content()->addLayout(row);
      auto* at_least = make_radio(QStringLiteral("기준 단어수 '이상'인 단락 모두 삭제"), popup);
      auto* fewer = make_radio(QStringLiteral("기준 단어수 '미만'인 단락 모두 삭제"), popup);
      (s.whatnumber == 1 ? at_least : fewer)->setChecked(true);
      popup->content()->addWidget(at_least);
      popup->content()->addWidget(fewer);
      entry->setFocus();
      entry->selectAll();
      // Uses on_close, not on_ok, so the number and the direction are kept after Escape too.
      // whatnumber is 1 for "at least" and 2 for "fewer than".
      popup->on_close = [&s, entry, at_least] {
        s.remembered_number = parse_whole_number(entry->text());
        s.whatnumber = at_least->isChecked() ? 1 : 2;
      };
      // Emptied so that the wrapper after the switch is not installed: confirming this popup
      // leaves the rule's box as it was.
      tick_rule = {};
      break;
    }
    case DeleteRulePopup::Stems: {
      popup = new OptionPopup(parent, QStringLiteral("Options"), 500, 350);
      popup->content()->addWidget(heading(QStringLiteral("삭제할 발문 편집"), popup));
      auto* grid = new QGridLayout;
      auto* prefixes = list_box(s.unwanted_prefixes, popup);
      auto* phrases = list_box(s.unwanted_phrases, popup);
      prefixes->setObjectName(QStringLiteral("unwanted_prefixes"));
      phrases->setObjectName(QStringLiteral("unwanted_phrases"));
      grid->addWidget(prefixes, 0, 0);
      grid->addWidget(phrases, 0, 1);
      grid->addWidget(make_label(QStringLiteral("위 어구로 시작하는 단락 삭제"), popup, 13), 1, 0);
      grid->addWidget(make_label(QStringLiteral("위 어구를 포함하는 단락 삭제"), popup, 13), 1, 1);
      popup->content()->addLayout(grid);
      auto* defaults = make_button(QStringLiteral("기본값"), popup, 70, 25, 13);
      popup->bar()->insertWidget(1, defaults);
      // Restoring the defaults changes the settings immediately and then refills both boxes from
      // them. The boxes must follow, because confirming reads the lists back from what they show.
      QObject::connect(defaults, &QPushButton::clicked, popup, [&s, prefixes, phrases] {
        s.unwanted_prefixes = default_unwanted_prefixes();
        s.unwanted_phrases = default_unwanted_phrases();
        prefixes->setPlainText(s.unwanted_prefixes.join(QLatin1Char('\n')));
        phrases->setPlainText(s.unwanted_phrases.join(QLatin1Char('\n')));
      });
      popup->on_ok = [&s, prefixes, phrases] {
        s.unwanted_prefixes = typed_lines(prefixes);
        s.unwanted_phrases = typed_lines(phrases);
      };
      break;
    }
  }
  // Placed after the switch because the stems case sets its own on_ok, which has to run before the
  // box is ticked. The earlier callback is copied into the new one; calling popup->on_ok from
  // inside would call itself.
  if (tick_rule) {
    auto previous = popup->on_ok;
    popup->on_ok = [previous, tick_rule] {
      if (previous) previous();
      tick_rule();
    };
  }
  // show() does not block. The popup deletes itself on close, so a caller must not keep the
  // returned pointer beyond that.
  popup->show();
  popup->activateWindow();
  return popup;
}

// One popup for two modes; answer_filling alters the height, the explanation and whether the usage
// label appears. Confirming stores the raw text first and then selects the mode, while Escape does
// neither.
OptionPopup* open_title_popup(QWidget* parent, bool answer_filling, const QString& triggers,
                              std::function<void(const QString&)> store, std::function<void()> choose) {
  auto* popup = new OptionPopup(parent, QStringLiteral("Options"), 500, answer_filling ? 450 : 350);
  popup->content()->addWidget(heading(QStringLiteral("제목으로 인식할 문자열"), popup));
  auto* box = new QPlainTextEdit(popup);
  box->setObjectName(QStringLiteral("title_triggers"));
  box->setPlainText(triggers);
  box->setFont(ui_font(13));
  box->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { background: #FFFFF8; border: 1px solid gray; border-radius: 10px; color: black; }"));
  popup->content()->addWidget(box, 1);
  popup->content()->addWidget(make_label(
      answer_filling
          ? QStringLiteral("위 문자열로 시작할 때마다 하나의 문제로 인식합니다.\n(여러 항목은 엔터로 구분)")
          : QStringLiteral("위 문자열이 나올 때마다 하나의 문제로 인식합니다.\n(여러 항목인 경우 엔터로 구분)"),
      popup, 13));
  if (answer_filling) {
    auto* usage = make_label(answer_fill_usage_text(), popup, 12);
    usage->setObjectName(QStringLiteral("usage_label"));
    // Plain text keeps Qt from reading anything in the usage text as markup.
    usage->setTextFormat(Qt::PlainText);
    usage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    usage->setStyleSheet(QStringLiteral("color: black; background: %1;").arg(QLatin1String(palette::kTable)));
    popup->content()->addWidget(usage);
  }
  popup->on_ok = [box, store, choose] {
    store(box->toPlainText());
    choose();
  };
  box->setFocus();
  popup->show();
  popup->activateWindow();
  return popup;
}

}  // namespace kestrin::intake

#pragma once
// The option popups of the passage editor's delete rules and of the title triggers of modes 2
// and 3. They share one form: a light content area, a dark bar with "확인", modifier-Return as
// "확인", Escape closes. Each edits the editor's live settings.
#include <QDialog>
#include <functional>

#include "intake/delete_tool.hpp"

class QVBoxLayout;
class QHBoxLayout;
class QPushButton;

namespace kestrin::intake {

class OptionPopup : public QDialog {
  Q_OBJECT
 public:
  OptionPopup(QWidget* parent, const QString& title, int width, int height, bool resizable_height = false);
  QVBoxLayout* content() const { return content_; }
  QHBoxLayout* bar() const { return bar_; }
  QPushButton* ok_button() const { return ok_; }
  // Runs on "확인" (and modifier-Return) before the popup closes.
  std::function<void()> on_ok;
  // Runs whenever the popup closes, by "확인" or by Escape.
  std::function<void()> on_close;

 protected:
  void done(int result) override;

 private:
  QVBoxLayout* content_;
  QHBoxLayout* bar_;
  QPushButton* ok_;
};

enum class DeleteRulePopup { Hangul, English, Marks, Specific, WordCount, Stems };

// Opens the popup of one delete rule over `parent`, editing `settings`; `tick_rule` ticks the
// rule's box (called on "확인", except for the word-count popup).
OptionPopup* open_delete_rule_popup(QWidget* parent, DeleteRulePopup which, DeleteSettings& settings,
                                    std::function<void()> tick_rule);

// The title popup of "문장 합치기" (mode 2) or of "정답 채우기" (mode 3, with the usage label).
// "확인" stores the box's text through `store` and chooses the mode through `choose`.
OptionPopup* open_title_popup(QWidget* parent, bool answer_filling, const QString& triggers,
                              std::function<void(const QString&)> store, std::function<void()> choose);

}  // namespace kestrin::intake

#pragma once
// Every message box of the program goes through here, so tests can see what the user would.
#include <QString>
#include <functional>

class QWidget;

namespace kestrin {

enum class BoxKind { Info, Warning, Error, Question };

struct MessageBoxRequest {
  BoxKind kind;
  QString title;
  QString text;
  // A question's own button texts (yes first); empty: the standard yes and no.
  QString yes_label = {};
  QString no_label = {};
};

// Shows a box and, for questions, returns the answer (true = yes/OK).
using MessageBoxHandler = std::function<bool(QWidget* parent, const MessageBoxRequest&)>;

// Replaces the handler (tests); returns the previous one. nullptr restores the real boxes.
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);

void show_info(QWidget* parent, const QString& title, const QString& text);
void show_warning(QWidget* parent, const QString& title, const QString& text);
void show_error(QWidget* parent, const QString& title, const QString& text);
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);
// A yes/no question whose buttons say what they do ("닫기" / "취소"); the no button is the default
// and Escape's, so a stray key never takes the action.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, const QString& yes_label,
                const QString& no_label);

// A question with Yes, No and Cancel; closing the box (or Escape) counts as Cancel. Tests answer
// it through their own handler, as with the boxes above.
enum class Choice { Yes, No, Cancel };
using ChoiceHandler = std::function<Choice(QWidget* parent, const QString& title, const QString& text)>;
ChoiceHandler set_choice_handler(ChoiceHandler handler);
Choice ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text,
                         Choice default_button = Choice::Yes);

}  // namespace kestrin

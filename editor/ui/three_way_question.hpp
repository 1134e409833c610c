#pragma once
// The editor's Yes / No / Cancel questions ("Save Changes", "주의"). Closing the box counts as
// Cancel. Tests answer through the handler instead of a person, as with message_boxes.hpp.
#include <QString>
#include <functional>

class QWidget;

namespace kestrin::editor {

enum class Choice { Yes, No, Cancel };

using ChoiceHandler = std::function<Choice(QWidget* parent, const QString& title, const QString& text)>;

// Replaces the handler (tests); returns the previous one. nullptr restores the real box.
ChoiceHandler set_choice_handler(ChoiceHandler handler);

Choice ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text);

}  // namespace kestrin::editor

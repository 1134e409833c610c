#pragma once
// A question with Yes, No and Cancel; closing the box counts as Cancel. Like the boxes of
// message_boxes.hpp it can be answered by a test handler instead of a person.
#include <QString>
#include <functional>

#include "generation/selection/selection_model.hpp"

class QWidget;

namespace kestrin {

using YesNoCancelHandler = std::function<Answer(QWidget* parent, const QString& title, const QString& text)>;

// Replaces the handler (tests); returns the previous one. nullptr restores the real box.
YesNoCancelHandler set_yes_no_cancel_handler(YesNoCancelHandler handler);

Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text);

}  // namespace kestrin

#pragma once
// The option menus of the loaders (grade, year, month, type and the past-exam set sheets): the
// look module's menu, with its arrow drawn on the drop-down button, since a drop-down given a
// colour of its own no longer shows the platform's arrow.
class QComboBox;
class QWidget;

namespace kestrin::intake {

// make_menu at `point_size`; its arrow black on the button, grey while the menu cannot be used.
QComboBox* loader_menu(QWidget* parent, int point_size);

}  // namespace kestrin::intake

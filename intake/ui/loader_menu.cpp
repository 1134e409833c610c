/*
 * Builds a drop-down menu from the look module's one and gives it arrow images for its enabled and
 * disabled states.
 */
#include "intake/ui/loader_menu.hpp"

#include <QComboBox>

#include "shell/core/app_state.hpp"
#include "shell/ui/look.hpp"

namespace kestrin::intake {

QComboBox* loader_menu(QWidget* parent, int point_size) {
  QComboBox* box = make_menu(parent, point_size);
  const QString images = q(app_env().images_dir().string());
  // Appended, not assigned, so the rules set by make_menu stay in force.
  box->setStyleSheet(box->styleSheet() +
                     QStringLiteral(" QComboBox::down-arrow { image: url(%1/menu_arrow.png); width: 9px; height: 5px; }"
                                    " QComboBox::down-arrow:disabled { image: url(%1/menu_arrow_disabled.png); }")
                         .arg(images));
  return box;
}

}  // namespace kestrin::intake

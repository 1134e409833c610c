/*
 * Registers the question editor as the main frame's kEditCell opener, which holds a plain pointer
 * to that frame.
 */
#include "editor/ui/install.hpp"

#include "editor/ui/question_editor_window.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_editor(MainFrame& frame) {
  MainFrame* f = &frame;
  frame.openers[opener::kEditCell] = [f] { editor::QuestionEditorWindow::edit_cell_main(*f); };
}

}  // namespace kestrin

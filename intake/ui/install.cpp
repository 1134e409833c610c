#include "intake/ui/install.hpp"

#include "intake/ui/passage_editor.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_intake(MainFrame& frame) {
  frame.openers[opener::kPassageEditor] = [&frame] {
    auto* editor = new intake::PassageEditor(frame);
    editor->show();
    editor->activateWindow();
  };
}

}  // namespace kestrin

/*
 * Registers four openers on the main frame; each builds a new window when called, so installing
 * shows nothing.
 */
#include "intake/ui/install.hpp"

#include "intake/ui/load_windows.hpp"
#include "intake/ui/passage_editor.hpp"
#include "intake/ui/past_exam_loader.hpp"
#include "intake/ui/variant_set_loader.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_intake(MainFrame& frame) {
  // The openers hold the frame by reference, so it must still exist whenever one is called.
  frame.openers[opener::kPassageEditor] = [&frame] {
    auto* editor = new intake::PassageEditor(frame);
    editor->show();
    editor->activateWindow();
  };
  frame.openers[opener::kLoadQuestions] = [&frame] {
    auto* chooser = new intake::LoadTextOrQuestionPopup(frame);
    chooser->show();
    chooser->activateWindow();
  };
  frame.openers[intake::kVariantSetLoader] = [&frame] { (new intake::LoadQuestions_변형문제(frame))->show(); };
  frame.openers[intake::kPastQuestionLoader] = [&frame] { (new intake::DragDropDialogTK(frame))->show(); };
}

}  // namespace kestrin

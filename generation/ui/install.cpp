#include "generation/ui/install.hpp"

#include "generation/audio/passage_audio.hpp"
#include "generation/core/generation_options.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "generation/ui/mocktest/manual_launch.hpp"
#include "generation/ui/run_control.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_generation(MainFrame& frame) {
  if (RunController::of(frame)) return;
  const StartOptions start = load_start_options(app_env().app_data_dir);
  app_state().set_selected_ai(start.selected_ai);
  app_state().set_selected_voice(start.selected_voice);
  frame.set_run_service(new RunController(frame));
  // The speech key lives in memory only, and only while signed in.
  frame.logout_hooks.push_back([] { speech_key_store().clear(); });
  MakeQuestions::install(frame);
  // The manual mock-test launch:
  //  - "open_question_count_popup" (opener::kManualMockTest), no arguments: "수동출제" on the
  //    실전모의 tab. The count popup then opens the composer through "open_manual_mocktest"
  //    (opener::kManualMockTestComposer) with OpenerArgs{{"count", int}}.
  //  - "process_excel_실모_wrapper": the composer's start, with OpenerArgs{{"titles", QStringList},
  //    {"types", QStringList}} (passage ids and their type-level keys, row by row). It closes the
  //    make-questions window and starts a run that makes this mock test alone.
  ManualMockTestLaunch::install(frame);
}

}  // namespace kestrin

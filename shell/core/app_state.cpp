/*
 * Holds the process-wide state and environment as function-local statics, each built once, on the
 * first call.
 */
#include "shell/core/app_state.hpp"

namespace kestrin {

ProcessState& app_state() {
  static ProcessState state;
  return state;
}

void ProcessState::reset() {
  is_logged_in = false;
  processing_flag = false;
  abort_flag = false;
  작업중단flag = false;
  unsaved_changes_edit = false;
  file_saved = true;
  // Slots are reset directly because set() would lock mutex_ a second time and deadlock.
  std::lock_guard lock(mutex_);
  excel_file_.reset();
  sheet_name_.reset();
  user_token_.reset();
  selected_ai_.reset();
  selected_voice_.reset();
}

AppEnvironment& app_env() {
  static AppEnvironment env;
  return env;
}

}  // namespace kestrin

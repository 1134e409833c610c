#pragma once
// What the option windows need of the make-questions window, without depending on its window
// library: the passage ids of its "문제출제" box and the ticks the custom prompt and voice windows
// set on confirm. The make-questions side fills the hooks when it is installed; an unset hook
// reads as "window not open" (empty ids) and ticks nothing. UI thread only.
#include <functional>
#include <string>

namespace kestrin {

struct MakeQuestionsLink {
  // The "문제출제" box text, trimmed; "" while its placeholder shows or the window is not open.
  std::function<std::string()> question_passage_ids;
  // Ticks 커스텀_Normal / 음성파일_Normal of the make-questions selection.
  std::function<void(bool)> set_custom_checkbox_state;
  std::function<void(bool)> set_tts_checkbox_state;
};

MakeQuestionsLink& make_questions_link();

}  // namespace kestrin

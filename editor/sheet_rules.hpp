#pragma once
// What the question editor decides from the sheet it shows: which boxes are locked, which
// single-item buttons are on, whether "옵션" is on, and the help line under the boxes.
// Pure functions of names and texts (UTF-8); no widgets.
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::editor {

// Substrings of a sheet name that allow "해설 재시도" and the two further-choice buttons.
const std::vector<std::string>& 재해설keywords();
const std::vector<std::string>& 추가선지keywords();

// A row is a mock-test row when the 유형 entry (the sheet name) contains "실전모의고사".
bool is_mock_test_sheet(std::string_view sheet_name);

// States of the boxes and of the four single-item buttons for one row. A locked box stays
// reachable by Tab (read-only and grey), it is not disabled.
struct SheetStates {
  bool question_locked = false;     // 문제
  bool answer_locked = false;       // 정답
  bool explanation_locked = false;  // 해설
  bool memo_locked = false;         // 제작된 추가선지
  bool regenerate = false;          // "문제 재출제"
  bool reexplain = false;           // "해설 재시도"
  bool more_choices = false;        // "추가선지 제작" and "AI 추가선지 제작"
  bool operator==(const SheetStates&) const = default;
};

// The states for a row of `sheet_name` whose 문제 box holds `question`. The same rule holds at
// opening and at every row load (the 어휘1단계, 어휘2단계 and 어법1단계 sheets lock 정답, 해설
// and the memo box both times, and their buttons follow the button rule both times).
SheetStates sheet_states(std::string_view sheet_name, bool mock_test_row, std::string_view question);

// The type the option button judges: the sheet name, or on a mock-test row the menus' type,
// "_" and level. "옵션" is on when its part before the first "_" has an option window.
bool option_button_enabled(std::string_view type_or_key);

// The help line for a sheet: the text keyed by the exact name, the mock-test text for any name
// with "실전모의고사", else "".
std::string help_line(std::string_view sheet_name);
// Every exact name that has a help text (the queue sheet and the type-level keys).
std::vector<std::string> help_line_names();

}  // namespace kestrin::editor

/*
 * Answers from a sheet's name, and for one button from the row's 문제 text, what the editor locks,
 * which buttons it turns on and which help line it shows. Locks and buttons match parts of the
 * name, so a sheet with more text around its type still follows the rule for that type. Help lines
 * look for the exact name first and fall back to the mock-test text. The keyword lists and the
 * help table are built on first use and handed out as constants, so the answers depend on the
 * arguments alone.
 */
#include "editor/sheet_rules.hpp"

#include <algorithm>
#include <map>

#include "editor/row_edit.hpp"
#include "platform/text.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin::editor {
namespace {


// One match is enough, and an empty list matches nothing.
bool has_any(std::string_view text, const std::vector<std::string>& parts) {
  return std::any_of(parts.begin(), parts.end(), [&](const std::string& p) { return contains(text, p); });
}

// Recurring sentences of the help texts.
const std::string kHardMore = " 'Normal' 보다 문장이 길고 어휘 수준이 높습니다.";
// help_texts() joins these strings on its first call, so that call must come after this file's
// globals are built and not from another file's static initialiser. The entry for 빈칸추론_Normal
// spells out the same sentences itself, so a change of wording here has to be made there too.
const std::string kManualBrackets =
    "\n[수동 재출제 가능] 가장 왼쪽의 '지문' 창에서 원하는 부분을 [[    ]] 로 묶은 후 (대괄호 2개씩) \"문제 재출제\"를 "
    "클릭하면 해당 부분으로 문제를 재출제합니다.";
const std::string kVocabCaution =
    "\n[주의사항] '■'로 표시된 단어가 정답이며 정답은 반드시 왼쪽에 있어야 합니다. (추출본에서 좌/우 랜덤으로 섞입니다.)";
// Starts with a blank because it continues the line of the intro. It has to be joined before
// kVocabCaution, whose line break opens the next line.
const std::string kVocabHarder = " 'Normal' 보다 문제 수가 더 많고 단어 수준이 높습니다.";
// Has no heading of its own: the 어휘1단계 and 어법1단계 entries each put theirs in front of it.
const std::string kChoiceMacros = "F1: 단어 1개로 괄호 만들기 / F2: 단어 2개로 괄호 만들기 / F3: 기존 괄호 없애기";
const std::string kVocab1Intro = "[유형설명] 본문과 동일한 단어를 정답, 반의어를 오답으로 출제합니다.";
const std::string kVocab2Intro = "[유형설명] 본문 단어의 동의어를 정답, 반의어를 오답으로 출제합니다.";
// Shared by both levels of 어법2단계, after the sentence that tells them apart. The keys are plain
// text here, while the 문제 box passes F1 to F5 to apply_markup(), so a key whose effect changes
// there needs its description changed here.
const std::string kGrammar2Rest =
    " [주의사항] 반드시 문제를 검토하세요.\n[문제 출제 매크로] 정답선지: 특정 어구에 블록을 씌우거나 특정 단어에 커서를 "
    "위치시킨 후 F1을 눌러 괄호를 만들고, 괄호 속을 틀린 어구로 고친 후 F2를 누른다. / 오답선지: 어구 선택 후 F1을 눌러 "
    "괄호를 만들고, 그대로 F2를 누른다. \n[문제 수정 매크로] F3: 괄호 속에 커서를 놓고 F3을 누르면 괄호와 번호가 모두 "
    "없어짐 / F4: 괄호 속에 커서를 놓고 F4를 누르면 괄호 속이 '맞는' 표현으로 바뀜\n F5: 괄호 속의 틀린 선지를 다른 방식으로 "
    "틀리게 바꾼 후 괄호 안에 커서를 둔 채 F5를 누르면 해설지에 반영됨";
// Joined to 영영정의_Normal only. 동반의어_Normal carries the same wording inside its own entry, so the
// two have to be edited together.
const std::string kWordListManual =
    "\n[수동 재출제 가능] '지문' 창 가장 위에 \"[수동]\"(따옴표 제외)이라고 쓰고, 그 아래에 원하는 단어를 1줄에 1개씩 적은 후 "
    "\"문제 재출제\"를 클릭하면 해당 단어로 재출제합니다.\n\"apple, 사과\" 형식으로 한글 뜻을 같이 적어도 됩니다.";
// For both 동반의어문제 types, which take the 문제 text of a 동반의어 item as their passage. That is why the
// teacher's words have to go through that item first.
const std::string kTwoStepSynonym =
    "\n[수동 재출제 방법] 1. '동반의어' 유형에서 원하는 단어로 문제를 재출제합니다. 2. 재출제된 '동반의어' 문제의 '문제' 내용을 "
    "복사하여 이 유형의 '지문' 창에 붙여넣은 후 \"문제 재출제\"를 클릭합니다.";
const std::string kTwoStepDefinition =
    "\n[수동 재출제 방법] 1. '영영정의' 유형에서 원하는 단어로 문제를 재출제합니다. 2. 재출제된 '영영정의' 문제의 '문제' 내용을 "
    "복사하여 이 유형의 '지문' 창에 붙여넣은 후 \"문제 재출제\"를 클릭합니다.";
const std::string kNoConnective = " 지문에 연결어가 없으면 문제를 출제하지 않습니다.";

// The transparent std::less<> lets help_line() search with a string_view without building a
// string. Keys must equal the sheet name to the letter, and a level without an entry, such as
// 삽입_Hard, gets no help line. If a key were entered twice, the map would keep one of the two
// without a warning.
const std::map<std::string, std::string, std::less<>>& help_texts() {
  static const std::map<std::string, std::string, std::less<>> texts = {
      {"대기열", "[주의사항] 반드시 \"지문번호\"와 \"지문\"이 입력되어 있어야 합니다.)"},
      {"어휘1단계_Normal", kVocab1Intro + kVocabCaution + "\n[어휘1단계 매크로 사용법] " + kChoiceMacros},
      {"어휘1단계_Hard", kVocab1Intro + kVocabHarder + kVocabCaution + "\n[어휘1단계 매크로 사용법] " + kChoiceMacros},
      {"어휘2단계_Normal", kVocab2Intro + kVocabCaution},
      {"어휘2단계_Hard", kVocab2Intro + kVocabHarder + kVocabCaution},
      {"어휘3단계_Normal",
       "[유형설명] 수능과 동일한 5지선다 유형으로, 문맥상 낱말의 쓰임이 적절하지 않은 것 1개를 고르는 문제입니다."},
      {"어휘3단계_Hard", "[유형설명] 문맥상 낱말의 쓰임이 적절하지 않은 것을 모두 고르는 문제입니다."},
      {"밑줄의미_Normal", "[유형설명] 밑줄 친 부분에 대한 설명으로 적절하지 않은 것 1개를 고르는 문제입니다."},
      {"함축의미_Normal", "[유형설명] 수능과 동일한 5지선다 함축의미 유형입니다." + kManualBrackets},
      {"내용일치_Normal", "[유형설명] 지문 1개당 True/False 문제 5개를 출제합니다."},
      {"내용일치_Hard", "[유형설명] 지문 1개당 True/False 문제 5개를 출제합니다." + kHardMore},
      {"빈칸추론_Normal",
       "[유형설명] 단어 1~4개 길이의 어구로 출제되는 빈칸추론 문제입니다.\n[수동 재출제 가능] 가장 왼쪽의 '지문' 창에서 원하는 "
       "부분을 [[    ]] 로 묶은 후 (대괄호 2개씩) \"문제 재출제\"를 클릭하면 해당 부분으로 문제를 재출제합니다."},
      {"빈칸추론_Hard", "[유형설명] 단어 5개 이상 길이의 어구로 출제되는 빈칸추론 문제입니다." + kManualBrackets},
      {"추론_Normal", "[유형설명] 글을 읽고 추론할 수 있는 것 1개를 고르는 문제입니다."},
      {"추론_Hard", "[유형설명] 글을 읽고 추론할 수 있는 것 1개를 고르는 문제입니다." + kHardMore},
      {"추론불가_Normal", "[유형설명] 글을 읽고 추론할 수 없는 것 1개를 고르는 문제입니다."},
      {"추론불가_Hard", "[유형설명] 글을 읽고 추론할 수 없는 것 1개를 고르는 문제입니다." + kHardMore},
      {"순서_Normal",
       "[유형설명] 주어진 글과 (A), (B), (C)로 구성되며, 수능과 동일한 5지선다 객관식 순서 유형입니다. 문장 개수가 모자라면 "
       "문제를 출제하지 않습니다.\n[수동 재출제 가능] '지문'의 원하는 위치에 슬래시 2개(//)를 3번 넣은 후 \"문제 재출제\"를 "
       "클릭하면 해당 위치대로 지문을 분할하여 재출제합니다."},
      {"순서_Hard",
       "[유형설명] 주어진 글과 (A), (B), (C), (D)로 구성되며, 선지 없이 순서를 직접 쓰는 유형입니다. 문장 개수가 모자라면 "
       "문제를 출제하지 않습니다.\n[수동 재출제 가능] '지문'의 원하는 위치에 슬래시 2개(//)를 4번 넣은 후 \"문제 재출제\"를 "
       "클릭하면 해당 위치대로 지문을 분할하여 재출제합니다."},
      {"삽입_Normal",
       "[유형설명] 수능과 동일한 5지선다 문장삽입 유형입니다.\n[수동 재출제 가능] 가장 왼쪽의 '지문' 창에서 삽입할 문장을 "
       "[[    ]] 로 묶은 후 (대괄호 2개씩) \"문제 재출제\"를 클릭하면 해당 문장으로 문제를 재출제합니다."},
      {"주제_Normal", "[유형설명] 수능과 동일한 5지선다 주제 유형입니다."},
      {"제목_Normal", "[유형설명] 수능과 동일한 5지선다 제목 유형입니다."},
      {"요지_Normal", "[유형설명] 수능과 동일한 5지선다 요지 유형으로, 선지는 한글로 출제됩니다."},
      {"연결어_Normal", "[유형설명] 지문에 쓰인 연결어를 정답으로 하는 문제입니다." + kNoConnective},
      {"연결어_Hard",
       "[유형설명] 지문의 연결어와 같은 기능을 하는 다른 연결어를 정답으로 하는 문제입니다." + kNoConnective},
      {"요약_Normal",
       "[유형설명] 수능과 동일한 요약문 완성 유형입니다.\n[수동 재출제 가능] '지문' 아래에 요약문을 직접 적고, 빈칸으로 낼 단어 "
       "2개를 각각 [[    ]] 로 묶은 후 \"문제 재출제\"를 클릭하면 해당 요약문으로 재출제합니다."},
      {"어법1단계_Normal",
       "[주의사항] 반드시 모든 문제를 검토하세요. 정답은 반드시 왼쪽에 있어야 합니다. (추출본에서 좌/우 랜덤으로 섞입니다.)\n"
       "[어법1단계 매크로 사용법] " +
           kChoiceMacros},
      {"어법2단계_Normal",
       "[유형설명] 수능 어법 문제와 동일한 5지선다 유형으로, 어법상 적절하지 않은 것 1개를 고르는 문제입니다." +
           kGrammar2Rest},
      {"어법2단계_Hard", "[유형설명] 어법상 적절하지 않은 것을 모두 고르는 문제입니다." + kGrammar2Rest},
      {"빈칸암기_Normal",
       "[유형설명] 중요한 단어를 중심으로 지문 단어의 약 30%를 빈칸으로 만듭니다. 추출본에서는 각 빈칸의 첫 글자가 힌트로 "
       "제시됩니다."},
      {"빈칸암기_Hard",
       "[유형설명] 중요한 단어를 중심으로 지문 단어의 약 50%를 빈칸으로 만듭니다. 추출본에서는 각 빈칸의 첫 글자가 힌트로 "
       "제시됩니다."},
      {"어휘종합_Normal", "[유형설명] 지문의 중요한 단어와 표현에 대한 여러 문제를 지문 1개당 출제합니다."},
      {"내용종합_Normal", "[유형설명] 지문의 내용에 대한 여러 문제를 지문 1개당 출제합니다."},
      {"영작1_Normal",
       "[유형설명] 중요한 짧은 어구 1개를 배열하는 영작 문제입니다. 단어의 형태를 바꾸거나 단어를 추가하지 않습니다." +
           kManualBrackets},
      {"영작1_Hard",
       "[유형설명] 중요한 문장 1개를 배열하는 영작 문제입니다. 단어의 형태를 바꾸거나 단어를 추가하지 않습니다." +
           kManualBrackets},
      {"영작2_Normal",
       "[유형설명] 주어진 단어로 짧은 어구 1개를 영작하는 문제입니다. 단어의 형태를 바꾸거나 단어를 추가할 수 있습니다." +
           kManualBrackets},
      {"영작2_Hard",
       "[유형설명] 주어진 단어로 문장 1개를 영작하는 문제입니다. 단어의 형태를 바꾸거나 단어를 추가할 수 있습니다." +
           kManualBrackets},
      {"동반의어_Normal",
       "[유형설명] 본문에서 중요한 단어의 동의어와 반의어를 3개씩 제시합니다. 추출본에선 표 안에 담겨 편집됩니다.\n[수동 재출제 "
       "가능] '지문' 창 가장 위에 \"[수동]\"(따옴표 제외)이라고 쓰고, 그 아래에 원하는 단어를 1줄에 1개씩 적은 후 \"문제 "
       "재출제\"를 클릭하면 해당 단어로 재출제합니다.\n\"apple, 사과\" 형식으로 한글 뜻을 같이 적어도 됩니다."},
      {"동반의어문제1_Normal",
       "[유형설명] '동반의어'에서 만든 단어로, 동의어를 고르는 4지선다 문제입니다." + kTwoStepSynonym},
      {"동반의어문제2_Normal",
       "[유형설명] '동반의어'에서 만든 단어로, 동의어가 아닌 것을 고르는 4지선다 문제입니다." + kTwoStepSynonym},
      {"영영정의_Normal",
       "[유형설명] 중요한 단어의 한글 뜻과 영영정의를 제시합니다. 추출본에선 표 안에 담겨 편집됩니다." +
           kWordListManual},
      {"영영정의문제_Normal",
       "[유형설명] 영영정의가 설명하는 단어를 [보기]에서 찾아 쓰는 문제입니다." + kTwoStepDefinition},
      {"요약문_Normal", "[유형설명] 지문의 영어 주제, 한글 주제, 영어 요약문, 한글 요약문을 제시합니다."},
  };
  return texts;
}

// Describes the form that entry_key() reads back from the 지문번호 entry, so the marker and the level
// tags named here have to stay in step with it.
const char* kMockTestHelp =
    "[수동 재출제 가능] '지문번호'에서 ' // '의 뒷부분에 적혀있는 유형을 원하는 유형으로 수정하고 '문제 재출제'를 클릭하면 해당 "
    "유형으로 재출제합니다.\n단, 실전모의고사에서 지원하는 유형만 가능하며, \"_Normal\" 혹은 \"_Hard\" 태그까지 정확히 "
    "적혀있어야 합니다.";

}  // namespace

// Used as substrings, so a short keyword reaches longer names as well: "추론" alone already matches
// 빈칸추론_Hard. Check a new keyword against all sheet names before adding it.
const std::vector<std::string>& 재해설keywords() {
  static const std::vector<std::string> k = {"내용일치", "빈칸추론", "추론", "주제", "제목", "요지"};
  return k;
}

const std::vector<std::string>& 추가선지keywords() {
  static const std::vector<std::string> k = {"내용일치", "빈칸추론", "추론", "추론불가", "주제", "제목", "요지"};
  return k;
}

bool is_mock_test_sheet(std::string_view sheet_name) { return contains(sheet_name, "실전모의고사"); }

SheetStates sheet_states(std::string_view sheet, bool mock_test_row, std::string_view question) {
  SheetStates st;
  if (sheet == kQueueSheetName) {
    // Returning here leaves the three button flags at their default of false, even if
    // mock_test_row is set. The passage box has no lock flag, so it is not affected.
    st.question_locked = st.answer_locked = st.explanation_locked = st.memo_locked = true;
    return st;
  }
  // Only sets locks and does not return: these sheets still go through the button rules below.
  if (contains(sheet, "어휘1단계") || contains(sheet, "어휘2단계") || contains(sheet, "어법1단계"))
    st.answer_locked = st.explanation_locked = st.memo_locked = true;
  st.regenerate = true;
  const std::string q = stripped(question);
  // A new explanation needs a real question, so an empty 문제 box or one holding just "Error" turns
  // the button off; blanks around the word make no difference. On 주제_Normal with "Error" in the
  // box, reexplain is false while more_choices stays true, since that rule does not look at the
  // question.
  st.reexplain = (has_any(sheet, 재해설keywords()) || mock_test_row) && q != "Error" && !q.empty();
  st.more_choices = has_any(sheet, 추가선지keywords()) || mock_test_row;
  return st;
}

bool option_button_enabled(std::string_view type_or_key) {
  // "빈칸추론_Hard" is judged as "빈칸추론". Without a "_" find() gives npos and substr() keeps the whole
  // text.
  const std::string_view type = type_or_key.substr(0, type_or_key.find('_'));
  return list_contains(문제rows_with_options(), type);
}

std::string help_line(std::string_view sheet_name) {
  const auto& texts = help_texts();
  // The exact name is tried first, so a mock-test sheet would get a text of its own if one were
  // added under its full name.
  if (auto it = texts.find(sheet_name); it != texts.end()) return it->second;
  if (is_mock_test_sheet(sheet_name)) return kMockTestHelp;
  return {};
}

std::vector<std::string> help_line_names() {
  std::vector<std::string> names;
  // The names come out in the map's byte order, not in the order the table is written. Mock-test
  // sheets are not among them, as their text has no key.
  for (const auto& [name, text] : help_texts()) names.push_back(name);
  return names;
}

}  // namespace kestrin::editor

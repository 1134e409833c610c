/*
 * Builds the tick and count keys of the three tabs from the shared type lists, and splits such
 * keys back into type and level. The order of those lists becomes the order of the keys, which is
 * the order a run walks. The rest looks up a type's option window name and its hover text.
 */
#include "generation/selection/selection_keys.hpp"

#include "shell/core/question_types.hpp"

namespace kestrin {

// The Hard list only decides whether a second key is added; a type that stands in it but not among
// the rows gives no key.
std::vector<std::string> question_tick_keys() {
  std::vector<std::string> out;
  for (const auto& t : 문제rows()) {
    out.push_back(type_level_key(t, kNormal));
    if (list_contains(문제rows_with_hard_level(), t)) out.push_back(type_level_key(t, kHard));
  }
  return out;
}

std::vector<std::string> material_tick_keys() {
  std::vector<std::string> out;
  for (const auto& t : 자료rows()) {
    out.push_back(type_level_key(t, kNormal));
    if (list_contains(자료rows_with_hard_level(), t)) out.push_back(type_level_key(t, kHard));
  }
  return out;
}

// Types without a Hard level are left out here yet still get a count, so this list and the count
// list cannot be matched by index.
std::vector<std::string> mocktest_hard_keys() {
  std::vector<std::string> out;
  for (const auto& t : 실모rows())
    if (list_contains(실모rows_with_hard_level(), t)) out.push_back(type_level_key(t, kHard));
  return out;
}

std::vector<std::string> mocktest_count_types() { return 실모rows(); }

TickMap make_tick_map(const std::vector<std::string>& keys) {
  TickMap m;
  for (const auto& k : keys) m.set(k, false);
  return m;
}

// An empty string stands for no count typed; random_select_clear writes the same value to reset a
// row.
CountMap make_count_map(const std::vector<std::string>& keys) {
  CountMap m;
  for (const auto& k : keys) m.set(k, "");
  return m;
}

// The search runs from the right, so an underscore inside a type name stays in the type:
// "a_b_Hard" splits into "a_b" and "Hard". A key without an underscore is all type.
std::string key_type(std::string_view key) {
  const size_t us = key.rfind('_');
  return std::string(us == std::string_view::npos ? key : key.substr(0, us));
}

// Gives an empty string for a key without an underscore, so toggle_all finds it under neither
// Normal nor Hard.
std::string key_level(std::string_view key) {
  const size_t us = key.rfind('_');
  return us == std::string_view::npos ? std::string() : std::string(key.substr(us + 1));
}

std::string option_opener_name(std::string_view type) {
  if (!list_contains(문제rows_with_options(), type)) return {};
  std::string name(type);
  // The brackets are dropped from this one name; every other type with options keeps its name and
  // only gains the suffix.
  if (name == "내용일치(한)") name = "내용일치한";
  return name + "_option";
}

// Built on the first call and kept until the process ends, so a reference to it can be held. Where
// a type has both levels, one text describes both, parted by a line break.
const std::vector<std::pair<std::string, std::string>>& tooltip_descriptions() {
  static const std::vector<std::pair<std::string, std::string>> v{
      {"어휘1단계",
       "[Normal] 본문과 동일한 단어를 정답, 반의어를 오답으로 출제합니다.\n[Hard] Normal과 동일한 유형이나 단어 문제 수가 더 많고 "
       "단어 수준이 약간 더 높습니다."},
      {"어휘2단계",
       "[Normal] 본문과 동의어를 정답, 반의어를 오답으로 출제합니다.\n[Hard] Normal과 동일한 유형이나 단어 문제 수가 더 많고 "
       "단어 수준이 약간 더 높습니다."},
      {"어휘3단계",
       "[Normal] 밑줄형 5지선다 유형으로, 문맥상 적절하지 않은 단어 1개를 고르는 문제입니다.\n[Hard] 문맥상 적절하지 않은 "
       "단어를 '모두' 고르는 유형입니다."},
      {"내용일치(한)", "[Normal] 지문 당 5개의 한국어 True/False 문제가 출제됩니다."},
      {"내용일치",
       "[Normal] 지문 당 5개의 영어 True/False 문제가 출제됩니다.\n[Hard] 'Normal'보다 문장이 길고 어휘 수준이 높습니다."},
      {"밑줄의미", "[Normal] 지문의 밑줄 친 5개 어구에 대한 이해로 적절하지 않은 것 1개를 고르는 유형입니다."},
      {"함축의미", "[Normal] 수능의 함축의미(함의) 추론과 동일한 유형입니다."},
      {"빈칸추론",
       "[Normal] 단어 1~4개 길이의 어구로 출제되는 빈칸추론 문제입니다.\n[Hard] 단어 5개 이상 길이의 긴 어구로 출제되는 "
       "빈칸추론 문제입니다."},
      {"추론",
       "[Normal] 추론 가능한 것 1개를 고르는 유형입니다.\n[Hard] 'Normal'보다 문장이 길고 어휘 수준이 높습니다."},
      {"추론불가",
       "[Normal] 추론할 수 '없는' 것 1개를 고르는 유형입니다.\n[Hard] 'Normal'보다 문장이 길고 어휘 수준이 높습니다."},
      {"순서",
       "[Normal] 수능과 동일한 5지선다 순서 유형입니다. 문장 수가 모자라면 출제되지 않습니다.\n[Hard] 주어진 글 외에 (A), (B), "
       "(C), (D)로 구성되며, 주관식으로 순서를 쓰는 유형입니다."},
      {"삽입", "[Normal] 수능과 동일한 5지선다 문장삽입 유형입니다."},
      {"주제", "[Normal] 수능과 동일한 5지선다 주제 유형입니다."},
      {"제목", "[Normal] 수능과 동일한 5지선다 제목 유형입니다."},
      {"요지", "[Normal] 수능과 동일한 5지선다 요지 유형입니다. 수능과 마찬가지로 선지는 한국어로 출제됩니다."},
      {"연결어",
       "[Normal] 본문의 모든 연결어에 대해, 본문과 동일한 연결어를 정답으로하는 4지선다 문제입니다. 연결어가 없으면 출제되지 "
       "않습니다.\n[Hard] 본문의 연결어와 동일한 기능을 가진 동의어 연결어를 정답으로 바꿔 출제하는 4지선다 문제입니다."},
      {"요약", "[Normal] 수능과 동일한 유형의 5지선다 요약문 완성 문제입니다."},
      {"어법1단계", "[Normal] 괄호 안에서 어법에 맞는 형태를 고르는 문제입니다. 문제는 여러 개 출제됩니다."},
      {"어법2단계",
       "[Normal] 수능과 동일한 어법 유형(밑줄 5개 중 적절하지 않은 것 1개)입니다.\n[Hard] 밑줄을 약 10개 제시하고 어법상 틀린 "
       "것을 모두 고르는 유형입니다."},
      {"빈칸암기",
       "[Normal] 중요 단어를 위주로 전체의 약 30%를 빈칸으로 만듭니다. 첫 글자를 힌트로 제시합니다.\n[Hard] 중요 단어를 위주로 "
       "전체의 약 50%를 빈칸으로 만듭니다. 첫 글자를 힌트로 제시합니다."},
      {"어휘종합",
       "[Normal] 본문의 중요 어휘나 표현들에 대해 여러 개의 문제를 종합적으로 출제합니다. 4지선다이며. 선지는 모두 "
       "영어입니다."},
      {"내용종합",
       "[Normal] 본문의 내용을 바탕으로 여러 개의 문제를 종합적으로 출제합니다. 4지선다이며, 선지는 모두 영어입니다."},
      {"영작1",
       "[Normal] 본문의 중요한 짧은 어구에 대한 단어 배열식 영작입니다. (어형변화, 단어추가 불가) \n[Hard] 'Normal'과 동일한 "
       "유형이나 더 긴 어구 혹은 문장으로 출제합니다."},
      {"영작2",
       "[Normal] 주어진 단어를 활용하여 본문의 중요한 짧은 어구에 대해 영작하는 유형입니다. (어형변화, 단어추가 "
       "가능)\n[Hard] 'Normal'과 동일한 유형이나 더 긴 어구 혹은 문장으로 출제합니다."},
      {"동반의어", "본문에서 중요한 단어의 한글 뜻을 제시하고, 동의어와 반의어를 3개씩 제시합니다."},
      {"동반의어문제1",
       "'동반의어' 유형에 제작되어 있는 단어를 바탕으로, 동의어를 고르는 4지선다 유형입니다.\n'동반의어'가 이미 제작되어 "
       "있지 않는 경우 '동반의어'도 자동으로 같이 제작합니다."},
      {"동반의어문제2",
       "'동반의어' 유형에 제작되어 있는 단어를 바탕으로, 동의어가 아닌 것을 고르는 4지선다 유형입니다.\n'동반의어'가 이미 "
       "제작되어 있지 않는 경우 '동반의어'도 자동으로 같이 제작합니다."},
      {"영영정의", "본문에서 중요한 단어의 한글 뜻과 영영정의를 제시합니다."},
      {"영영정의문제",
       "'영영정의' 유형에 제작되어 있는 단어를 바탕으로, [보기]에 제시된 단어 중 영영정의를 보고 해당 단어를 찾아 쓰는 "
       "유형입니다.\n'영영정의'가 이미 제작되어 있지 않는 경우 '영영정의'도 자동으로 같이 제작합니다."},
      {"요약문", "주어진 지문에 대해 영어 주제, 한글 주제, 영어 요약문, 한글 요약문을 제시합니다."},
      {"커스텀", "커스텀 프롬프트에 입력된 대로 주어진 지문을 처리합니다."},
      {"음성파일",
       "주어진 지문으로 mp3 음성 파일을 제작합니다. 우측의 '옵션'을 클릭하여 원하는 음성을 선택할 수 있습니다."},
  };
  return v;
}

// Walks the list from the front and needs an exact match: "추론" does not pick up "추론불가", and a key
// with its level still attached finds nothing.
std::string tooltip_description(std::string_view type) {
  for (const auto& [t, text] : tooltip_descriptions())
    if (t == type) return text;
  return "No description available.";
}

}  // namespace kestrin

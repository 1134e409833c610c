/*
 * Serves ordered lists of type names. Each list is a function-local static, built on its first
 * call and handed out by const reference, so callers share one copy for the life of the program.
 * Two lists are derived: DEFAULT_ROWS_ORDER joins 문제rows and 자료rows, and 시트_DEFAULT_ORDER puts the
 * queue sheet's name in front of that order, so a name added to either base list reaches both. The
 * other lists are spelled out and have to be edited by hand.
 */
#include "shell/core/question_types.hpp"

namespace kestrin {

const TypeList& 문제rows() {
  static const TypeList v{"어휘1단계", "어휘2단계", "어휘3단계", "내용일치(한)", "내용일치",  "밑줄의미", "함축의미",
                          "빈칸추론",  "추론",      "추론불가",  "순서",         "삽입",      "주제",     "제목",
                          "요지",      "연결어",    "요약",      "어법1단계",    "어법2단계", "빈칸암기", "어휘종합",
                          "내용종합",  "영작1",     "영작2",     "동형문제"};
  return v;
}

const TypeList& 문제rows_with_hard_level() {
  static const TypeList v{"어휘1단계", "어휘2단계", "어휘3단계", "내용일치",  "내용일치(한)", "빈칸추론", "추론",
                          "추론불가",  "순서",      "연결어",    "어법2단계", "빈칸암기",     "영작1",    "영작2"};
  return v;
}

const TypeList& 자료rows() {
  static const TypeList v{"동반의어",     "동반의어문제1", "동반의어문제2", "영영정의",
                          "영영정의문제", "요약문",        "커스텀",        "음성파일"};
  return v;
}

const TypeList& 자료rows_with_hard_level() {
  // Empty, so list_contains finds no name in it.
  static const TypeList v{};
  return v;
}

const TypeList& 실모rows() {
  static const TypeList v{"어휘3단계", "밑줄의미", "함축의미",  "내용일치(한)", "내용일치", "빈칸추론",
                          "추론",      "추론불가", "순서",      "삽입",         "주제",     "제목",
                          "요지",      "요약",     "어법2단계", "영작1",        "영작2",    "동형문제"};
  return v;
}

const TypeList& 실모rows_with_hard_level() {
  static const TypeList v{"내용일치", "내용일치(한)", "빈칸추론", "추론", "추론불가", "영작1", "영작2"};
  return v;
}

const TypeList& 문제rows_with_options() {
  static const TypeList v{"어휘3단계", "내용일치", "내용일치(한)", "함축의미", "빈칸추론", "추론",  "추론불가",
                          "순서",      "삽입",     "요지",         "요약",     "영작1",    "영작2", "동형문제"};
  return v;
}

const TypeList& DEFAULT_ROWS_ORDER() {
  static const TypeList v = [] {
    // Works on a copy, so 문제rows itself stays as it is: its 25 names, then 7 of the 8 in 자료rows,
    // then two more make 34.
    TypeList out = 문제rows();
    for (const auto& t : 자료rows())
      if (t != "음성파일") out.push_back(t);
    out.push_back("실전모의고사");
    out.push_back("기출문제세트");
    return out;
  }();
  return v;
}

const TypeList& 시트_DEFAULT_ORDER() {
  static const TypeList v = [] {
    TypeList out{kQueueSheetName};
    for (const auto& t : DEFAULT_ROWS_ORDER()) out.push_back(t);
    return out;
  }();
  return v;
}

}  // namespace kestrin

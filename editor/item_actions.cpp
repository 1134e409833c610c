/*
 * Carries out one action on one item: write its question again, explain it again, or make more
 * choices for it. run_item_action picks the path, and each path logs its start, gets a text from
 * an ActionBackend callback or, for the word-list types, builds the quiz locally, then cleans that
 * text and puts it in an ActionOutcome. The sheet type, matched by substring, decides how an
 * answer is cut into cells. A path that fails returns early, before it sets result or any text
 * field, so result must be read first.
 */
#include "editor/item_actions.hpp"

#include <QString>
#include <QStringList>

#include "generation/core/generation_options.hpp"
#include "generation/core/quizzes.hpp"
#include "platform/logger.hpp"
#include "platform/text.hpp"

namespace kestrin::editor {
namespace {

// Without the program's tagger every word counts as an ordinary noun (the 영작1 scramble then
// keeps no proper noun at the start).
struct PlainTagger final : PosTagger {
  // Splits on the plain space only and skips empty pieces, so punctuation stays attached to its
  // word: "He ran." gives "He" and "ran.", both tagged NN.
  std::vector<TaggedToken> tag(std::string_view sentence) const override {
    std::vector<TaggedToken> out;
    for (const QString& w : QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size()))
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts))
      out.emplace_back(w.toStdString(), "NN");
    return out;
  }
};

const char* kErrorLineTail =
    "해당 유형/해당 지문번호의 '문제' 부분에 Error라고 써 있는 부분을 문제를 더블클릭 후 '문제 재출제'를 클릭하여 다시 "
    "출제하세요.";

// The request loop of 문제 재출제 and 추가선지 제작: at most three calls, the next one only
// while the answer is exactly "Error".
template <typename Call>
std::optional<std::string> ask_until_not_error(const std::string& passage_num, Call call) {
  // A report without text ends the loop at once; only the bare marker earns another call. A longer
  // text that merely starts with the marker, such as a policy refusal, is returned as it is, so
  // callers test for that themselves.
  for (int attempt = 1; attempt <= kGenerationAttempts; ++attempt) {
    const FetchReport report = call();
    if (!report.text) return std::nullopt;
    if (*report.text != kErrorMarker) return report.text;
  }
  app_logger().info(passage_num + ": GPT가 문제를 제대로 출제하지 못하여 에러가 발생했습니다. " + kErrorLineTail);
  // Running out of attempts gives the marker as text, not nullopt, so callers can tell it from a
  // call that brought no text and carry on with it as an answer.
  return std::string(kErrorMarker);
}

ActionOutcome regenerate(const ActionInput& in, const ActionBackend& backend) {
  ActionOutcome out;
  app_logger().info("●" + in.sheet_type + " - " + in.title + " 출제중");
  std::mt19937& rng = thread_random();
  std::optional<SplitResult> split;
  if (contains(in.sheet_type, "동반의어문제1") || contains(in.sheet_type, "동반의어문제2") ||
      contains(in.sheet_type, "영영정의문제")) {
    // Built here from the word list in the passage box: no request.
    std::optional<std::string> quiz;
    if (contains(in.sheet_type, "동반의어문제1"))
      quiz = 동반의어문제출제(in.passage, SynonymQuizKind::ChooseSynonym, rng);
    else if (contains(in.sheet_type, "동반의어문제2"))
      quiz = 동반의어문제출제(in.passage, SynonymQuizKind::ChooseNonSynonym, rng);
    else
      quiz = 영영정의문제출제(in.passage, rng);
    if (!quiz) {
      app_logger().info("Failed to process " + in.title);
      return out;
    }
    // The two local quiz kinds have different layouts, so each goes through its own splitter and
    // bypasses split_regenerated.
    split = contains(in.sheet_type, "영영정의문제") ? result가공_영영정의문제(*quiz) : result가공_동반의어문제(*quiz);
  } else {
    GenerationRequest request;
    request.sheet_type = in.sheet_type;
    request.title = in.title;
    request.passage = in.passage;
    request.custom_prompt = in.custom_prompt;
    request.ai = in.ai;
    if (in.sheet_type == "동형문제_Normal") {
      if (!in.sample) {
        app_logger().error("Error: 동형문제 샘플이 없습니다. - 관리자에게 에러 내용과 엑셀파일을 보내주세요)");
        return out;
      }
      // Must come before the request is sent. The combined text also goes to split_regenerated
      // below, so the splitter sees the same passage as the backend.
      request.passage = parallel_passage(*in.sample, in.passage);
    }
    const std::optional<std::string> text = ask_until_not_error(in.title, [&] { return backend.generate(request); });
    // Both cases fail the action, but only a refusal has a text to log here.
    if (!text || is_policy_refusal(*text)) {
      if (text) app_logger().info("Failed to process " + in.title + ": " + *text);
      return out;
    }
    split = split_regenerated(collapse_line_break_pairs(*text), in.sheet_type, in.mock_row, request.passage, in.title);
    if (!split) {
      app_logger().info("Failed to process " + in.title);
      return out;
    }
  }
  out.result = true;
  out.question = split->question;
  // For a one-cell result only the question is set; answer and explanation stay unset in the
  // outcome.
  if (split->three_cells) {
    out.answer = split->answer;
    out.explanation = split->explanation;
  }
  if (in.sheet_type == "요약_Normal") out.passage = summary_passage_without_marks(in.passage);
  return out;
}

ItemRequest item_request(const ActionInput& in) {
  ItemRequest r;
  r.sheet_type = in.sheet_type;
  r.title = in.title;
  r.passage = in.passage;
  r.question = in.question;
  r.answer = in.answer;
  r.explanation = in.explanation;
  return r;
}

ActionOutcome reexplain(const ActionInput& in, const ActionBackend& backend) {
  ActionOutcome out;
  app_logger().info("●" + in.sheet_type + " - " + in.title + " 해설 재시도 중...");
  const FetchReport report = backend.reexplain(item_request(in));
  std::optional<std::string> text;
  if (report.text && !is_policy_refusal(*report.text))
    text = reexplained(collapse_line_break_runs(*report.text), in.sheet_type);
  // Three cases meet here: no text came back, the text was a refusal, or reexplained has no rule
  // for this sheet type.
  if (!text) {
    app_logger().info("Failed to process " + in.title);
    app_logger().info("해설 재시도에 실패했습니다. '문제 재출제'를 시도해보세요.");
    return out;
  }
  out.result = true;
  // Read before the next line moves the string out of text; swapping the two would search a
  // moved-from string.
  out.explanation_red = contains(*text, "★정답오류★");
  out.explanation = std::move(text);
  return out;
}

ActionOutcome more_choices(const ActionInput& in, const ActionBackend& backend) {
  ActionOutcome out;
  app_logger().info("●" + in.sheet_type + " - " + in.title + " 추가선지 제작중");
  const ItemRequest request = item_request(in);
  const std::optional<std::string> text = ask_until_not_error(in.title, [&] { return backend.more_choices(request); });
  if (!text || is_policy_refusal(*text)) {
    app_logger().info("Failed to process " + in.title);
    return out;
  }
  out.result = true;
  out.memo = collapse_line_break_pairs(*text);
  return out;
}

}  // namespace

// Each callback captures its own copy of the shared pointer and the context, so the client stays
// alive as long as the backend does and the caller's variables may go away.
ActionBackend ActionBackend::from(std::shared_ptr<const BackendClient> client, RequestContext context) {
  ActionBackend b;
  b.generate = [client, context](const GenerationRequest& r) { return client->fetch_result(context, r); };
  b.reexplain = [client, context](const ItemRequest& r) { return client->fetch_result_재해설(context, r); };
  b.more_choices = [client, context](const ItemRequest& r) { return client->fetch_result_추가선지(context, r); };
  return b;
}

ActionOutcome run_item_action(const ActionInput& in, const ActionBackend& backend) {
  if (in.passage.empty()) return {};  // nothing to send: the boxes go back as they were
  switch (in.action) {
    case ItemAction::Regenerate:
      return regenerate(in, backend);
    case ItemAction::Reexplain:
      return reexplain(in, backend);
    case ItemAction::MoreChoices:
      return more_choices(in, backend);
  }
  return {};
}

// Halves line breaks pair by pair and never looks again at what it wrote: two breaks become one,
// three become two, four become two. Single breaks stay.
std::string collapse_line_break_pairs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Unlike the pairwise version, shrinks a run of any length to one break: a break is skipped when
// the character before it in the input was also one.
std::string collapse_line_break_runs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && !out.empty() && out.back() == '\n' && i > 0 && text[i - 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// rfind with position 0 tests only the start of the text. Both the prefix and the word are
// required, so the bare marker is not a refusal.
bool is_policy_refusal(std::string_view text) { return text.rfind("Error - ", 0) == 0 && contains(text, "정책위반"); }

std::string parallel_passage(std::string_view sample, std::string_view passage) {
  static constexpr std::string_view kMarker = "\n\n#Your Passage\n";
  // The last marker counts, so a passage that already carries a sample is cut to its own part:
  // "S\n\n#Your Passage\nP" gives "P". Without a marker the whole passage is used.
  const size_t at = passage.rfind(kMarker);
  const std::string_view own = at == std::string_view::npos ? passage : passage.substr(at + kMarker.size());
  return passage_with_sample(sample, own);
}

// The first matching name wins, so order matters: 빈칸추론 must be tested before 추론, which it
// contains, or it would get the question-only splitter. A type that matches nothing gives nullopt,
// which regenerate treats as failure.
std::optional<SplitResult> split_regenerated(std::string_view text, std::string_view t, bool mock_row,
                                             std::string_view passage, std::string_view passage_id) {
  static const PlainTagger plain;
  const std::string whole(text);
  if (contains(t, "어휘1단계") || contains(t, "어휘2단계")) return SplitResult::one_cell(whole);
  if (contains(t, "어법1단계")) return SplitResult::one_cell(result가공_어법1단계(text));
  if (contains(t, "어법2단계")) return result가공_어법2단계(text, t);
  if (contains(t, "어휘3단계")) return result가공_어휘3단계(text);
  if (contains(t, "내용일치")) return mock_row ? result가공_내용일치_실모(text) : result가공_내용일치(text);
  if (contains(t, "밑줄의미")) return result가공_옵션anal말고exp(text);
  if (contains(t, "함축의미")) return result가공_3단분리(text);
  if (contains(t, "빈칸추론")) return result가공_빈칸추론(text);
  if (contains(t, "추론")) return result가공_문제만(text);
  if (contains(t, "순서")) return result가공_순서(text, passage_id);
  if (contains(t, "삽입")) return result가공_삽입(text);
  if (contains(t, "주제") || contains(t, "제목")) return result가공_문제만(text);
  if (contains(t, "요지")) return result가공_옵션anal말고exp(text);
  if (contains(t, "요약_Normal")) return result가공_문제만(text);
  if (contains(t, "연결어")) return result가공_연결어(text);
  if (contains(t, "빈칸암기")) return SplitResult::one_cell(whole);
  if (contains(t, "어휘종합")) return result가공_어휘종합(passage, text);
  if (contains(t, "내용종합")) return result가공_내용종합(passage, text);
  if (contains(t, "영작1")) return result가공_영작1(text, plain, thread_random());
  if (contains(t, "영작2")) return result가공_영작2(text);
  if (contains(t, "동형문제")) return result가공_동형문제(text);
  if (contains(t, "동반의어_Normal") || contains(t, "영영정의") || contains(t, "요약문")) return SplitResult::one_cell(whole);
  if (contains(t, "커스텀")) return result가공_커스텀(text);
  return std::nullopt;
}

// Types not named here give nullopt, and reexplain then reports failure even though an answer
// arrived.
std::optional<std::string> reexplained(std::string_view text, std::string_view t) {
  std::string out(text);
  if (contains(t, "내용일치")) return out;
  if (contains(t, "밑줄의미") || contains(t, "빈칸추론") || contains(t, "추론")) {
    static constexpr std::string_view kHead = "1. Option Analysis:\n";
    // The search resumes at the same position because the erase moves the following text there;
    // stepping on could miss a heading directly behind.
    for (size_t at = out.find(kHead); at != std::string::npos; at = out.find(kHead, at)) out.erase(at, kHead.size());
    return out;
  }
  if (contains(t, "주제") || contains(t, "제목") || contains(t, "요지")) return out;
  return std::nullopt;
}

// Drops each line containing "[[" entirely, not just the mark: "a\n[[b]] c\nd" becomes "a\nd".
// Empty lines are kept.
std::string summary_passage_without_marks(std::string_view passage) {
  QStringList keep;
  for (const QString& line :
       QString::fromUtf8(passage.data(), static_cast<qsizetype>(passage.size())).split(QLatin1Char('\n')))
    if (!line.contains(QStringLiteral("[["))) keep.push_back(line);
  return keep.join(QLatin1Char('\n')).toStdString();
}

}  // namespace kestrin::editor

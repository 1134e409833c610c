// The sample result texts of the stand-in backend go through the splitters as well-formed cells.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "generation/core/result_split.hpp"
#include "generation/core/result_split_text.hpp"
#include "generation/core/sample_results.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin {
namespace {

class SamplesTagger : public PosTagger {
 public:
  std::vector<TaggedToken> tag(std::string_view s) const override { return {{std::string(s.substr(0, 1)), "nn"}}; }
};

const std::string kPassageA =
    "Many students believe that memory works like a camera. In fact, memory rebuilds events each time we recall them. "
    "Researchers found that people often add details that never happened. This shows that recall is a creative "
    "process. Teachers can use this insight to design better reviews.";
const std::string kPassageB =
    "The ancient city grew rapidly along the river. Farmers traded grain for tools, and markets expanded. "
    "Over time, the growing population demanded clean water. Engineers built canals to protect the fields. "
    "Their work helped the city become rich and strong.";

std::vector<std::string> all_keys() {
  std::vector<std::string> keys;
  for (const auto& list : {문제rows(), 자료rows()})
    for (const auto& type : list) {
      if (type == "음성파일") continue;  // made by the speech service, never by the backend
      keys.push_back(type_level_key(type, "Normal"));
      if (list_contains(문제rows_with_hard_level(), type)) keys.push_back(type_level_key(type, "Hard"));
    }
  return keys;
}

bool only_circled(const std::string& s) {
  if (s.empty() || s.size() % 3) return false;
  for (std::size_t i = 0; i < s.size(); i += 3)
    if (circled_number_value(s.substr(i, 3)) == 0) return false;
  return true;
}

TEST(SplitSamples, EverySampleSplitsIntoWellFormedCells) {
  SamplesTagger tagger;
  for (const std::string& passage : {kPassageA, kPassageB}) {
    for (const std::string& key : all_keys()) {
      std::mt19937 rng(1);
      const std::string text = sample_result_text(key, "7-12", passage);
      const SplitResult r = process_result_based_on_sheet_type(text, key, passage, "7-12", tagger, rng);
      SCOPED_TRACE(key + "\n" + text);
      ASSERT_FALSE(r.failed);
      EXPECT_FALSE(r.question.empty());
      for (const char* marker : {kErrorMarker, kOrderNotMadeMarker, kNoConnectiveMarker}) EXPECT_NE(r.question, marker);
      const std::string type = key.substr(0, key.find('_'));
      const bool one_cell = type == "어휘1단계" || type == "어휘2단계" || type == "어법1단계" || type == "요약문" ||
                            type == "빈칸암기" || type == "동반의어" || type == "영영정의";
      EXPECT_EQ(r.three_cells, !one_cell);
      if (one_cell) continue;
      EXPECT_FALSE(r.answer.empty());
      EXPECT_FALSE(r.explanation.empty());
      if (type == "순서") {
        if (key.ends_with("Hard"))
          EXPECT_TRUE(std::regex_match(r.answer, std::regex(R"(\([A-D]\) - \([A-D]\) - \([A-D]\) - \([A-D]\))")))
              << r.answer;
        else
          EXPECT_TRUE(only_circled(r.answer) && r.answer.size() == 3) << r.answer;
      } else if (type == "내용일치" || type == "내용일치(한)") {
        EXPECT_TRUE(std::regex_match(r.answer, std::regex(R"(\(1\) [TF](\n\(\d\) [TF]){2,4})"))) << r.answer;
      } else if (type == "어법2단계") {
        EXPECT_TRUE(only_circled(std::regex_replace(r.answer, std::regex(" "), ""))) << r.answer;
        // One correction per wrong option: (number) wrong phrase > correct form.
        const std::regex line(key.ends_with("Hard") ? R"(\S+ [^ ].* > .+)" : R"([^ ].* > .+)");
        std::istringstream lines(r.explanation);
        for (std::string l; std::getline(lines, l);) EXPECT_TRUE(std::regex_match(l, line)) << l;
        EXPECT_EQ(std::count(r.explanation.begin(), r.explanation.end(), '\n'), key.ends_with("Hard") ? 1 : 0);
      } else if (type == "영작1" || type == "영작2") {
        EXPECT_EQ(r.answer, "해설참조");
        EXPECT_NE(r.question.find("[["), std::string::npos);
        if (type == "영작1") {
          EXPECT_NE(r.question.find("\n[보기] "), std::string::npos);
        }
      } else if (type == "어휘종합") {
        EXPECT_NE(r.question.find("(1)["), std::string::npos) << r.question;
        EXPECT_TRUE(std::regex_match(r.answer, std::regex(R"(\(1\) .\S*\n\(2\) \S+\n\(3\) \S+)"))) << r.answer;
      } else if (type == "연결어" || type == "커스텀" || type == "동반의어문제1" || type == "동반의어문제2" ||
                 type == "영영정의문제" || type == "내용종합" || type == "동형문제") {
        // free answer text
      } else {
        EXPECT_TRUE(only_circled(r.answer)) << r.answer;
      }
    }
  }
}

// The forms the backend really varies, so that the splitters' reading of them is put to the test.
TEST(SplitSamples, ShapesTheBackendVaries) {
  SamplesTagger tagger;
  std::set<std::string> verdict_forms, note_forms;
  for (int id = 1; id <= 12; ++id) {
    for (const std::string& passage : {kPassageA, kPassageB}) {
      const std::string pid = "3-" + std::to_string(id);
      std::mt19937 rng(1);
      SCOPED_TRACE(pid);
      // 내용일치: a statement is false exactly when it is negated; D must say so whatever the
      // verdict's wording.
      const std::string content = sample_result_text("내용일치_Normal", pid, passage);
      const SplitResult c = process_result_based_on_sheet_type(content, "내용일치_Normal", passage, pid, tagger, rng);
      std::istringstream qs(c.question), ds(c.answer);
      std::string q, d;
      while (std::getline(qs, q) && std::getline(ds, d)) {
        const bool negated = q.find("It is not true that") != std::string::npos;
        EXPECT_EQ(d.substr(d.size() - 1), negated ? "F" : "T") << q << "\n" << content;
      }
      for (const char* form : {"(1) The statement is", "**True.**", "**False.**", "Not True."})
        if (content.find(form) != std::string::npos) verdict_forms.insert(form);
      if (content.find(") The statement is") != std::string::npos) verdict_forms.insert("words first");

      // 빈칸추론: both note forms reach E as "Original expression: ...".
      const std::string blank = sample_result_text("빈칸추론_Hard", pid, passage);
      note_forms.insert(blank.find("<Original expression: ") != std::string::npos ? "inside" : "labelled");
      const SplitResult b = process_result_based_on_sheet_type(blank, "빈칸추론_Hard", passage, pid, tagger, rng);
      EXPECT_TRUE(b.explanation.starts_with("Original expression: ") && b.explanation.find('<') == std::string::npos)
          << b.explanation;

      // 순서: Normal is a five-choice item, Hard an order of (A) to (D).
      const std::string order = sample_result_text("순서_Normal", pid, passage);
      EXPECT_NE(order.find("⑤ "), std::string::npos);
      EXPECT_NE(sample_result_text("순서_Hard", pid, passage).find("\n(D) "), std::string::npos);
    }
  }
  EXPECT_TRUE(verdict_forms.count("words first")) << "a verdict after words";
  EXPECT_TRUE(verdict_forms.count("**True.**") || verdict_forms.count("**False.**"));
  EXPECT_TRUE(verdict_forms.count("Not True."));
  EXPECT_EQ(note_forms.size(), 2u);

  // 어휘종합: a long stretch found as written, one found only after narrowing, one word alone;
  // each marks its word in the passage.
  std::mt19937 rng(1);
  const std::string review = sample_result_text("어휘종합_Normal", "5", kPassageA);
  const std::string items = review.substr(0, review.find("Answers:"));
  EXPECT_NE(items.find("\"indeed "), std::string::npos) << items;
  const SplitResult v = process_result_based_on_sheet_type(review, "어휘종합_Normal", kPassageA, "5", tagger, rng);
  const std::string marked = v.question.substr(0, v.question.find('\n'));
  for (const char* mark : {"(1)[", "(2)[", "(3)["})
    EXPECT_NE(marked.find(mark), std::string::npos) << mark << "\n" << marked;
}

TEST(SplitSamples, DeterministicAndPassageDependent) {
  for (const std::string& key : all_keys()) {
    EXPECT_EQ(sample_result_text(key, "1", kPassageA), sample_result_text(key, "1", kPassageA)) << key;
    EXPECT_NE(sample_result_text(key, "1", kPassageA), sample_result_text(key, "1", kPassageB)) << key;
  }
}

TEST(SplitSamples, EdgeForms) {
  // Too few sentences for an order item; the parallel-question wrapper is looked through.
  SamplesTagger tagger;
  std::mt19937 rng(1);
  const std::string order = sample_result_text("순서_Normal", "1", "One sentence only.");
  EXPECT_EQ(process_result_based_on_sheet_type(order, "순서_Normal", "", "1", tagger, rng),
            SplitResult::marker(kOrderNotMadeMarker));
  const std::string wrapped =
      "[Passage]\nsample\n[Question]\nq\n[Answer]\na\n[Explanation]\ne\n\n#Your Passage\n" + kPassageB;
  EXPECT_NE(sample_result_text("동형문제_Normal", "1", wrapped).find("Engineers built canals"), std::string::npos);
  EXPECT_EQ(sample_result_text("동형문제_Normal", "1", wrapped).find("sample"), std::string::npos);
  // Empty and Korean-only passages still give cut-able texts.
  for (const std::string passage : {"", "한국어로만 된 지문입니다."}) {
    for (const std::string& key : all_keys()) {
      const SplitResult r =
          process_result_based_on_sheet_type(sample_result_text(key, "2", passage), key, passage, "2", tagger, rng);
      EXPECT_FALSE(r.failed) << key;
      EXPECT_FALSE(r.question.empty()) << key;
    }
  }
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

// White space runs made one blank, ends trimmed: the texts compare as a reader sees them.
std::string samples_squeezed(const std::string& s) {
  std::string out;
  for (char ch : s) {
    const bool space = std::isspace(static_cast<unsigned char>(ch));
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> samples_lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// "(B) - (C) - (A)" as its labels.
std::vector<std::string> split_on_labels(const std::string& order) {
  std::vector<std::string> out;
  for (std::size_t p = order.find('('); p != std::string::npos; p = order.find('(', p + 1))
    out.push_back(order.substr(p, 3));
  return out;
}

const std::string kPassageLong =
    "Many students believe that memory works like a simple camera that records every moment. In fact, the brain "
    "rebuilds each event from small pieces every time we recall it. Researchers have found that people often add "
    "details that never really happened at all. This shows that remembering is a creative process rather than a "
    "faithful copy. Because of this, strong feelings can increase our confidence without making us more accurate. "
    "Teachers can protect their students from false certainty by asking them to check their notes. Regular reviews "
    "spaced over several days help the brain keep the right details.";

// Reading an item the way its key says gives the passage back: the parts of an order item in the
// key's order, the sentence of an insertion item at the key's place, the key's choice in the blank,
// the grammar item's correction in place of its wrong form.
TEST(SplitSamples, TheKeyRestoresThePassage) {
  SamplesTagger tagger;
  for (const std::string& passage : {kPassageLong, kPassageA, kPassageB}) {
    for (int id = 1; id <= 6; ++id) {
      const std::string pid = "k-" + std::to_string(id);
      std::mt19937 rng(1);
      auto split = [&](const std::string& key, const std::string& sent) {
        return process_result_based_on_sheet_type(sample_result_text(key, pid, sent), key, sent, pid, tagger, rng);
      };
      SCOPED_TRACE(pid + " " + passage.substr(0, 20));
      // 순서: the given text, then the parts in the key's order.
      for (const char* key : {"순서_Normal", "순서_Hard"}) {
        const SplitResult r = split(key, passage);
        std::map<std::string, std::string> parts;
        std::string given, order = r.answer;
        for (const std::string& l : samples_lines(r.question)) {
          if (l.size() > 4 && l[0] == '(' && l[2] == ')' && l[3] == ' ')
            parts[l.substr(0, 3)] = l.substr(4);
          else if (given.empty())
            given = l;
          else if (circled_number_value(l.substr(0, 3)) == circled_number_value(r.answer) && l.size() > 4)
            order = l.substr(4);
        }
        std::string read = given;
        for (const std::string& label : split_on_labels(order)) read += " " + parts[label];
        EXPECT_EQ(samples_squeezed(read), samples_squeezed(passage)) << key << "\n" << r.question << "\n" << r.answer;
      }
      // 삽입: the sentence in its place, the other places dropped.
      {
        const SplitResult r = split("삽입_Normal", passage);
        const std::string q = r.question;
        const std::size_t open = q.find("❮ "), close = q.find(" ❯");
        ASSERT_TRUE(open == 0 && close != std::string::npos) << q;
        const std::string sentence = q.substr(open + 4, close - open - 4);
        std::string rest = q.substr(close + 4);
        for (int k = 1; k <= 5; ++k) {
          const std::string place = "( " + circled_number(k) + " )";
          const std::size_t at = rest.find(place);
          ASSERT_NE(at, std::string::npos) << place << "\n" << rest;
          rest.replace(at, place.size(), circled_number(k) == r.answer ? sentence : "");
        }
        EXPECT_EQ(samples_squeezed(rest), samples_squeezed(passage)) << q << "\n" << r.answer;
      }
      // 빈칸추론: the key's choice fills the blank.
      for (const char* key : {"빈칸추론_Normal", "빈칸추론_Hard"}) {
        const SplitResult r = split(key, passage);
        std::string text = r.question.substr(0, r.question.find("\nWhich of the"));
        std::string choice;
        for (const std::string& l : samples_lines(r.question))
          if (l.starts_with(r.answer + " ")) choice = l.substr(r.answer.size() + 1);
        const std::size_t blank = text.find("[__________]");
        ASSERT_NE(blank, std::string::npos) << text;
        text.replace(blank, std::string("[__________]").size(), choice);
        EXPECT_EQ(samples_squeezed(text), samples_squeezed(passage)) << key;
      }
      // 어법2단계: the correction in place of the wrong form, the marks dropped.
      {
        const SplitResult r = split("어법2단계_Normal", passage);
        const std::string wrong = r.explanation.substr(0, r.explanation.find(" > "));
        const std::string right = r.explanation.substr(r.explanation.find(" > ") + 3);
        std::string text = r.question.substr(0, r.question.find("\n밑줄 친 부분 중"));
        split_text::replace_all(text, r.answer + "[" + wrong + "]", right);
        text = std::regex_replace(text, std::regex("(①|②|③|④|⑤)\\[([^\\]]*)\\]"), "$2");
        EXPECT_EQ(samples_squeezed(text), samples_squeezed(passage)) << r.question << "\n" << r.explanation;
      }
    }
  }
  // Split marks fix the cuts of an order item: three (Normal) or four (Hard) of them.
  SamplesTagger t;
  std::mt19937 rng(1);
  const std::string marked = "First part here. // Second part. // Third part, longer. // Fourth.";
  const SplitResult r = process_result_based_on_sheet_type(sample_result_text("순서_Normal", "m", marked), "순서_Normal",
                                                           marked, "m", t, rng);
  const std::vector<std::string> lines = samples_lines(r.question);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "First part here.");
  std::set<std::string> parts{lines[1].substr(4), lines[2].substr(4), lines[3].substr(4)};
  EXPECT_EQ(parts, (std::set<std::string>{"Second part.", "Third part, longer.", "Fourth."}));
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

// An insertion item offers five different places: words stand between any two of them, in a
// passage of five sentences (four places between its other sentences) as in a long one. Each
// choice had left ③, ④ and ⑤ together after the last sentence of a short passage.
TEST(SplitSamples, AnInsertionItemsFivePlacesAreDistinctInAShortPassage) {
  SamplesTagger tagger;
  for (const std::string& passage : {kPassageA, kPassageB, kPassageLong}) {
    for (int id = 1; id <= 6; ++id) {
      const std::string pid = "p-" + std::to_string(id);
      std::mt19937 rng(1);
      const SplitResult r = process_result_based_on_sheet_type(sample_result_text("삽입_Normal", pid, passage),
                                                               "삽입_Normal", passage, pid, tagger, rng);
      SCOPED_TRACE(pid + " " + passage.substr(0, 20) + "\n" + r.question);
      const std::string text = r.question.substr(r.question.find(" ❯") + 4);
      std::size_t from = 0;
      for (int k = 1; k <= 5; ++k) {
        const std::string place = "( " + circled_number(k) + " )";
        const std::size_t at = text.find(place, from);
        ASSERT_NE(at, std::string::npos) << place;
        if (k > 1) {
          const std::string between = text.substr(from, at - from);
          EXPECT_NE(between.find_first_not_of(' '), std::string::npos) << "nothing between the places " << k - 1
                                                                       << " and " << k;
        }
        from = at + place.size();
      }
      // The key's place stands between two sentences, where the sentence was taken from.
      const std::string before = text.substr(0, text.find("( " + r.answer + " )"));
      EXPECT_TRUE(samples_squeezed(before).ends_with(".")) << r.answer;
    }
  }
}

}  // namespace
}  // namespace kestrin

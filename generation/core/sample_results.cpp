#include "generation/core/sample_results.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "generation/core/quizzes.hpp"
#include "generation/core/result_split.hpp"
#include "generation/core/result_split_text.hpp"

namespace kestrin {

using namespace split_text;

namespace {

// Picks come from a generator seeded by the request; `next() % n` keeps them the same on every
// standard library (the engine's output is fixed by the standard, distributions are not).
class Picker {
 public:
  explicit Picker(std::uint32_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return n == 0 ? 0 : engine_() % n; }
  template <typename T>
  void shuffle(std::vector<T>& v) {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[below(i)]);
  }
  std::mt19937& engine() { return engine_; }

 private:
  std::mt19937 engine_;
};

std::uint32_t fnv1a(std::string_view a, std::string_view b, std::string_view c) {
  std::uint32_t h = 2166136261u;
  for (std::string_view s : {a, b, c}) {
    for (unsigned char ch : s) {
      h ^= ch;
      h *= 16777619u;
    }
    h ^= 0xFF;
    h *= 16777619u;
  }
  return h;
}

const char* const kFillerWords[] = {"students", "learning", "science", "history", "community", "language",
                                    "research", "culture",  "natural", "teacher", "problem",   "memory",
                                    "balance",  "creative", "journey", "energy",  "economy",   "network"};

// Words too common to ask about.
bool common_word(const std::string& lower) {
  static const std::set<std::string> kCommon = {
      "that",  "this",   "with",   "than",    "their",  "them",   "they",    "from",  "more",  "have",  "were",
      "been",  "what",   "when",   "which",   "while",  "rather", "because", "every", "each",  "into",  "over",
      "also",  "such",   "some",   "only",    "very",   "most",   "much",    "many",  "like",  "just",  "even",
      "then",  "there",  "these",  "those",   "your",   "about",  "after",   "before", "without", "within",
      "often", "never",  "really", "still",   "once",   "will",   "would",   "could", "should", "does",  "other",
      "where", "whose",  "being",  "here",    "upon",   "onto",   "since",   "until", "through", "though"};
  return kCommon.count(lower) > 0;
}

// Distinct English words of the passage worth asking about (letters only, at least four, not
// capitalised, not too common), in order; fillers when the passage has too few.
std::vector<std::string> passage_words(std::string_view passage, std::size_t at_least) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  std::string current;
  auto flush = [&] {
    const std::string lower = ascii_lower(current);
    if (current.size() >= 4 && std::islower(static_cast<unsigned char>(current[0])) && !common_word(lower) &&
        seen.insert(lower).second)
      words.push_back(current);
    current.clear();
  };
  for (char ch : passage) {
    if (std::isalpha(static_cast<unsigned char>(ch)))
      current += ch;
    else
      flush();
  }
  flush();
  for (const char* filler : kFillerWords) {
    if (words.size() >= at_least) break;
    if (seen.insert(filler).second) words.push_back(filler);
  }
  return words;
}

// Sentences of the passage (cut after ". ", "! ", "? " and line breaks), fillers when too few.
std::vector<std::string> passage_sentences(std::string_view passage, std::size_t at_least) {
  std::vector<std::string> sentences;
  std::string current;
  for (std::size_t i = 0; i < passage.size(); ++i) {
    const char ch = passage[i];
    if (ch == '\n') {
      if (!trim(current).empty()) sentences.push_back(trim(current));
      current.clear();
      continue;
    }
    current += ch;
    if ((ch == '.' || ch == '!' || ch == '?') && (i + 1 == passage.size() || passage[i + 1] == ' ')) {
      if (!trim(current).empty()) sentences.push_back(trim(current));
      current.clear();
    }
  }
  if (!trim(current).empty()) sentences.push_back(trim(current));
  for (std::size_t k = 0; sentences.size() < at_least; ++k)
    sentences.push_back("It matters to everyone who studies " + std::string(kFillerWords[k % std::size(kFillerWords)]) + ".");
  return sentences;
}

std::string lower_first(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

struct VocabEntry {
  const char* word;
  const char* meaning;
  const char* synonyms;
  const char* antonyms;
  const char* definition;
};
const VocabEntry kVocabulary[] = {
    {"happy", "행복한", "glad, joyful, cheerful", "sad, unhappy, gloomy", "feeling or showing pleasure"},
    {"big", "큰", "large, huge, vast", "small, tiny, little", "of considerable size"},
    {"strong", "강한", "powerful, sturdy, tough", "weak, feeble, frail", "having great physical power"},
    {"fast", "빠른", "quick, rapid, swift", "slow, sluggish, leisurely", "moving at high speed"},
    {"begin", "시작하다", "start, commence, launch", "end, finish, conclude", "to start doing something"},
    {"increase", "증가하다", "grow, rise, expand", "decrease, drop, shrink", "to become greater in amount"},
    {"ancient", "고대의", "old, antique, archaic", "modern, new, recent", "belonging to the very distant past"},
    {"brave", "용감한", "bold, fearless, daring", "cowardly, timid, fearful", "ready to face danger"},
    {"clear", "분명한", "obvious, plain, evident", "vague, unclear, obscure", "easy to understand"},
    {"common", "흔한", "usual, ordinary, frequent", "rare, unusual, uncommon", "occurring often"},
    {"expand", "확장하다", "enlarge, extend, widen", "contract, reduce, narrow", "to become larger"},
    {"accept", "받아들이다", "receive, take, approve", "reject, refuse, decline", "to agree to take something"},
    {"simple", "간단한", "easy, plain, basic", "complex, complicated, difficult", "easily understood or done"},
    {"rich", "부유한", "wealthy, affluent, prosperous", "poor, needy, broke", "having a great deal of money"},
    {"protect", "보호하다", "guard, defend, shield", "attack, harm, expose", "to keep safe from harm"},
    {"improve", "향상시키다", "enhance, better, upgrade", "worsen, damage, impair", "to make better"},
};

// Four to six entries: those whose word the passage uses first, then others by the picker.
std::vector<const VocabEntry*> vocabulary_for(std::string_view passage, Picker& pick) {
  const std::string lower = ascii_lower(passage);
  std::vector<const VocabEntry*> used, rest;
  for (const auto& e : kVocabulary) (lower.find(e.word) != std::string::npos ? used : rest).push_back(&e);
  pick.shuffle(rest);
  const std::size_t want = 4 + pick.below(3);
  for (const VocabEntry* e : rest) {
    if (used.size() >= want) break;
    used.push_back(e);
  }
  pick.shuffle(used);
  return used;
}

std::string synonym_table(std::string_view passage, Picker& pick) {
  std::string t = "| English Word | Korean Translation | Synonyms | Antonyms |\n|---|---|---|---|";
  for (const VocabEntry* e : vocabulary_for(passage, pick))
    t += std::string("\n| ") + e->word + " | " + e->meaning + " | " + e->synonyms + " | " + e->antonyms + " |";
  return t;
}

std::string definition_table(std::string_view passage, Picker& pick) {
  std::string t = "| English Word | Korean Translation | Definition |\n|---|---|---|";
  for (const VocabEntry* e : vocabulary_for(passage, pick))
    t += std::string("\n| ") + e->word + " | " + e->meaning + " | " + e->definition + " |";
  return t;
}

std::string option_analysis(const std::vector<std::string>& words, std::size_t answer, std::size_t also = 0) {
  std::string out = "1. Option Analysis:\n";
  for (std::size_t k = 1; k <= 5; ++k)
    out += circled_number(static_cast<int>(k)) + (k == answer || k == also ? " 정답: 지문의 내용과 일치합니다.\n"
                                                                           : " 오답: 지문에서 근거를 찾을 수 없습니다.\n");
  std::string marks = circled_number(static_cast<int>(std::min(answer, also ? also : answer)));
  if (also) marks += circled_number(static_cast<int>(std::max(answer, also)));
  out += "2. Conclusion: 정답은 " + marks + "입니다. (" + words[answer % words.size()] + ")";
  return out;
}

// The quoted phrases of one 어휘종합 item: the word asked about (short) and the stretch of the
// passage it stands in (long), in the order the backend varies. Item 0 quotes the stretch as the
// passage writes it; item 1 adds a word the passage does not have there, so that a reader must
// narrow the stretch to the word and its neighbours; item 2 quotes the word alone.
std::string vocabulary_item_phrases(std::string_view passage, std::size_t item) {
  const std::vector<std::string> tokens = split_words(passage);
  auto bare = [](std::string w) {
    while (!w.empty() && !std::isalpha(static_cast<unsigned char>(w.back()))) w.pop_back();
    while (!w.empty() && !std::isalpha(static_cast<unsigned char>(w.front()))) w.erase(0, 1);
    return w;
  };
  // Word positions spread over the passage, each with a neighbour on both sides, of words the
  // passage uses once (so that no item marks another's word).
  std::map<std::string, int> uses;
  for (const std::string& t : tokens) ++uses[ascii_lower(bare(t))];
  std::vector<std::size_t> at;
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i)
    if (bare(tokens[i]).size() >= 4 && bare(tokens[i]) == tokens[i] && uses[ascii_lower(tokens[i])] == 1)
      at.push_back(i);
  if (at.size() < 3) return "\"" + std::string(kFillerWords[item % std::size(kFillerWords)]) + "\"";
  const std::size_t i = at[(item * at.size()) / 3];
  const std::string short_phrase = tokens[i];
  const std::string stretch = tokens[i - 1] + " " + tokens[i] + " " + tokens[i + 1];
  if (item == 0) return "\"" + stretch + "\" \"" + short_phrase + "\"";
  if (item == 1) return "\"" + short_phrase + "\" \"indeed " + stretch + "\"";
  return "\"" + short_phrase + "\"";
}

// A plausible wrong form of a word for grammar items.
std::string wrong_form(const std::string& w) {
  if (w.ends_with("ed")) return w.substr(0, w.size() - 2) + "ing";
  if (w.ends_with("s")) return w.substr(0, w.size() - 1);
  return w + "s";
}

std::string upper_first(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// A sentence with a connective put in front ("However, the ..."), the connective as `mark` gives it.
std::string with_connective(const std::string& sentence, const std::string& marked_connective) {
  const std::vector<std::string> first = split_words(sentence);
  // "I" and names in capitals keep their letter.
  const bool keep = !first.empty() && (first[0] == "I" || (first[0].size() > 1 && std::isupper(static_cast<unsigned char>(first[0][1]))));
  return marked_connective + ", " + (keep ? sentence : lower_first(sentence));
}

// Lines "① …" to "⑤ …" (or as many as given).
std::string numbered(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t k = 0; k < items.size(); ++k) out += circled_number(static_cast<int>(k + 1)) + " " + items[k] + "\n";
  return out;
}

// The first whole-word occurrence of `word` at or after `from`, npos when none.
std::size_t find_word(const std::string& text, const std::string& word, std::size_t from = 0) {
  if (word.empty()) return std::string::npos;
  for (std::size_t p = text.find(word, from); p != std::string::npos; p = text.find(word, p + 1)) {
    const bool start_ok = p == 0 || !std::isalpha(static_cast<unsigned char>(text[p - 1]));
    const std::size_t end = p + word.size();
    const bool end_ok = end >= text.size() || !std::isalpha(static_cast<unsigned char>(text[end]));
    if (start_ok && end_ok) return p;
  }
  return std::string::npos;
}

// One stretch of the passage to mark: where it stands and what it reads.
struct Mark {
  std::size_t pos = std::string::npos;  // npos: not in the passage, so written after it
  std::string text;
};

// The first occurrences of `words` in the passage, in the order they stand there (those the
// passage lacks come last, in the order given), so that numbered marks run ① ② ③ through the text.
std::vector<Mark> marks_in_order(const std::string& text, const std::vector<std::string>& words) {
  std::vector<Mark> marks;
  for (const std::string& w : words) marks.push_back({find_word(text, w), w});
  std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.pos < b.pos; });
  return marks;
}

// The passage with each mark replaced by `with(i, mark)`, i counting from 0 in passage order.
template <typename F>
std::string apply_marks(const std::string& text, const std::vector<Mark>& marks, F with) {
  std::string out;
  std::size_t at = 0;
  std::string after;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Mark& m = marks[i];
    if (m.pos == std::string::npos) {
      after += " " + with(i, m);
      continue;
    }
    out += text.substr(at, m.pos - at) + with(i, m);
    at = m.pos + m.text.size();
  }
  return out + text.substr(at) + after;
}

// A stretch of up to `words` words of the passage starting at the first whole-word occurrence of
// `first`, not running past the end of a clause; the first word alone when the passage lacks it.
Mark span_from(const std::string& text, const std::string& first, std::size_t words) {
  const std::size_t p = find_word(text, first);
  if (p == std::string::npos) return {std::string::npos, first};
  std::size_t end = p + first.size();
  for (std::size_t k = 1; k < words; ++k) {
    if (end + 1 >= text.size() || text[end] != ' ' || !std::isalpha(static_cast<unsigned char>(text[end + 1]))) break;
    std::size_t e = end + 1;
    while (e < text.size() && (std::isalpha(static_cast<unsigned char>(text[e])) || text[e] == '\'' || text[e] == '-'))
      ++e;
    end = e;
  }
  return {p, text.substr(p, end - p)};
}

const char* const kConnectives[] = {"However",   "Therefore",  "For example", "In addition", "As a result",
                                    "Instead",   "Moreover",   "In contrast", "Similarly",   "Nevertheless"};

const VocabEntry* vocabulary_entry(const std::string& word) {
  const std::string lower = ascii_lower(word);
  for (const auto& e : kVocabulary)
    if (lower == e.word) return &e;
  return nullptr;
}

std::string first_of_list(const char* list) {
  const std::string s(list);
  return s.substr(0, s.find(','));
}

// A word of the filler list that the passage does not use.
std::string absent_word(std::string_view passage, std::size_t k) {
  const std::string lower = ascii_lower(passage);
  for (std::size_t i = 0; i < std::size(kFillerWords); ++i) {
    const std::string w = kFillerWords[(k + i) % std::size(kFillerWords)];
    if (find_word(lower, w) == std::string::npos) return w;
  }
  return "zeppelin";
}

// The parts of an order item: the given text first, then `parts` stretches. Split marks ("//")
// in the passage fix the cuts when there are exactly as many as parts; otherwise the sentences are
// dealt out as evenly as they go. Empty when the passage is too short.
std::vector<std::string> order_parts(std::string_view passage, std::size_t parts) {
  std::vector<std::string> pieces = split_on(passage, "//");
  if (pieces.size() == parts + 1) {
    for (auto& p : pieces) p = trim(p);
    if (std::none_of(pieces.begin(), pieces.end(), [](const std::string& p) { return p.empty(); })) return pieces;
  }
  std::string plain(passage);
  replace_all(plain, "//", " ");
  const std::vector<std::string> own = passage_sentences(plain, 0);
  if (own.size() < parts + 1) return {};
  std::vector<std::string> out{own[0]};
  const std::size_t rest = own.size() - 1;
  std::size_t at = 1;
  for (std::size_t k = 0; k < parts; ++k) {
    const std::size_t take = rest / parts + (k < rest % parts ? 1 : 0);
    std::vector<std::string> chunk(own.begin() + static_cast<std::ptrdiff_t>(at),
                                   own.begin() + static_cast<std::ptrdiff_t>(at + take));
    out.push_back(join(chunk, " "));
    at += take;
  }
  return out;
}

}  // namespace

std::string sample_result_text(std::string_view key, std::string_view passage_id, std::string_view sent_passage) {
  // A parallel-question request carries the sample before the passage itself.
  std::string_view passage = sent_passage;
  if (const std::size_t p = passage.find("#Your Passage\n"); p != std::string_view::npos)
    passage = passage.substr(p + std::string_view("#Your Passage\n").size());
  passage = trim_view(passage);

  Picker pick(fnv1a(key, passage_id, passage));
  const std::vector<std::string> words = passage_words(passage, 12);
  const std::vector<std::string> sentences = passage_sentences(passage, 4);
  const std::string body = passage.empty() ? sentences[0] : std::string(passage);
  const std::string id(passage_id);
  const std::size_t answer = 1 + pick.below(5);
  const std::string answer_mark = circled_number(static_cast<int>(answer));
  const std::size_t base = pick.below(words.size());
  auto word = [&](std::size_t k) { return words[(base + k) % words.size()]; };
  // `count` words spread over the passage, for marks that run through the whole text.
  auto spread = [&](std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(words[(base + k * words.size() / count) % words.size()]);
    return out;
  };
  auto has = [&](std::string_view part) { return key.find(part) != std::string_view::npos; };
  const bool hard = has("_Hard");
  // Five choices with the right one at `answer`; `make(k)` gives the k-th (0..4) of them.
  auto five = [&](auto make) {
    std::vector<std::string> items;
    for (std::size_t k = 0; k < 5; ++k) items.push_back(make(k, k + 1 == answer));
    return numbered(items);
  };
  // Two different answers for the Hard items that ask for two, in their order.
  const std::size_t second = 1 + (answer + pick.below(4)) % 5;
  auto two_answers = [&] {
    return circled_number(static_cast<int>(std::min(answer, second))) +
           circled_number(static_cast<int>(std::max(answer, second)));
  };

  // The same order of tests as the splitting, so a key gets the form its splitter reads.
  if (has("어휘1단계") || has("어휘2단계")) {
    const bool numbered_brackets = has("어휘2단계");
    const std::size_t count = hard ? 5 : 3;
    const std::vector<Mark> marks = marks_in_order(body, spread(count));
    std::string original_words;
    std::string text = apply_marks(body, marks, [&](std::size_t i, const Mark& m) {
      const VocabEntry* e = vocabulary_entry(m.text);
      // 어휘1단계 asks for the passage's own word, 어휘2단계 for a word of the same meaning.
      const std::string right = numbered_brackets && e ? first_of_list(e->synonyms) : m.text;
      const std::string wrong = e ? first_of_list(e->antonyms) : word(i + 6);
      const std::string n = "(" + std::to_string(i + 1) + ")";
      original_words += (original_words.empty() ? "" : " ") + n + " " + m.text;
      return (numbered_brackets ? n : "") + "❮ ■ " + right + " / □ " + wrong + " ❯";
    });
    if (numbered_brackets) text += "\n\nOriginal Words: " + original_words;
    return text;
  }
  if (has("어법1단계")) {
    const std::vector<Mark> marks = marks_in_order(body, spread(3));
    return apply_marks(body, marks,
                       [&](std::size_t, const Mark& m) { return "❮ " + m.text + " / " + wrong_form(m.text) + " ❯"; });
  }
  if (has("어법2단계")) {
    const std::size_t count = hard ? 8 : 5;
    std::vector<std::size_t> wrong = hard ? std::vector<std::size_t>{2, 4 + pick.below(4)} : std::vector<std::size_t>{answer};
    const std::vector<Mark> marks = marks_in_order(body, spread(count));
    const std::string text = apply_marks(body, marks, [&](std::size_t i, const Mark& m) {
      const bool is_wrong = std::find(wrong.begin(), wrong.end(), i + 1) != wrong.end();
      return circled_number(static_cast<int>(i + 1)) + "[" + (is_wrong ? wrong_form(m.text) : m.text) + "]";
    });
    std::string out = text + (hard ? "\n밑줄 친 부분 중 어법상 틀린 것을 모두 고르시오.\nAnswer: "
                                   : "\n밑줄 친 부분 중 어법상 틀린 것을 고르시오.\nAnswer: ");
    if (!hard)
      return out + answer_mark + "\nOriginal form: " + marks[answer - 1].text + "\nExplanation: 어법상 " +
             marks[answer - 1].text + "가 맞습니다.";
    for (std::size_t i = 0; i < wrong.size(); ++i) out += (i ? " " : "") + circled_number(static_cast<int>(wrong[i]));
    out += "\nOriginal form:";
    for (std::size_t k : wrong) out += "\n" + circled_number(static_cast<int>(k)) + " " + marks[k - 1].text;
    return out;
  }
  if (has("어휘3단계")) {
    const std::vector<Mark> marks = marks_in_order(body, spread(5));
    std::vector<std::size_t> wrong{answer};
    if (hard) wrong.push_back(second);
    std::sort(wrong.begin(), wrong.end());
    auto replacement = [&](std::size_t i) {
      const VocabEntry* e = vocabulary_entry(marks[i].text);
      return e ? first_of_list(e->antonyms) : word(i + 7);
    };
    const std::string text = apply_marks(body, marks, [&](std::size_t i, const Mark& m) {
      const bool is_wrong = std::find(wrong.begin(), wrong.end(), i + 1) != wrong.end();
      return circled_number(static_cast<int>(i + 1)) + "[" + (is_wrong ? replacement(i) : m.text) + "]";
    });
    std::string answer_line, explanation;
    for (std::size_t k : wrong) {
      answer_line += (answer_line.empty() ? "" : " ") + circled_number(static_cast<int>(k)) + " (" +
                     replacement(k - 1) + " → " + marks[k - 1].text + ")";
      explanation += (explanation.empty() ? "" : "\n") + std::string("문맥상 ") + replacement(k - 1) + " 대신 " +
                     marks[k - 1].text + "가 알맞습니다.";
    }
    return "Step 1:\n" + text +
           (hard ? "\n밑줄 친 부분 중 문맥상 적절하지 않은 것을 모두 고르시오." : "\n밑줄 친 부분 중 문맥상 적절하지 않은 것을 고르시오.") +
           "\nStep 2:\n각 선택지를 문맥과 비교합니다.\nAnswer: " + answer_line + "\nExplanation:\n" + explanation;
  }
  if (has("내용일치")) {
    const bool korean = has("(한)");
    // Five statements, at least one true and one false, so that every count of true ones that
    // the mock test asks about can come up.
    std::vector<bool> truths(5);
    for (auto&& t : truths) t = pick.below(2) == 0;
    truths[answer - 1] = true;
    truths[second - 1] = false;
    std::string questions, answers;
    for (std::size_t k = 0; k < 5; ++k) {
      const bool truth = truths[k];
      const std::string s = sentences[k % sentences.size()];
      const std::string statement =
          korean ? (truth ? "글에 '" + word(k) + "'(이)라는 낱말이 나온다." : "글에 '" + absent_word(passage, 2 * k) + "'(이)라는 낱말이 나온다.")
                 : (truth ? s : "It is not true that " + lower_first(s));
      questions += "(" + std::to_string(k + 1) + ") " + statement + " ❮ T / F ❯\n";
      // The backend writes its verdicts in several ways: bare, in bold, or after a few words.
      static const char* const kTrueForms[] = {"True. ", "**True.** ", "The statement is True. "};
      static const char* const kFalseForms[] = {"False. ", "**False.** ", "Not True. ", "The statement is False. "};
      const std::string verdict =
          truth ? kTrueForms[(k + base) % std::size(kTrueForms)] : kFalseForms[(k + base) % std::size(kFalseForms)];
      answers += "(" + std::to_string(k + 1) + ") " + verdict + "지문의 " + std::to_string(k + 1) +
                 "번째 문장을 근거로 합니다.\n";
    }
    return "Questions:\n" + questions + "Answers:\n" + answers;
  }
  if (has("밑줄의미")) {
    const std::vector<Mark> marks = marks_in_order(body, spread(5));
    static const char* const kLetters[] = {"ⓐ", "ⓑ", "ⓒ", "ⓓ", "ⓔ"};
    const std::string text =
        apply_marks(body, marks, [&](std::size_t i, const Mark& m) { return std::string(kLetters[i]) + "[" + m.text + "]"; });
    return text + "\nWhich of the following understanding for ⓐ-ⓔ is NOT correct?\n" +
           five([&](std::size_t k, bool is_answer) {
             return std::string(kLetters[k]) + " " + marks[k].text +
                    (is_answer ? ": the writer uses it to argue against the main point."
                               : ": the writer uses it to support the main point.");
           }) +
           "Answer: " + answer_mark + "\nExplanation: " + kLetters[answer - 1] + "의 " + marks[answer - 1].text +
           "은(는) 글의 요지를 뒷받침하는 말입니다. (" + id + ")";
  }
  if (has("함축의미")) {
    const Mark span = span_from(body, word(0), 4);
    const std::string text = span.pos == std::string::npos ? body + " [[" + span.text + "]]"
                                                           : body.substr(0, span.pos) + "[[" + span.text + "]]" +
                                                                 body.substr(span.pos + span.text.size());
    static const char* const kMeanings[] = {"to take {a} more seriously than {b}", "to give up {a} for the sake of {b}",
                                            "to see {a} as a part of {b}", "to rely on {a} rather than {b}",
                                            "to question whether {a} leads to {b}"};
    return text + "\nWhich of the following is the most appropriate meaning of the bracketed expression?\n" +
           five([&](std::size_t k, bool) {
             std::string m = kMeanings[(k + base) % 5];
             replace_all(m, "{a}", word(k + 2));
             replace_all(m, "{b}", word(k + 7));
             return m;
           }) +
           "Answer: " + answer_mark + "\n" + option_analysis(words, answer);
  }
  if (has("빈칸추론")) {
    const Mark span = span_from(body, word(0), hard ? 4 : 2);
    const std::string blank = "[__________]";
    const std::string text = span.pos == std::string::npos
                                 ? body + " " + blank
                                 : body.substr(0, span.pos) + blank + body.substr(span.pos + span.text.size());
    // The note comes in two forms: "<Original expression: …>" or a labelled line with the text in
    // angle brackets.
    const std::string note = pick.below(2) == 0 ? "<Original expression: " + span.text + ">"
                                                : "Original expression: <" + span.text + ">";
    return text + "\nWhich of the following best fits in the blank?\n" + five([&](std::size_t k, bool is_answer) {
             return is_answer ? span.text : word(k + 3) + (hard ? " and " + word(k + 8) : "");
           }) +
           "Answer: " + answer_mark + "\n" + note + "\n" + option_analysis(words, answer);
  }
  if (has("추론")) {
    const bool cannot = has("추론불가");
    static const char* const kClaims[] = {"{a} depends on {b}.", "{a} matters less than {b}.",
                                          "{a} can change the way people see {b}.", "{a} and {b} have little in common.",
                                          "{a} is a result of {b}."};
    const std::string stem = std::string(cannot ? "Which of the following cannot be inferred from the passage?"
                                                : "Which of the following can be inferred from the passage?") +
                             (hard ? " (Choose Two)" : "");
    return stem + "\n" + five([&](std::size_t k, bool) {
             std::string c = kClaims[(k + base) % 5];
             replace_all(c, "{a}", upper_first(word(k)));
             replace_all(c, "{b}", word(k + 5));
             return c;
           }) +
           "Answer: " + (hard ? two_answers() : answer_mark) + "\n" + option_analysis(words, answer, hard ? second : 0);
  }
  if (has("순서")) {
    // Too few sentences of its own: no order item, as the backend answers.
    const std::size_t count = hard ? 4 : 3;
    const std::vector<std::string> parts = order_parts(passage, count);
    if (parts.empty()) return "문제 미출제";
    static const char* const kLabels[] = {"(A)", "(B)", "(C)", "(D)"};
    // An order lists the labels in reading order; the part read t-th is put under label order[t].
    auto lay_out = [&](const std::vector<int>& order) {
      std::vector<std::string> under(count);
      for (std::size_t t = 0; t < count; ++t) under[static_cast<std::size_t>(order[t])] = parts[t + 1];
      std::string out = parts[0];
      for (std::size_t l = 0; l < count; ++l) out += "\n" + std::string(kLabels[l]) + " " + under[l];
      return out;
    };
    auto order_text = [&](const std::vector<int>& order) {
      std::vector<std::string> labels;
      for (int l : order) labels.push_back(kLabels[l]);
      return join(labels, " - ");
    };
    if (hard) {
      // Four parts (A) to (D), answered by their order itself.
      static const std::vector<std::vector<int>> kOrders = {{1, 3, 0, 2}, {2, 0, 3, 1}, {3, 1, 2, 0}, {0, 2, 1, 3}, {1, 0, 3, 2}};
      const auto& order = kOrders[answer - 1];
      return lay_out(order) + "\nAnswer: " + order_text(order) + "\n1. Option Analysis:\n주어진 글 다음에 " +
             order_text(order) + "의 순서로 이어져야 글의 흐름이 자연스럽습니다.";
    }
    // Three parts and five choices of their order, answered by the choice's number.
    static const std::vector<std::vector<int>> kOrders = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::vector<std::string> choices;
    for (const auto& o : kOrders) choices.push_back(order_text(o));
    return lay_out(kOrders[answer - 1]) + "\n" + numbered(choices) + "Answer: " + answer_mark + "\n" +
           option_analysis(words, answer);
  }
  if (has("삽입")) {
    // The sentence to insert is taken out of the passage; the five places run through the rest,
    // and the right one is where it stood.
    const std::vector<std::string> own = passage_sentences(body, 0);
    const std::vector<std::string> all = own.size() >= 2 ? own : passage_sentences(body, 6);
    const std::size_t taken = 1 + (answer - 1) % std::min<std::size_t>(5, all.size() - 1);
    const std::string given = all[taken];
    std::vector<std::string> rest = all;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(taken));
    // The rest in pieces, each followed by a possible place: a place after every sentence (the
    // last after the passage's end) and one after every comma inside a sentence.
    struct Piece {
      std::string text;
      bool sentence_end;
    };
    std::vector<Piece> pieces;
    for (const std::string& sentence : rest) {
      std::size_t from = 0;
      for (std::size_t comma = sentence.find(", "); comma != std::string::npos; comma = sentence.find(", ", from)) {
        pieces.push_back({sentence.substr(from, comma + 1 - from), false});
        from = comma + 2;
      }
      pieces.push_back({sentence.substr(from), true});
    }
    // The places: after each of the first five sentences (the last may be the passage's end). A
    // passage of fewer than six sentences has fewer than five of them and takes the places left
    // over after its first commas, then in the middle of its longest pieces, so that no two places
    // stand together; only a passage of a few words has them follow its end.
    std::vector<bool> chosen(pieces.size(), false);
    std::size_t count = 0;
    for (std::size_t i = 0; i < pieces.size() && count < 5; ++i)
      if (pieces[i].sentence_end) chosen[i] = true, ++count;
    for (std::size_t i = 0; i < pieces.size() && count < 5; ++i)
      if (!pieces[i].sentence_end) chosen[i] = true, ++count;
    while (count < 5) {
      std::size_t longest = pieces.size(), most = 3;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto n = static_cast<std::size_t>(std::count(pieces[i].text.begin(), pieces[i].text.end(), ' ')) + 1;
        if (n > most) longest = i, most = n;
      }
      if (longest == pieces.size()) break;
      std::string& whole = pieces[longest].text;
      std::size_t cut = 0;
      for (std::size_t w = 0; w < most / 2; ++w) cut = whole.find(' ', cut + 1);
      Piece head{whole.substr(0, cut), false};
      whole.erase(0, cut + 1);
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(longest), head);
      chosen.insert(chosen.begin() + static_cast<std::ptrdiff_t>(longest), true);
      ++count;
    }
    // Numbered in the order they stand; the right one follows the sentence before the taken one.
    std::size_t after_taken = 0;
    for (std::size_t i = 0, sentences = 0; i < pieces.size(); ++i)
      if (pieces[i].sentence_end && ++sentences == taken) after_taken = i;
    std::string text;
    int number = 0, place = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      text += (i ? " " : "") + pieces[i].text;
      if (!chosen[i]) continue;
      text += " ( " + circled_number(++number) + " )";
      if (i == after_taken) place = number;
    }
    while (number < 5) text += " ( " + circled_number(++number) + " )";
    return "❮ " + given + " ❯\n" + text + "\nAnswer: " + circled_number(place) + "\n" +
           option_analysis(words, static_cast<std::size_t>(place));
  }
  if (has("주제") || has("제목") || has("요지")) {
    const bool topic = has("주제"), title = has("제목");
    static const char* const kTopics[] = {"the role of {a} in {b}", "why {a} matters more than {b}",
                                          "how {a} shapes {b}", "the link between {a} and {b}",
                                          "ways of balancing {a} with {b}"};
    static const char* const kTitles[] = {"{A}: The Hidden Key to {B}", "Why {A} Changes Everything About {B}",
                                          "From {A} to {B}", "What {A} Teaches Us About {B}",
                                          "{A} Without {B}?"};
    static const char* const kGists[] = {"{a}을(를) 통해 {b}을(를) 새롭게 이해할 수 있다.",
                                         "{a}보다 {b}에 더 주목해야 한다.", "{a}와(과) {b}는 서로 깊이 연결되어 있다.",
                                         "{a}에 대한 흔한 믿음은 사실과 다르다.", "{b}을(를) 위해서는 {a}이(가) 필요하다."};
    const char* const* forms = topic ? kTopics : title ? kTitles : kGists;
    const std::string stem = topic   ? "What is the most appropriate topic of the passage?"
                             : title ? "What is the most appropriate title for the passage?"
                                     : "윗글의 요지로 가장 적절한 것은?";
    std::string item = stem + "\n" + five([&](std::size_t k, bool) {
                         std::string c = forms[(k + base) % 5];
                         replace_all(c, "{a}", word(k));
                         replace_all(c, "{b}", word(k + 5));
                         replace_all(c, "{A}", upper_first(word(k)));
                         replace_all(c, "{B}", upper_first(word(k + 5)));
                         return c;
                       }) +
                       "Answer: " + answer_mark + "\n";
    if (!topic && !title) return item + "Explanation: 글의 흐름상 " + answer_mark + "이 가장 적절합니다. (" + id + ")";
    return item + option_analysis(words, answer);
  }
  if (has("연결어")) {
    // Connectives put in front of the second and later sentences, each in a bracket mark after
    // its number, and one question with five choices per connective.
    const std::size_t count = hard ? 3 : 2;
    const std::vector<std::string> all = passage_sentences(body, count + 1);
    // Sentences that already open with a linking phrase ("In fact, …") take no connective.
    std::vector<std::size_t> at_sentence;
    for (int round = 0; round < 2 && at_sentence.size() < count; ++round)
      for (std::size_t k = 1; k < all.size() && at_sentence.size() < count; ++k) {
        const std::size_t comma = all[k].find(',');
        const bool opens_linked = comma != std::string::npos && comma < 20;
        if ((round == 0) != opens_linked && std::find(at_sentence.begin(), at_sentence.end(), k) == at_sentence.end())
          at_sentence.push_back(k);
      }
    std::sort(at_sentence.begin(), at_sentence.end());
    std::vector<std::size_t> right(count);
    std::string text = all[0];
    for (std::size_t k = 1, n = 0; k < all.size(); ++k) {
      if (n < count && at_sentence[n] == k) {
        right[n] = (base + 3 * n) % std::size(kConnectives);
        text += " " + with_connective(all[k], "(" + std::to_string(n + 1) + ")[" + kConnectives[right[n]] + "]");
        ++n;
      } else {
        text += " " + all[k];
      }
    }
    std::string questions, answer_lines;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t at = (answer + k) % 5;  // the right choice's place, from 0
      std::vector<std::string> choices;
      for (std::size_t c = 0, other = right[k] + 1; c < 5; ++c)
        if (c == at) {
          choices.push_back(kConnectives[right[k]]);
        } else {
          if (other % std::size(kConnectives) == right[k]) ++other;
          choices.push_back(kConnectives[other++ % std::size(kConnectives)]);
        }
      questions += "(" + std::to_string(k + 1) + ") 빈칸 (" + std::to_string(k + 1) +
                   ")에 들어갈 연결어로 가장 적절한 것은?\n" + numbered(choices);
      answer_lines += "(" + std::to_string(k + 1) + ") " + circled_number(static_cast<int>(at + 1)) + " " +
                      kConnectives[right[k]] + "\n";
    }
    return text + "\n" + questions + "Answer:\n" + answer_lines + "Explanation: 앞뒤 문장의 관계로 보아 각 빈칸의 연결어가 알맞습니다.";
  }
  if (has("요약문")) {
    return "Summary: " + sentences[0] + " The passage, " + id + ", stresses " + word(0) + " and " + word(1) +
           ".\n요약: " + word(0) + "와 " + word(1) + "의 중요성을 다룬 글이다.";
  }
  if (has("요약")) {
    return "윗글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?\n"
           "According to the passage, (A) __________ is closely tied to (B) __________.\n(A) - (B)\n" +
           five([&](std::size_t k, bool is_answer) {
             return is_answer ? word(0) + " - " + word(1) : word(k + 3) + " - " + word(k + 8);
           }) +
           "Answer: " + answer_mark + "\n" + option_analysis(words, answer);
  }
  if (has("빈칸암기")) {
    return apply_marks(body, marks_in_order(body, spread(hard ? 7 : 4)), [](std::size_t, const Mark& m) { return "[" + m.text + "]"; });
  }
  if (has("영작1") || has("영작2")) {
    const std::size_t which = pick.below(sentences.size());
    // Up to eight words (Hard: twelve) of one sentence are the span to compose; the rest of it stays.
    const std::size_t most = hard ? 12 : 8;
    std::vector<std::string> span_words = split_words(sentences[which]);
    std::vector<std::string> rest_words;
    if (span_words.size() > most) {
      rest_words.assign(span_words.begin() + static_cast<std::ptrdiff_t>(most), span_words.end());
      span_words.resize(most);
    }
    std::string span = join(span_words, " ");
    while (!span.empty() && (span.back() == '.' || span.back() == '!' || span.back() == '?')) span.pop_back();
    if (split_words(span).empty()) span = "the " + word(0) + " matters";
    std::string text;
    for (std::size_t k = 0; k < sentences.size(); ++k) {
      if (k) text += " ";
      text += k == which ? "[[" + span + "]]" + (rest_words.empty() ? "." : " " + join(rest_words, " ")) : sentences[k];
    }
    return text + "\n해석: 지문 " + id + "의 밑줄 친 부분(" + std::to_string(split_words(span).size()) +
           "단어)의 우리말 해석";
  }
  if (has("동형문제")) {
    return "[Passage]\n" + body + "\n[Question]\n다음 글의 주제로 가장 적절한 것은?\n" +
           five([&](std::size_t k, bool) { return "the role of " + word(k) + " in " + word(k + 5); }) +
           "[Answer]\n" + answer_mark + "\n[Explanation]\n" + word(answer) + "에 관한 글이므로 " + answer_mark +
           "이 정답입니다.";
  }
  if (has("어휘종합") || has("내용종합")) {
    const bool vocabulary = has("어휘종합");
    std::string items, answers;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t correct = 1 + pick.below(4);
      const std::string n = "(" + std::to_string(k + 1) + ")";
      if (vocabulary) {
        items += n + " " + vocabulary_item_phrases(passage, k) + " 문맥상 의미와 가장 가까운 것은?\n";
      } else {
        items += n + " 지문의 " + std::to_string(k + 1) + "번째 문장과 일치하는 것은?\n";
      }
      for (int o = 1; o <= 4; ++o) items += circled_number(o) + " " + word(k + static_cast<std::size_t>(o)) + " ";
      items += "\n";
      answers += n + " " + circled_number(static_cast<int>(correct)) + " " + word(k + correct) + "\n";
    }
    return items + "Answers:\n" + answers;
  }
  if (has("동반의어문제1_Normal") || has("동반의어문제2_Normal")) {
    const auto quiz = 동반의어문제출제(
        synonym_table(passage, pick), has("문제1") ? SynonymQuizKind::ChooseSynonym : SynonymQuizKind::ChooseNonSynonym,
        pick.engine());
    return quiz.value_or("Error");
  }
  if (has("동반의어")) return synonym_table(passage, pick);
  if (has("영영정의문제_Normal"))
    return 영영정의문제출제(definition_table(passage, pick), pick.engine()).value_or("Error");
  if (has("영영정의")) return definition_table(passage, pick);
  if (has("커스텀")) {
    return "지문 " + id + "에 대한 커스텀 문항입니다.\n" + sentences[0] + "\n다음 중 " + word(0) +
           "의 의미로 가장 알맞은 것은?\n" + five([&](std::size_t k, bool) { return word(k + 1); }) +
           "Answer: " + answer_mark + "\nExplanation: " + word(0) + "는 문맥상 " + answer_mark + "의 의미로 쓰였습니다.";
  }
  return "Sample result for " + std::string(key) + " (" + id + "): " + sentences[0];
}

}  // namespace kestrin

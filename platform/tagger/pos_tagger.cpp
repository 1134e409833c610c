#include "platform/tagger/pos_tagger.hpp"
#include "platform/ascii.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace kestrin {

namespace {

// Transitions the table never saw still get a small chance, so that no path dies out.
constexpr double kTransitionFloor = 1e-7;
constexpr const char* kStartTag = "pp";  // sentence-final punctuation: the state before a sentence

bool is_ascii_alnum(unsigned char c) { return std::isalnum(c) != 0; }
bool is_ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }

bool has_alnum(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); });
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// One line of the lexicon files: `key: { tag: number, tag: number }`, the key optionally in double
// quotes. Returns false for a line not in that form.
bool parse_map_line(std::string_view line, std::string& key, std::vector<std::pair<std::string, double>>& values) {
  values.clear();
  std::size_t pos = 0;
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return false;
    key.assign(line.substr(1, close - 1));
    pos = close + 1;
    if (pos >= line.size() || line[pos] != ':') return false;
  } else {
    pos = line.find(": {");
    if (pos == std::string_view::npos || pos == 0) return false;
    key.assign(line.substr(0, pos));
  }
  const std::size_t open = line.find('{', pos);
  const std::size_t close = line.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  std::string_view body = line.substr(open + 1, close - open - 1);
  while (!body.empty()) {
    const std::size_t comma = body.find(',');
    std::string_view item = body.substr(0, comma);
    body = comma == std::string_view::npos ? std::string_view{} : body.substr(comma + 1);
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) return false;
    auto trim = [](std::string_view s) {
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      return s;
    };
    const std::string name(trim(item.substr(0, colon)));
    const std::string number(trim(item.substr(colon + 1)));
    if (name.empty() || number.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != '\0' || !(value >= 0)) return false;
    values.emplace_back(name, value);
  }
  return !values.empty();
}

template <typename Fn>
void read_map_file(const std::filesystem::path& file, Fn&& on_entry) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TaggerLoadError("cannot read the tagger lexicon file " + file.string());
  std::string line, key;
  std::vector<std::pair<std::string, double>> values;
  std::size_t line_no = 0, entries = 0;
  while (std::getline(in, line)) {
    ++line_no;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line.rfind("---", 0) == 0 || line[0] == '#') continue;
    if (!parse_map_line(line, key, values))
      throw TaggerLoadError("tagger lexicon file " + file.string() + ", line " + std::to_string(line_no) +
                            ": not a `key: { tag: number, ... }` entry");
    on_entry(key, values);
    ++entries;
  }
  if (in.bad()) throw TaggerLoadError("cannot read the tagger lexicon file " + file.string());
  if (entries == 0) throw TaggerLoadError("tagger lexicon file " + file.string() + " holds no entries");
}

}  // namespace

struct LexiconTagger::Data {
  std::vector<std::string> tag_names;
  std::unordered_map<std::string, int> tag_ids;
  std::vector<double> transition;  // log P(next | prev), row-major [prev * n + next]
  using Counts = std::vector<std::pair<int, double>>;
  std::unordered_map<std::string, Counts> words;    // raw counts per tag
  std::unordered_map<std::string, Counts> unknown;  // unknown-word class -> counts
  int start_tag = 0;

  int tag_id(const std::string& name) {
    auto [it, added] = tag_ids.emplace(name, static_cast<int>(tag_names.size()));
    if (added) tag_names.push_back(name);
    return it->second;
  }
  std::size_t n() const { return tag_names.size(); }
};

namespace {

using Counts = LexiconTagger::Data::Counts;

void add_counts(Counts& into, const Counts& from) {
  for (const auto& [tag, count] : from) {
    auto it = std::find_if(into.begin(), into.end(), [tag = tag](const auto& e) { return e.first == tag; });
    if (it == into.end())
      into.emplace_back(tag, count);
    else
      it->second += count;
  }
}

double total_count(const Counts& counts) {
  double total = 0;
  for (const auto& c : counts) total += c.second;
  return total;
}

const char* unknown_class(const std::string& word) {
  if (!has_alnum(word)) return "-sym-";
  // Initials and dotted abbreviations: "U.S", "A.B."
  bool dotted = word.find('.') != std::string::npos;
  if (dotted && std::all_of(word.begin(), word.end(),
                            [](char c) { return c == '.' || std::isalpha(static_cast<unsigned char>(c)); }))
    return "-abr-";
  const std::size_t hyphen = word.rfind('-');
  if (hyphen != std::string::npos && hyphen > 0 && hyphen + 1 < word.size()) {
    const std::string last = ascii_lower(word.substr(hyphen + 1));
    static const char* const adjective_ends[] = {"ed",  "ing",  "ful",   "ous",   "ive",   "able", "ible",
                                                 "al",  "ic",   "less",  "like",  "free",  "wide", "long",
                                                 "old", "term", "scale", "based", "known", "made"};
    for (const char* end : adjective_ends)
      if (ends_with(last, end)) return "-hyp-adj-";
    if (is_ascii_upper(static_cast<unsigned char>(word[0]))) return "-cap-";
    return "-hyp-";
  }
  if (is_ascii_upper(static_cast<unsigned char>(word[0]))) return "-cap-";
  const std::string lower = ascii_lower(word);
  if (ends_with(lower, "ing")) return "-ing-";
  if (ends_with(lower, "ed")) return "-ed-";
  if (ends_with(lower, "ly")) return "-ly-";
  if (ends_with(lower, "tion") || ends_with(lower, "sion")) return "-tion-";
  if (ends_with(lower, "s")) return "-s-";
  return "-unknown-";
}

bool is_number(std::string_view w) {
  std::size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-' || w[i] == '$')) ++i;
  if (i >= w.size() || !std::isdigit(static_cast<unsigned char>(w[i]))) return false;
  for (; i < w.size(); ++i) {
    const char c = w[i];
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',' && c != '.' && c != '%') return false;
  }
  return true;
}

bool is_ordinal(std::string_view w) {
  std::size_t i = 0;
  while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) ++i;
  if (i == 0 || i + 2 != w.size()) return false;
  const std::string end = ascii_lower(w.substr(i));
  return end == "st" || end == "nd" || end == "rd" || end == "th";
}

// UTF-8 forms of typographic quotes and apostrophes, folded to their ASCII shapes first.
std::string fold_typography(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 3, "\xE2\x80\x9C") == 0 || s.compare(i, 3, "\xE2\x80\x9D") == 0) {  // “ ”
      out += '"';
      i += 3;
    } else if (s.compare(i, 3, "\xE2\x80\x98") == 0 || s.compare(i, 3, "\xE2\x80\x99") == 0) {  // ‘ ’
      out += '\'';
      i += 3;
    } else if (s.compare(i, 3, "\xE2\x80\x94") == 0 || s.compare(i, 3, "\xE2\x80\x93") == 0) {  // — –
      out += " -- ";
      i += 3;
    } else {
      out += s[i++];
    }
  }
  return out;
}

bool is_closing_char(char c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '"' || c == ')' || c == ']' ||
         c == '}' || c == '\'';
}

std::string punctuation_token(char c, bool opening) {
  switch (c) {
    case '"':
      return opening ? "``" : "''";
    case '(':
    case '[':
      return "*LRB*";
    case ')':
    case ']':
      return "*RRB*";
    case '{':
      return "*LCB*";
    case '}':
      return "*RCB*";
    case '\'':
      return opening ? "`" : "'";
    default:
      return std::string(1, c);
  }
}

}  // namespace

std::vector<std::string> LexiconTagger::tokenize(std::string_view sentence) {
  const std::string text = fold_typography(sentence);
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j == i) break;
    std::string_view chunk(text.data() + i, j - i);
    i = j;

    // Opening punctuation.
    while (!chunk.empty() && (chunk[0] == '"' || chunk[0] == '(' || chunk[0] == '[' || chunk[0] == '{' ||
                              (chunk[0] == '\'' && chunk.size() > 1 && !is_ascii_lower(chunk[1])))) {
      tokens.push_back(punctuation_token(chunk[0], true));
      chunk.remove_prefix(1);
    }
    // Closing punctuation, kept in order.
    std::vector<std::string> closing;
    while (!chunk.empty() && is_closing_char(chunk.back())) {
      if (chunk.back() == '.') {
        // "..." stays one token; a dotted abbreviation ("U.S.", "Mr.") keeps its full stop.
        if (ends_with(chunk, "...")) {
          closing.insert(closing.begin(), "...");
          chunk.remove_suffix(3);
          continue;
        }
        const std::string_view body = chunk.substr(0, chunk.size() - 1);
        const bool abbreviation =
            body.find('.') != std::string_view::npos ||
            (body.size() <= 3 && !body.empty() && is_ascii_upper(body[0]) &&
             std::all_of(body.begin(), body.end(),
                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) &&
             (body.size() == 1 || body == "Mr" || body == "Dr" || body == "Ms" || body == "Mrs" || body == "St"));
        if (abbreviation && has_alnum(body)) break;
      }
      if (chunk.back() == '\'' && chunk.size() > 1 &&
          (chunk[chunk.size() - 2] == 's' || chunk[chunk.size() - 2] == 'S')) {
        // Plural possessive: "students'" -> "students" "'"
        closing.insert(closing.begin(), "'");
        chunk.remove_suffix(1);
        continue;
      }
      closing.insert(closing.begin(), punctuation_token(chunk.back(), false));
      chunk.remove_suffix(1);
    }
    if (!chunk.empty()) {
      // Contractions: "Don't" -> "Do" "n't", "it's" -> "it" "'s".
      std::string word(chunk);
      std::string suffix;
      const std::string lower = ascii_lower(word);
      if (lower.size() > 3 && ends_with(lower, "n't")) {
        suffix = word.substr(word.size() - 3);
        word.resize(word.size() - 3);
      } else {
        for (const char* end : {"'s", "'re", "'ve", "'ll", "'d", "'m"}) {
          if (lower.size() > std::strlen(end) && ends_with(lower, end)) {
            suffix = word.substr(word.size() - std::strlen(end));
            word.resize(word.size() - std::strlen(end));
            break;
          }
        }
      }
      tokens.push_back(word);
      if (!suffix.empty()) tokens.push_back(suffix);
    }
    for (auto& c : closing) tokens.push_back(std::move(c));
  }
  return tokens;
}

LexiconTagger::LexiconTagger(std::unique_ptr<Data> data) : data_(std::move(data)) {}
LexiconTagger::~LexiconTagger() = default;

std::filesystem::path LexiconTagger::default_data_dir() { return "/usr/share/perl5/Lingua/EN/Tagger"; }

TaggerStart load_tagger_for_setting(const std::string& lexicon_dir) {
  const std::filesystem::path dir =
      lexicon_dir.empty() ? LexiconTagger::default_data_dir() : std::filesystem::path(lexicon_dir);
  TaggerStart out;
  try {
    out.tagger = LexiconTagger::load(dir);
  } catch (const TaggerLoadError& e) {
    out.error = "영어 품사 분석기의 어휘 사전을 불러올 수 없습니다. 설정 'tagger_lexicon_dir'의 폴더(" + dir.string() +
                ")를 확인하세요.\n" + e.what();
  }
  return out;
}

std::size_t LexiconTagger::lexicon_size() const { return data_->words.size(); }

std::unique_ptr<LexiconTagger> LexiconTagger::load(const std::filesystem::path& data_dir) {
  auto data = std::make_unique<Data>();
  // Transitions first: they name the tag set.
  std::vector<std::tuple<int, int, double>> transitions;
  read_map_file(data_dir / "tags.yml", [&](const std::string& prev, const auto& values) {
    const int p = data->tag_id(prev);
    for (const auto& [next, prob] : values) transitions.emplace_back(p, data->tag_id(next), prob);
  });
  read_map_file(data_dir / "words.yml", [&](const std::string& word, const auto& values) {
    Counts counts;
    counts.reserve(values.size());
    for (const auto& [tag, count] : values) counts.emplace_back(data->tag_id(tag), count);
    data->words[word] = std::move(counts);
  });
  read_map_file(data_dir / "unknown.yml", [&](const std::string& cls, const auto& values) {
    Counts counts;
    for (const auto& [tag, count] : values) counts.emplace_back(data->tag_id(tag), count);
    data->unknown[cls] = std::move(counts);
  });
  for (const char* cls : {"-unknown-", "-cap-", "-sym-"})
    if (!data->unknown.count(cls))
      throw TaggerLoadError("tagger lexicon file " + (data_dir / "unknown.yml").string() + " lacks the class " + cls);
  if (!data->tag_ids.count(kStartTag))
    throw TaggerLoadError("tagger lexicon file " + (data_dir / "tags.yml").string() + " lacks the tag " + kStartTag);
  data->start_tag = data->tag_ids.at(kStartTag);

  const std::size_t n = data->n();
  data->transition.assign(n * n, std::log(kTransitionFloor));
  for (const auto& [p, q, prob] : transitions)
    data->transition[static_cast<std::size_t>(p) * n + static_cast<std::size_t>(q)] =
        std::log(std::max(prob, kTransitionFloor));
  return std::unique_ptr<LexiconTagger>(new LexiconTagger(std::move(data)));
}

std::vector<TaggedToken> LexiconTagger::tag(std::string_view sentence) const {
  const std::vector<std::string> tokens = tokenize(sentence);
  std::vector<TaggedToken> out;
  if (tokens.empty()) return out;
  const Data& d = *data_;
  const std::size_t n = d.n();

  // Tag distributions per token, as log P(tag | word).
  std::vector<std::vector<std::pair<int, double>>> emissions;
  emissions.reserve(tokens.size());
  bool sentence_start = true;
  for (const std::string& token : tokens) {
    std::string key = token;
    if (is_ordinal(token))
      key = "*ORD*";
    else if (is_number(token))
      key = "*NUM*";
    Counts counts;
    auto exact = d.words.find(key);
    const std::string lower = ascii_lower(key);
    auto folded = lower != key ? d.words.find(lower) : d.words.end();
    if (exact != d.words.end()) {
      counts = exact->second;
      // A capital at the start of a sentence says little: a word seen more often in lower case is
      // taken as that word ("Technology", "May"), and otherwise both uses count ("Apple", "Mark").
      if (sentence_start && folded != d.words.end()) {
        if (total_count(folded->second) > total_count(counts))
          counts = folded->second;
        else
          add_counts(counts, folded->second);
      }
    } else if (folded != d.words.end()) {
      counts = folded->second;
    } else {
      counts = d.unknown.at(unknown_class(key));
    }
    double total = 0;
    for (const auto& c : counts) total += c.second;
    std::vector<std::pair<int, double>> e;
    for (const auto& [t, c] : counts)
      if (c > 0) e.emplace_back(t, std::log(c / total));
    emissions.push_back(std::move(e));
    // Opening quotes and brackets keep the sentence start; a word ends it.
    if (has_alnum(token)) sentence_start = false;
  }

  // Viterbi over the tag bigrams.
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> score(tokens.size(), std::vector<double>(n, kNone));
  std::vector<std::vector<int>> back(tokens.size(), std::vector<int>(n, -1));
  for (const auto& [t, lp] : emissions[0])
    score[0][t] = d.transition[static_cast<std::size_t>(d.start_tag) * n + t] + lp;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    for (const auto& [t, lp] : emissions[i]) {
      double best = kNone;
      int arg = -1;
      for (const auto& [p, unused] : emissions[i - 1]) {
        const double s = score[i - 1][p] + d.transition[static_cast<std::size_t>(p) * n + t];
        if (s > best) {
          best = s;
          arg = p;
        }
      }
      score[i][t] = best + lp;
      back[i][t] = arg;
    }
  }
  int last = -1;
  double best = kNone;
  for (const auto& [t, unused] : emissions.back())
    if (score.back()[t] > best) {
      best = score.back()[t];
      last = t;
    }
  std::vector<int> path(tokens.size());
  for (std::size_t i = tokens.size(); i-- > 0;) {
    path[i] = last;
    last = back[i][last];
  }
  out.reserve(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) out.emplace_back(tokens[i], d.tag_names[path[i]]);
  return out;
}

bool is_proper_noun_tag(std::string_view tag) { return tag == "nnp" || tag == "nnps"; }

bool starts_with_proper_noun(const PosTagger& tagger, std::string_view sentence) {
  for (const auto& [token, tag] : tagger.tag(sentence))
    if (has_alnum(token)) return is_proper_noun_tag(tag);
  return false;
}

}  // namespace kestrin

#include "platform/tagger/pos_tagger.hpp"
#include "platform/ascii.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A count or probability of an entry: a whole non-negative decimal number. The common form is
// read in place; anything else goes through strtod, which decides exactly as before.
bool parse_value(std::string_view text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) {
    const std::string copy(text);
    char* stop = nullptr;
    value = std::strtod(copy.c_str(), &stop);
    if (stop == copy.c_str() || *stop != '\0') return false;
  }
  return value >= 0;
}

using ValueViews = std::vector<std::pair<std::string_view, double>>;

// The part of a lexicon line after its key: `{ tag: number, tag: number }`, the tag names as views
// into `rest`. Returns false when it is not in that form.
bool parse_counts(std::string_view rest, ValueViews& values) {
  values.clear();
  const std::size_t open = rest.find('{');
  const std::size_t close = rest.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  std::string_view body = rest.substr(open + 1, close - open - 1);
  while (!body.empty()) {
    const std::size_t comma = body.find(',');
    std::string_view item = body.substr(0, comma);
    body = comma == std::string_view::npos ? std::string_view{} : body.substr(comma + 1);
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = trim_spaces(item.substr(0, colon));
    const std::string_view number = trim_spaces(item.substr(colon + 1));
    if (name.empty() || number.empty()) return false;
    double value = 0;
    if (!parse_value(number, value)) return false;
    values.emplace_back(name, value);
  }
  return !values.empty();
}

// One line of the lexicon files: `key: { tag: number, tag: number }`, the key optionally in double
// quotes. The key and the tag names are views into `line`. Returns false for a line not in that form.
bool parse_map_line(std::string_view line, std::string_view& key, ValueViews& values) {
  values.clear();
  std::size_t pos = 0;
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return false;
    key = line.substr(1, close - 1);
    pos = close + 1;
    if (pos >= line.size() || line[pos] != ':') return false;
  } else {
    pos = line.find(": {");
    if (pos == std::string_view::npos || pos == 0) return false;
    key = line.substr(0, pos);
  }
  return parse_counts(line.substr(pos), values);
}

// The line of `text` from `pos` on, without its line end and trailing '\r' and spaces.
std::string_view rest_of_line(std::string_view text, std::size_t pos) {
  std::string_view line = text.substr(pos, text.find('\n', pos) - pos);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

// A lexicon file mapped read-only into memory for as long as the tagger lives (the words' keys
// are views into it).
class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw TaggerLoadError("cannot read the tagger lexicon file " + file.string());
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw TaggerLoadError("cannot read the tagger lexicon file " + file.string());
    }
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ > 0) {
      // Populated at once: the whole file is read anyway, and one call beats a fault per page.
      void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p == MAP_FAILED) {
        ::close(fd);
        throw TaggerLoadError("cannot read the tagger lexicon file " + file.string());
      }
      data_ = static_cast<const char*>(p);
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view text() const { return {data_ ? data_ : "", size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Calls on_entry(key, values) for every entry line of a lexicon file, in one pass over its text.
// Lines end at '\n'; trailing '\r' and spaces are dropped; blank lines, "---" lines and '#'
// comments are passed over.
template <typename Fn>
void for_each_entry(std::string_view text, const std::filesystem::path& file, Fn&& on_entry) {
  std::string_view key;
  ValueViews values;
  std::size_t line_no = 0, entries = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++line_no;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.substr(0, 3) == "---" || line[0] == '#') continue;
    if (!parse_map_line(line, key, values))
      throw TaggerLoadError("tagger lexicon file " + file.string() + ", line " + std::to_string(line_no) +
                            ": not a `key: { tag: number, ... }` entry");
    on_entry(key, values);
    ++entries;
  }
  if (entries == 0) throw TaggerLoadError("tagger lexicon file " + file.string() + " holds no entries");
}

// The word table's key hash (FNV-1a, folded) and the deleter of its calloc'd slot array.
inline std::uint64_t key_hash(std::string_view key) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h ^ (h >> 32);
}
template <class Slot>
struct FreeSlots {
  void operator()(Slot* p) const { std::free(p); }
};

// The words of words.yml, by where their keys stand in the mapped text: a slot is the key's
// offset and length (8 bytes), and a word's counts are read from the rest of its line when it is
// looked up. Sized once for `capacity` keys; a key added again points at its later line.
class WordIndex {
 public:
  WordIndex() = default;
  WordIndex(std::string_view text, std::size_t capacity) : text_(text) {
    std::size_t slot_count = 16;
    while (slot_count * 3 < capacity * 4) slot_count *= 2;
    allocate(slot_count);
  }

  // `key` is a view into the text.
  void put(std::string_view key) {
    if ((count_ + 1) * 4 > (mask_ + 1) * 3) grow();
    const Slot slot{static_cast<std::uint32_t>(key.data() - text_.data()) + 1, static_cast<std::uint32_t>(key.size())};
    Slot& s = probe(key);
    if (!s.offset) ++count_;
    s = slot;
  }
  // Where the word's line goes on after its key, or npos when it is no word of the lexicon.
  std::size_t find(std::string_view word) const {
    if (!slots_) return std::string_view::npos;
    for (std::size_t i = hash(word) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.offset) return std::string_view::npos;
      if (key_of(s) == word) return s.offset - 1 + s.length;
    }
  }
  std::size_t count() const { return count_; }
  std::string_view text() const { return text_; }

 private:
  struct Slot {
    std::uint32_t offset;  // of the key in the text, plus one; 0: free
    std::uint32_t length;
  };
  using Free = FreeSlots<Slot>;
  static std::uint64_t hash(std::string_view key) { return key_hash(key); }
  std::string_view key_of(const Slot& s) const { return text_.substr(s.offset - 1, s.length); }
  void allocate(std::size_t slot_count) {
    slots_.reset(static_cast<Slot*>(std::calloc(slot_count, sizeof(Slot))));
    if (!slots_) throw std::bad_alloc();
    mask_ = slot_count - 1;
  }
  Slot& probe(std::string_view key) {
    for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.offset || key_of(s) == key) return s;
    }
  }
  void grow() {
    std::unique_ptr<Slot[], Free> old = std::move(slots_);
    const std::size_t old_size = mask_ + 1;
    allocate(old_size * 2);
    for (std::size_t i = 0; i < old_size; ++i)
      if (old[i].offset) probe(key_of(old[i])) = old[i];
  }
  std::string_view text_;
  std::unique_ptr<Slot[], Free> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace

struct LexiconTagger::Data {
  std::vector<std::string> tag_names;
  // Looked up by views as well as strings, so a tag name read from the lexicon is not copied first.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> tag_ids;
  std::vector<double> transition;  // log P(next | prev), row-major [prev * n + next]
  using Counts = std::vector<std::pair<int, double>>;
  // The words: the mapped words.yml and where each word's line is in it.
  std::unique_ptr<MappedFile> words_file;
  WordIndex words;
  std::unordered_map<std::string, Counts> unknown;                   // unknown-word class -> counts
  int start_tag = 0;

  int tag_id(std::string_view name) {
    // The tag set is small and the same few names repeat: the last one looked up comes first.
    if (last_tag_ >= 0 && tag_names[static_cast<std::size_t>(last_tag_)] == name) return last_tag_;
    if (const auto found = tag_ids.find(name); found != tag_ids.end()) return last_tag_ = found->second;
    const int id = static_cast<int>(tag_names.size());
    tag_names.emplace_back(name);
    tag_ids.emplace(tag_names.back(), id);
    return last_tag_ = id;
  }
  std::size_t n() const { return tag_names.size(); }

  // The raw counts of a word of the lexicon, read from its line; false when it is none.
  bool find_word(std::string_view word, Counts& counts) const {
    const std::size_t at = words.find(word);
    if (at == std::string_view::npos) return false;
    ValueViews values;
    parse_counts(rest_of_line(words.text(), at), values);  // checked when loaded
    counts.clear();
    counts.reserve(values.size());
    for (const auto& [tag, count] : values) {
      const auto id = tag_ids.find(tag);  // every tag of the lexicon got its id when it was loaded
      counts.emplace_back(id != tag_ids.end() ? id->second : -1, count);
    }
    return true;
  }

 private:
  int last_tag_ = -1;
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

std::size_t LexiconTagger::lexicon_size() const { return data_->words.count(); }

std::unique_ptr<LexiconTagger> LexiconTagger::load(const std::filesystem::path& data_dir) {
  auto data = std::make_unique<Data>();
  // Transitions first: they name the tag set.
  std::vector<std::tuple<int, int, double>> transitions;
  {
    const std::filesystem::path file = data_dir / "tags.yml";
    const MappedFile tags(file);
    for_each_entry(tags.text(), file, [&](std::string_view prev, const ValueViews& values) {
      const int p = data->tag_id(prev);
      for (const auto& [next, prob] : values) transitions.emplace_back(p, data->tag_id(next), prob);
    });
  }
  {
    const std::filesystem::path file = data_dir / "words.yml";
    data->words_file = std::make_unique<MappedFile>(file);
    const std::string_view text = data->words_file->text();
    // One entry a line at most: the table is sized once, for every line.
    std::size_t lines = 1;
    for (const char* p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p)
      ++lines;
    data->words = WordIndex(text, lines);
    for_each_entry(text, file, [&](std::string_view word, const ValueViews& values) {
      for (const auto& value : values) data->tag_id(value.first);  // every tag gets its id now
      data->words.put(word);
    });
  }
  {
    const std::filesystem::path file = data_dir / "unknown.yml";
    const MappedFile unknown(file);
    for_each_entry(unknown.text(), file, [&](std::string_view cls, const ValueViews& values) {
      Counts counts;
      for (const auto& [tag, count] : values) counts.emplace_back(data->tag_id(tag), count);
      data->unknown[std::string(cls)] = std::move(counts);
    });
  }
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
    Counts counts, folded_counts;
    const bool exact = d.find_word(key, counts);
    const std::string lower = ascii_lower(key);
    // The lower-case form matters only where the word is unknown or starts the sentence.
    const bool folded = (!exact || sentence_start) && lower != key && d.find_word(lower, folded_counts);
    if (exact) {
      // A capital at the start of a sentence says little: a word seen more often in lower case is
      // taken as that word ("Technology", "May"), and otherwise both uses count ("Apple", "Mark").
      if (sentence_start && folded) {
        if (total_count(folded_counts) > total_count(counts))
          counts = folded_counts;
        else
          add_counts(counts, folded_counts);
      }
    } else if (folded) {
      counts = folded_counts;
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

/*
 * Turns one stored exam item into the title, passage, stem, question, answer and explanation that
 * the pages print. function_name_for builds a key from the item's type, function_map ties the key
 * to an edit function, and process_question_part runs it, returning a fallback with an empty
 * question if that fails. Most edit functions only cut and reword text; a few draw straight into
 * the document through env.doc, which is null unless their map entry asks for it. The caller
 * supplies the random source that decides which side of a choice bracket holds the right word.
 */
#include "export/rewrite.hpp"

#include <QRegularExpression>
#include <QString>
#include <optional>

#include "export/doc_format.hpp"
#include "export/qt_text.hpp"

namespace kestrin::word_export {
namespace {

// The message reaches the log through process_question_part, which adds the function name and,
// where given, the sheet and item.
Result<EditResult> fail(std::string why) { return Result<EditResult>::error(StatusCode::Invalid, std::move(why)); }
// A failure the function has logged itself.
Result<EditResult> silent_fail() { return Result<EditResult>::error(StatusCode::Invalid, ""); }

// EditResult is filled by position: title, passage, stem, question, answer, explanation. The stem
// stays empty here, so any stem is still inside the question.
EditResult same(const EditItem& in) { return {in.title, in.passage, "", in.question, in.answer, in.explanation}; }

struct Cut {
  std::string before, from;
  // order, past_order and past_long_reading fail when this is false, and parallel uses it to know
  // whether there is a label to remove. The other callers accept the whole cell as the question.
  bool found = false;
};
// Passage before the first marker, question from it on, both trimmed. Without the marker the
// whole cell is the question, so nothing is dropped.
Cut cut_at(const std::string& text, std::string_view marker) {
  // The marker itself stays at the start of the second part, so callers that don't want it printed
  // have to remove it.
  std::size_t at = text.find(marker);
  if (at == std::string::npos) return {"", trim(text), false};
  return {trim(text.substr(0, at)), trim(text.substr(at)), true};
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// The prefix must be the very start of a line. The final trim clears blank lines that a removed
// first or last line leaves at the edges.
std::string drop_lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> kept;
  for (const std::string& l : split_lines(text))
    if (!starts_with(l, prefix)) kept.push_back(l);
  return trim(join_lines(kept));
}

// (stem, rest): the lines that begin with prefix, and the others.
std::pair<std::string, std::string> pick_lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> picked, rest;
  // Every line with the prefix is picked, not just the first, so a passage line that happens to
  // begin the same way would move to the stem as well.
  for (const std::string& l : split_lines(text)) (starts_with(l, prefix) ? picked : rest).push_back(l);
  return {trim(join_lines(picked)), trim(join_lines(rest))};
}

// Gives the text between the first "[[" and the next "]]", or an empty string if either is
// missing; implied_stem then prints an empty pair of brackets.
std::string first_double_bracket(const std::string& text) {
  std::size_t open = text.find("[[");
  if (open == std::string::npos) return {};
  std::size_t close = text.find("]]", open + 2);
  if (close == std::string::npos) return {};
  return text.substr(open + 2, close - open - 2);
}

// The double brackets stay in the stem because stem_split and add_title_line pass 함축의미 lines to
// add_double_bracket_emphasis, which needs them to find the phrase.
std::string implied_stem(const std::string& phrase) {
  return "밑줄 친 [[" + phrase + "]]가 다음 글에서 의미하는 바로 가장 적절한 것은?";
}

// ---- choice lettering --------------------------------------------------------------------

struct Bracket {
  qsizetype start = 0, length = 0;
  QString text;
  int number = 0;  // the stored number k of "(k)❮…❯", 0 without
};

// Numbered mode finds a bracket only if "(k)" stands directly before it; others stay as ordinary
// text and are not counted. A bracket ends at the first ❯ and may run over line breaks.
std::vector<Bracket> find_brackets(const QString& text, bool numbered) {
  static const QRegularExpression plain(QStringLiteral("❮[^❯]*❯"));
  static const QRegularExpression with_number(QStringLiteral("\\((\\d+)\\)❮[^❯]*❯"));
  std::vector<Bracket> out;
  auto it = (numbered ? with_number : plain).globalMatch(text);
  while (it.hasNext()) {
    QRegularExpressionMatch m = it.next();
    out.push_back({m.capturedStart(), m.capturedLength(), m.captured(0), numbered ? m.captured(1).toInt() : 0});
  }
  return out;
}

// Swap and lettering of one bracket text "❮…❯". Returns false when the shape is not there.
bool letter_one(QString& b, bool blank_before_slash, const std::function<double()>& random, QString& letter,
                QString& word) {
  // The random source is called last, so a bracket lacking either mark uses up no value. The swap
  // works only from ■ on the left; a bracket that already has □ first keeps its order.
  if (b.contains(QStringLiteral("■")) && b.contains(QStringLiteral("□")) && random() > 0.5) {
    static const QRegularExpression shape(QStringLiteral("^❮(.*?)■(.*?)/\\s*□(.*)❯$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch m = shape.match(b);
    if (m.hasMatch()) {
      QString p = m.captured(2), q = m.captured(3);
      b = QStringLiteral("❮") + m.captured(1) + QStringLiteral("□") + q + QStringLiteral("/ ■") + p +
          QStringLiteral("❯");
    }
  }
  const qsizetype slash = b.indexOf('/');
  const qsizetype black = b.indexOf(QStringLiteral("■"));
  const qsizetype white = b.indexOf(QStringLiteral("□"));
  // Rejects a bracket without a slash, without one of the marks, or with both marks on the same
  // side, since none of these tells which side is right.
  if (slash < 0 || black < 0 || white < 0 || (black < slash) == (white < slash)) return false;
  letter = black < slash ? QStringLiteral("ⓐ") : QStringLiteral("ⓑ");
  QString left = b.left(slash), right = b.mid(slash + 1);
  // Both marks turn into the letter of their side, so the printed text no longer shows which one
  // was ■. The letter was therefore read off beforehand.
  left.replace(QStringLiteral("■"), QStringLiteral("ⓐ")).replace(QStringLiteral("□"), QStringLiteral("ⓐ"));
  right.replace(QStringLiteral("■"), QStringLiteral("ⓑ")).replace(QStringLiteral("□"), QStringLiteral("ⓑ"));
  if (blank_before_slash && !left.endsWith(' ')) left += ' ';
  const qsizetype a_at = left.indexOf(QStringLiteral("ⓐ"));
  const qsizetype b_at = right.indexOf(QStringLiteral("ⓑ"));
  const qsizetype close = right.lastIndexOf(QStringLiteral("❯"));
  if (a_at < 0 || b_at < 0 || close < b_at) return false;
  // Each circled letter is a single UTF-16 unit, hence the + 1 to step over it.
  const QString word_a = left.mid(a_at + 1).trimmed();
  const QString word_b = right.mid(b_at + 1, close - b_at - 1).trimmed();
  word = letter == QStringLiteral("ⓐ") ? word_a : word_b;
  b = left + '/' + right;
  return true;
}

// brackets counts what was found, including brackets that could not be lettered, while
// answer_lines has entries only for the lettered ones. max_number is the highest stored number and
// stays 0 in plain mode.
struct LetterOutcome {
  QString text;
  std::vector<std::string> answer_lines;
  int max_number = 0;
  int brackets = 0;
};

// Letters every bracket of the text in order. `original` gives the 어휘2단계 listed word of a
// bracket's own number (nullptr elsewhere).
LetterOutcome letter_all(const QString& text, bool numbered, const std::function<double()>& random, Logger& log,
                         const std::map<int, std::string>* original) {
  LetterOutcome out;
  std::vector<Bracket> brackets = find_brackets(text, numbered);
  out.brackets = static_cast<int>(brackets.size());
  QString result;
  qsizetype pos = 0;
  int n = 0;
  for (const Bracket& br : brackets) {
    // Counts failed brackets too, so a printed number is the bracket's position in the text, and a
    // failure leaves a gap in the answer numbers.
    ++n;
    out.max_number = std::max(out.max_number, br.number);
    result += text.mid(pos, br.start - pos);
    pos = br.start + br.length;
    // Drops the stored "(k)" from the body; the new running number takes its place below.
    QString body = numbered ? br.text.mid(br.text.indexOf(QStringLiteral("❮"))) : br.text;
    QString letter, word;
    if (!letter_one(body, !numbered, random, letter, word)) {
      log.warning("Pattern not found in bracket: " + ss(body));
      // Puts back the text as found, stored number included, because letter_one may have swapped
      // the body before giving up.
      result += br.text;
      continue;
    }
    std::string line = std::to_string(n) + ". " + ss(letter) + " " + ss(word);
    if (original) {
      // Looks up the stored number, not the running one, since the word list is keyed by it. A
      // finished line reads "2. ⓑ rise (=increase)"; an unlisted number leaves "(=)".
      auto it = original->find(br.number);
      line += " (=" + (it == original->end() ? std::string() : it->second) + ")";
    }
    out.answer_lines.push_back(line);
    result += QStringLiteral("(%1)").arg(n) + body;
  }
  result += text.mid(pos);
  out.text = result;
  return out;
}

// ---- regular functions ------------------------------------------------------------------

Result<EditResult> unchanged(const EditItem& in, EditEnv&) { return same(in); }

template <const char* Marker>
Result<EditResult> cut_function(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, Marker);
  return EditResult{in.title, c.before, "", c.from, in.answer, in.explanation};
}
// Named arrays are needed because C++ does not accept a string literal as a template argument.
constexpr char kUnderlinedPart[] = "밑줄 친 부분 중";
constexpr char kWhichOfThe[] = "Which of the";

// The question cell holds the whole text with its brackets. The stored answer is replaced by the
// lines letter_all builds, which follow the random order, and the explanation is emptied.
Result<EditResult> vocab1(const EditItem& in, EditEnv& env) {
  LetterOutcome l = letter_all(qs(in.question), false, env.random, env.log, nullptr);
  return EditResult{in.title, in.passage, "", ss(l.text), join_lines(l.answer_lines), ""};
}

// Stored grammar brackets carry no marks; the word before the slash is taken as the right one.
// "❮is/are❯" becomes "❮ ■is/ □are❯", and without a swap letter_all prints "(1)❮ ⓐis / ⓑare❯" with
// the answer "1. ⓐ is".
Result<EditResult> grammar1(const EditItem& in, EditEnv& env) {
  static const QRegularExpression bracket(QStringLiteral("❮[^❯]*❯"));
  QString text = qs(in.question), marked;
  qsizetype pos = 0;
  auto it = bracket.globalMatch(text);
  while (it.hasNext()) {
    QRegularExpressionMatch m = it.next();
    marked += text.mid(pos, m.capturedStart() - pos);
    QString b = m.captured(0);
    b.insert(1, QStringLiteral(" ■"));
    qsizetype slash = b.indexOf('/');
    // The slash position is looked up after the first insertion, which has moved it by two units.
    if (slash >= 0) b.insert(slash + 1, QStringLiteral(" □"));
    marked += b;
    pos = m.capturedEnd();
  }
  marked += text.mid(pos);
  LetterOutcome l = letter_all(marked, false, env.random, env.log, nullptr);
  return EditResult{in.title, in.passage, "", ss(l.text), join_lines(l.answer_lines), ""};
}

// The question cell holds a passage with numbered brackets, then "Original Words:" and a list such
// as "(1) rise (2) fall". The list is parsed into a map by number, and letter_all adds each listed
// word to the answer line of its bracket.
Result<EditResult> vocab2(const EditItem& in, EditEnv& env) {
  const std::string marker = "Original Words:";
  std::size_t first = in.question.find(marker);
  std::size_t count = 0;
  // The marker has to occur exactly once, because a missing or repeated one leaves no clear border
  // between passage and list.
  for (std::size_t p = first; p != std::string::npos; p = in.question.find(marker, p + marker.size())) ++count;
  if (count != 1) {
    env.log.error("어휘 2단계 Error: 'Original Words:' appears " + std::to_string(count) +
                  " times - 어휘2단계 문제가 형식에 맞지 않습니다.");
    return silent_fail();
  }
  const std::string passage_part = in.question.substr(0, first);
  QString list = qs(in.question.substr(first + marker.size()));
  static const QRegularExpression close_then_char(QStringLiteral("\\)(?=\\S)"));
  // Gives "(1)rise" the same shape as "(1) rise", so the split on ") " further down finds its two
  // parts.
  list.replace(close_then_char, QStringLiteral(") "));
  std::map<int, std::string> words;
  // Splitting "(1) rise (2) fall" on " (" gives "(1) rise" and "2) fall". Just the first piece can
  // keep its opening bracket, which is why it is removed before the number is read.
  for (QString piece : list.split(QStringLiteral(" ("))) {
    piece = piece.trimmed();
    if (piece.isEmpty()) continue;
    QString core = piece;
    while (core.startsWith(')')) core.remove(0, 1);
    while (core.endsWith(')')) core.chop(1);
    QStringList parts = core.split(QStringLiteral(") "));
    bool ok = false;
    int number = parts.size() == 2 ? QString(parts[0]).remove('(').trimmed().toInt(&ok) : 0;
    if (!ok) {
      env.log.error("Error processing word '" + ss(piece) + "': not of the form (number) word");
      // A malformed entry is logged and left out; the rest of the list is still used.
      continue;
    }
    // If a number is listed twice, the later word wins.
    words[number] = ss(parts[1].trimmed());
  }
  LetterOutcome l = letter_all(qs(passage_part), true, env.random, env.log, &words);
  if (l.brackets == 0) {
    env.log.warning(in.title + ": Warning! No brackets found in the passage.");
  } else {
    // Has to come before rbegin, which must not be dereferenced on an empty map.
    if (words.empty()) return fail("the list of original words gives no number");
    const int max_list = words.rbegin()->first;
    // Compares just the highest numbers and only logs a difference, so the item is still printed.
    if (l.max_number != max_list)
      env.log.info(in.title + ": Error! The last number in the passage (" + std::to_string(l.max_number) +
                   ") does not match the last number in the original words (" + std::to_string(max_list) + ").");
  }
  return EditResult{in.title, in.passage, "", trim(ss(l.text)), join_lines(l.answer_lines), ""};
}

// Both English stems are swapped for one Korean stem, but only where the wording and the line
// break after it match exactly. The new stem stays at the head of the question, where stem_split
// takes everything before "①" as the stem.
Result<EditResult> underlined_meaning(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, kWhichOfThe);
  const std::string korean = "밑줄 친 ⓐ-ⓔ에 대한 설명으로 적절하지 않은 것을 고르시오.\n";
  std::string q = replace_all(c.from, "Which of the following understanding for ⓐ-ⓔ is NOT correct?\n", korean);
  q = replace_all(q, "Which of the following interpretations of ⓐ-ⓔ is NOT correct?\n", korean);
  return EditResult{in.title, c.before, "", q, in.answer, in.explanation};
}

// The phrase is read from the text before "Which of the", that is, from the passage. The line
// break after the English stem is not part of the match, so it still separates the new stem from
// the choices.
Result<EditResult> implied_meaning(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, kWhichOfThe);
  std::string q =
      replace_all(c.from, "Which of the following is the most appropriate meaning of the bracketed expression?",
                  implied_stem(first_double_bracket(c.before)));
  return EditResult{in.title, c.before, "", q, in.answer, in.explanation};
}

Result<EditResult> order(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, "(A) ");
  // Without the first part label there is no border between the given text and the parts to be
  // ordered, so the item fails instead of being printed uncut.
  if (!c.found) return fail("'(A) ' not found in the question");
  return EditResult{in.title, c.before, "", c.from, in.answer, in.explanation};
}

// The sentence to be inserted stands at the front as "❮…❯" and becomes the passage without its
// marks; the text after it becomes the question. Without a closing mark the passage stays empty
// and the whole cell is the question.
Result<EditResult> insertion(const EditItem& in, EditEnv&) {
  std::size_t close = in.question.find("❯");
  if (close == std::string::npos) return EditResult{in.title, "", "", in.question, in.answer, in.explanation};
  std::string sentence = in.question.substr(0, close + std::string("❯").size());
  // Trimmed first, because a leading space or line break would hide the opening mark from the test
  // below.
  sentence = trim(sentence);
  if (starts_with(sentence, "❮")) sentence = sentence.substr(std::string("❮").size());
  // The closing mark takes three bytes in UTF-8, which explains the 3 here and in close + 3 below.
  if (sentence.size() >= 3 && sentence.compare(sentence.size() - 3, 3, "❯") == 0) sentence.resize(sentence.size() - 3);
  return EditResult{in.title, trim(sentence), "", trim(in.question.substr(close + 3)), in.answer, in.explanation};
}

// The drill table: words in bracket marks on D8D8D8 shading, their rest hidden (problem page) or
// shown (answer key).
void draw_blank_drill(docx::Document& doc, const std::string& text, const std::string& explanation, bool show) {
  docx::Table& box = add_box(doc);
  docx::Cell& cell = box.cell(0, 0);
  const std::string grey = "D8D8D8";
  docx::Shading shade;
  shade.fill = grey;
  std::vector<std::string> lines = split_lines(text);
  static const QRegularExpression mark(QStringLiteral("\\[([^\\]]*)\\]"));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A cell starts out with one paragraph, so the first line goes there and only the later ones
    // add their own.
    docx::Paragraph& p = i == 0 ? cell.first_paragraph() : cell.add_paragraph();
    const QString line = qs(lines[i]);
    qsizetype pos = 0;
    auto it = mark.globalMatch(line);
    auto shaded = [&](const QString& t, bool hidden) {
      // Hidden text is still written, in the colour of its shading, so the gap is as wide as the
      // word and the text remains in the document.
      p.add_run(ss(t)).colour(hidden && !show ? grey : "000000").shade(shade);
    };
    while (it.hasNext()) {
      QRegularExpressionMatch m = it.next();
      if (m.capturedStart() > pos) p.add_run(ss(line.mid(pos, m.capturedStart() - pos)));
      const QString word = m.captured(1);
      // "[rise]" turns into a shaded space, a black "r", "ise" in grey or black, and three more
      // shaded spaces. An empty "[]" gives only the shaded spaces.
      shaded(QStringLiteral(" "), true);
      if (!word.isEmpty()) {
        // A first character outside the basic plane takes two UTF-16 units; cutting after one
        // would tear it apart.
        const int first_len = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        shaded(word.left(first_len), false);
        if (word.size() > first_len) shaded(word.mid(first_len), true);
      }
      shaded(QStringLiteral("   "), true);
      pos = m.capturedEnd();
    }
    if (pos < line.size()) p.add_run(ss(line.mid(pos)));
  }
  if (!trim(explanation).empty())
    for (const std::string& l : split_lines(explanation)) doc.add_paragraph("", l);
}

// Draws the exercise at once and returns the question text as the answer too, because its brackets
// hold the solutions.
Result<EditResult> blank_drill(const EditItem& in, EditEnv& env) {
  draw_blank_drill(*env.doc, in.question, in.explanation, false);
  return EditResult{in.title, in.passage, "", in.question, in.question, in.explanation};
}

// Draws the same table with the words visible. Passage, question and explanation come back empty,
// since everything to be printed is already in the document.
Result<EditResult> blank_drill_answer(const EditItem& in, EditEnv& env) {
  draw_blank_drill(*env.doc, in.question, in.explanation, true);
  env.doc->add_paragraph("Normal_modified");
  return EditResult{in.title, "", "", "", in.question, ""};
}

// Draws the passage with the connectives blanked out, then one block per numbered gap with its
// options on a single tabbed line. The returned passage and question keep their brackets, as the
// blanking works on a copy.
Result<EditResult> connectives(const EditItem& in, EditEnv& env) {
  docx::Document& doc = *env.doc;
  Cut c = cut_at(in.question, "(1) ");
  static const QRegularExpression bracket(QStringLiteral("\\[[^\\]]*\\]"));
  static const QRegularExpression marks(QStringLiteral("\\<([^>]*)\\>|\\[([^\\]]*)\\]"));
  QString boxed = qs(c.before);
  // Each bracketed connective becomes the same six underscores, so the length of the gap does not
  // give the word away.
  boxed.replace(bracket, QStringLiteral("______"));
  docx::Table& box = add_box(doc);
  std::vector<std::string> lines = split_lines(ss(boxed));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    docx::Paragraph& p = i == 0 ? box.cell(0, 0).first_paragraph() : box.cell(0, 0).add_paragraph();
    p.style = "Normal_modified";
    const QString line = qs(lines[i]);
    qsizetype pos = 0;
    auto it = marks.globalMatch(line);
    while (it.hasNext()) {
      QRegularExpressionMatch m = it.next();
      if (m.capturedStart() > pos) p.add_run(ss(line.mid(pos, m.capturedStart() - pos)));
      QString inner = m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2);
      if (!inner.isEmpty()) p.add_run(ss(inner)).bold().underline();
      pos = m.capturedEnd();
    }
    if (pos < line.size()) p.add_run(ss(line.mid(pos)));
  }
  QString rest = qs(trim(c.from));
  // Breaks only at a line break followed by "(", and the lookahead leaves that bracket with the
  // next piece. The option lines of a gap therefore stay with its number.
  static const QRegularExpression piece_break(QStringLiteral("\\n(?=\\()"));
  QStringList pieces = rest.split(piece_break);
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    std::vector<std::string> piece_lines = split_lines(ss(pieces[i].trimmed()));
    doc.add_paragraph("Normal_modified", piece_lines.empty() ? std::string() : piece_lines[0]);
    docx::Paragraph& options = doc.add_paragraph("Normal_modified");
    std::string joined;
    for (std::size_t k = 1; k < piece_lines.size(); ++k) {
      if (k > 1) joined += '\t';
      joined += piece_lines[k];
    }
    if (!joined.empty()) options.add_run(joined);
    // Sets one stop for each tab, one fewer than there are options: four options give stops at
    // 1.5, 3.0 and 4.5 inches.
    for (std::size_t k = 1; k + 1 < piece_lines.size(); ++k)
      options.left_tabs.push_back(docx::dxa_from_inches(1.5 * static_cast<double>(k)));
    if (i + 1 < pieces.size()) doc.add_paragraph("Normal_modified");
  }
  return EditResult{in.title, c.before, "", c.from, in.answer, in.explanation};
}

std::string blank_before_option_lines(const std::string& text) {
  std::vector<std::string> lines = split_lines(text), out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line is exempt so that the text does not begin with an empty line. The test is
    // just an opening bracket, so any other line starting with one is set apart as well.
    if (i > 0 && starts_with(lines[i], "(")) out.emplace_back();
    out.push_back(lines[i]);
  }
  std::string joined = join_lines(out);
  while (!joined.empty() && (joined.back() == '\n' || joined.back() == '\r')) joined.pop_back();
  return joined;
}

// Cuts at "(1) " by hand instead of with cut_at, so only line breaks at the end of the passage are
// removed and other spacing is kept. Without the marker the passage is empty.
Result<EditResult> vocab_review(const EditItem& in, EditEnv&) {
  std::size_t at = in.question.find("(1) ");
  std::string passage = at == std::string::npos ? std::string() : in.question.substr(0, at);
  std::string question = at == std::string::npos ? in.question : in.question.substr(at);
  while (!passage.empty() && (passage.back() == '\n' || passage.back() == '\r')) passage.pop_back();
  return EditResult{in.title, passage, "", blank_before_option_lines(question), in.answer, in.explanation};
}

Result<EditResult> content_review(const EditItem& in, EditEnv&) {
  return EditResult{in.title, in.passage, "", blank_before_option_lines(in.question), in.answer, in.explanation};
}

Result<EditResult> parallel(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, "[Question]");
  // The label serves only as a border, so it is removed when present; otherwise the whole cell
  // goes on as the question.
  std::string q = c.found ? trim(c.from.substr(std::string("[Question]").size())) : c.from;
  return EditResult{in.title, c.before, "", q, in.answer, in.explanation};
}

// Prints the lines itself with each "아닌" in bold underline. The returned question is not printed
// twice, because draw_problem_layout has no branch that matches the two keys of this function.
Result<EditResult> word_quiz(const EditItem& in, EditEnv& env) {
  for (const std::string& line : split_lines(in.question)) {
    docx::Paragraph& p = env.doc->add_paragraph("Normal_modified");
    std::string_view rest = line;
    for (std::size_t at; (at = rest.find("아닌")) != std::string_view::npos;) {
      if (at) p.add_run(rest.substr(0, at));
      p.add_run("아닌").bold().underline();
      // Moves past the word just printed, so the next search cannot find it again and the loop
      // ends.
      rest = rest.substr(at + std::string("아닌").size());
    }
    if (!rest.empty()) p.add_run(rest);
    p.left_tabs = {docx::dxa_from_inches(1.5), docx::dxa_from_inches(3.0), docx::dxa_from_inches(4.5),
                   docx::dxa_from_inches(6.0)};
  }
  return same(in);
}

// Text before "아래 주어진" becomes the passage. The marker is put back in front of the rest with
// exactly one space, however it was spaced in the cell.
Result<EditResult> definition_quiz(const EditItem& in, EditEnv&) {
  const std::string marker = "아래 주어진";
  std::size_t at = in.question.find(marker);
  if (at == std::string::npos)
    return EditResult{in.title, in.passage, "", trim(in.question), in.answer, in.explanation};
  return EditResult{in.title,  trim(in.question.substr(0, at)),
                    "",        "아래 주어진 " + trim(in.question.substr(at + marker.size())),
                    in.answer, in.explanation};
}

// ---- mock-test functions ----------------------------------------------------------------

EditResult six(const EditItem& in, std::string passage, std::string stem, std::string question) {
  return {in.title, std::move(passage), std::move(stem), std::move(question), in.answer, in.explanation};
}

// The new stem goes to the title line, so the stored one is removed from the question. The removal
// needs the exact stored sentence; another wording stays above the choices.
Result<EditResult> mock_vocab3(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, kUnderlinedPart);
  return six(in, c.before, "다음 글의 밑줄 친 부분 중, 문맥상 낱말의 쓰임이 적절하지 않은 것은?",
             trim(replace_all(c.from, "밑줄 친 부분 중 문맥상 적절하지 않은 것을 고르시오.", "")));
}

// Same steps as mock_vocab3 with the two grammar sentences.
Result<EditResult> mock_grammar2(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, kUnderlinedPart);
  return six(in, c.before, "다음 글의 밑줄 친 부분 중, 어법상 적절하지 않은 것은?",
             trim(replace_all(c.from, "밑줄 친 부분 중 어법상 틀린 것을 고르시오.", "")));
}

const char* const kCircled[] = {"①", "②", "③", "④", "⑤"};

// Converts "(1)" to "(5)"; a higher number such as "(6)" keeps its brackets.
std::string circle_numbers(std::string text) {
  for (int i = 0; i < 5; ++i) text = replace_all(text, "(" + std::to_string(i + 1) + ")", kCircled[i]);
  return text;
}

// Rebuilds a list of true and false statements as a multiple-choice question. With the answers 1
// T, 2 F, 3 T, 4 F, 5 F there are two T, so the stem asks for the two matching statements and the
// answer is "①③".
Result<EditResult> mock_true_false(const EditItem& in, EditEnv&) {
  std::string question = replace_all(circle_numbers(in.question), "❮ T / F ❯", "");
  int t_count = 0;
  // Counts each capital T in the cell, so the answer text may hold none besides the verdicts.
  for (char c : in.answer) t_count += c == 'T';
  struct Choice {
    const char* stem;
    char mark;
  };
  // Indexed by the number of true statements less one, for five statements in total: three T leave
  // two F to find, and four T leave one.
  static const Choice choices[] = {{"다음 글의 내용과 일치하는 것을 고르시오.", 'T'},
                                   {"다음 글의 내용과 일치하는 것을 2개 고르시오.", 'T'},
                                   {"다음 글의 내용과 일치하지 않는 것을 2개 고르시오.", 'F'},
                                   {"다음 글의 내용과 일치하지 않는 것을 고르시오.", 'F'}};
  // With no T, or more than four, the table has no stem to offer, and the index below would leave
  // its bounds.
  if (t_count < 1 || t_count > 4) return fail("the answer holds " + std::to_string(t_count) + " true statements");
  const Choice& choice = choices[t_count - 1];
  static const QRegularExpression number(QStringLiteral("\\((\\d+)\\)"));
  std::string answer;
  for (const std::string& line : split_lines(in.answer)) {
    if (line.find(choice.mark) == std::string::npos) continue;
    QRegularExpressionMatch m = number.match(qs(line));
    int n = m.hasMatch() ? m.captured(1).toInt() : 0;
    // Also keeps the index into kCircled between 0 and 4.
    if (n < 1 || n > 5) return fail("answer line without a statement number: " + line);
    answer += kCircled[n - 1];
  }
  // The explanation gets circled numbers as well, so that it refers to the statements as they are
  // now printed.
  return EditResult{in.title, in.passage, choice.stem, question, answer, circle_numbers(in.explanation)};
}

// Unlike underlined_meaning, this takes the English stems out altogether, as the Korean one is
// printed with the title.
Result<EditResult> mock_underlined(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, kWhichOfThe);
  std::string q = replace_all(c.from, "Which of the following understanding for ⓐ-ⓔ is NOT correct?\n", "");
  q = replace_all(q, "Which of the following interpretations of ⓐ-ⓔ is NOT correct?\n", "");
  return six(in, c.before, "밑줄 친 ⓐ-ⓔ에 대한 설명으로 적절하지 않은 것을 고르시오.", q);
}

Result<EditResult> mock_implied(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, kWhichOfThe);
  std::string q =
      replace_all(c.from, "Which of the following is the most appropriate meaning of the bracketed expression?\n", "");
  // The phrase comes from the passage part, whose brackets are left in place.
  return six(in, c.before, implied_stem(first_double_bracket(c.before)), q);
}

Result<EditResult> mock_blank(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, kWhichOfThe);
  // Removes the square brackets but not the words inside them.
  std::string passage = replace_all(replace_all(c.before, "[", ""), "]", "");
  return six(in, passage, "다음 빈칸에 들어갈 말로 가장 적절한 것을 고르시오.",
             drop_lines_starting(c.from, "Which of the following"));
}

// Reads the number of answers from the English stem. The trailing space belongs to the result, so
// the sentence reads correctly both with and without a count.
std::string answer_count(const std::string& question) {
  if (contains(question, "Choose Two")) return "2개 ";
  if (contains(question, "Choose Three")) return "3개 ";
  return "";
}

Result<EditResult> mock_inference(const EditItem& in, EditEnv&) {
  // The count is read from the full question, because the line that contains it is dropped from
  // the printed one.
  return six(in, in.passage, "다음 글을 바탕으로 추론할 수 있는 것을 " + answer_count(in.question) + "고르시오.",
             drop_lines_starting(in.question, "Which of the following"));
}

Result<EditResult> mock_no_inference(const EditItem& in, EditEnv&) {
  return six(in, in.passage, "다음 글을 바탕으로 추론할 수 없는 것을 " + answer_count(in.question) + "고르시오.",
             drop_lines_starting(in.question, "Which of the following"));
}

Result<EditResult> mock_order(const EditItem& in, EditEnv& env) {
  Result<EditResult> r = order(in, env);
  // The stem is set only on success; an error from order passes through with its message.
  if (r) r->stem = "주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.";
  return r;
}

Result<EditResult> mock_insertion(const EditItem& in, EditEnv& env) {
  Result<EditResult> r = insertion(in, env);
  if (r) r->stem = "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.";
  return r;
}

// For items whose passage has its own cell: the question just loses the lines that begin with
// Drop, and Stem goes to the title line.
template <const char* Stem, const char* Drop>
Result<EditResult> mock_drop(const EditItem& in, EditEnv&) {
  return six(in, in.passage, Stem, drop_lines_starting(in.question, Drop));
}
constexpr char kTopicStem[] = "다음 글의 주제로 가장 적절한 것은?";
constexpr char kTitleStem[] = "다음 글의 제목으로 가장 적절한 것은?";
constexpr char kGistStem[] = "다음 글의 요지로 가장 적절한 것은?";
constexpr char kWhatIsTheMost[] = "What is the most";
constexpr char kGistDrop[] = "윗글의 요지로";
constexpr char kSummaryStem[] =
    "다음 글의 내용을 한 문장으로 요약하고자 한다. 빈칸 (A), (B)에 들어갈 말로 가장 적절한 것은?";

// The question is passed on whole; draw_summary_block removes the stored stem and separates the
// summary from the choices.
Result<EditResult> mock_summary(const EditItem& in, EditEnv&) { return six(in, in.passage, kSummaryStem, in.question); }

std::string first_match_on_line(const std::string& text, const QRegularExpression& re) {
  QRegularExpressionMatch m = re.match(qs(text));
  return m.hasMatch() ? ss(m.captured(0)) : std::string();
}

// The stem is copied, not cut out. draw_composition_block finds it again with the same pattern and
// removes it there, so the two patterns must stay alike; this also holds for mock_composition2.
Result<EditResult> mock_composition1(const EditItem& in, EditEnv&) {
  static const QRegularExpression re(QStringLiteral("다음의 밑줄 친[^\\n]*?\\)"));
  return six(in, in.passage, first_match_on_line(in.question, re), in.question);
}

Result<EditResult> mock_composition2(const EditItem& in, EditEnv&) {
  static const QRegularExpression re(QStringLiteral("\\[보기\\]에[^\\n]*?\\)"));
  return six(in, in.passage, first_match_on_line(in.question, re), in.question);
}

// ---- past-exam functions ----------------------------------------------------------------

std::string remove_square_brackets(std::string s) { return replace_all(replace_all(std::move(s), "[", ""), "]", ""); }

// Stem, passage and choices share the question cell. Choices start at the first "① ", and in front
// of it the lines beginning with "다음 글" form the stem. Without "① " the whole cell is the
// question, and stem and passage are empty.
Result<EditResult> past_reading(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, "① ");
  auto [stem, passage] = pick_lines_starting(remove_square_brackets(c.before), "다음 글");
  return six(in, passage, stem, c.from);
}

Result<EditResult> past_blank(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, "① ");
  auto [stem, passage] = pick_lines_starting(remove_square_brackets(c.before), "다음 빈칸에");
  return six(in, passage, stem, c.from);
}

Result<EditResult> past_implied(const EditItem& in, EditEnv&) {
  Cut c = cut_at(in.question, "① ");
  // The stored stem line is discarded and built anew from the bracketed phrase. The brackets are
  // therefore not stripped here, as past_reading and past_blank do.
  auto [dropped, passage] = pick_lines_starting(c.before, "밑줄 친");
  (void)dropped;
  return six(in, passage, implied_stem(first_double_bracket(c.before)), c.from);
}

// Everything except the stem lines goes into the passage and the question stays empty, so marks
// and choices are printed within the box.
Result<EditResult> past_grammar_vocab(const EditItem& in, EditEnv&) {
  auto [stem, passage] = pick_lines_starting(in.question, "다음 글의");
  return six(in, passage, stem, "");
}

// The reverse of past_grammar_vocab: the text goes into the question, which the past-exam page
// prints without a box.
Result<EditResult> past_irrelevant(const EditItem& in, EditEnv&) {
  auto [stem, rest] = pick_lines_starting(in.question, "다음 글");
  return six(in, "", stem, rest);
}

Result<EditResult> past_order(const EditItem& in, EditEnv&) {
  const std::string stem = "주어진 글 다음에 이어질 글의 순서로 가장 적절한 것을 고르시오.";
  Cut c = cut_at(in.question, "(A) ");
  if (!c.found) return fail("'(A) ' not found in the question");
  // The stored stem can stand in front of the given text; it is removed because the fixed stem is
  // returned separately.
  return six(in, trim(replace_all(c.before, stem, "")), stem, c.from);
}

// The given sentence ends at the first "]]". Everything up to there, without double brackets and
// stem, is the passage, and the rest is the question. Without "]]" the passage is empty.
Result<EditResult> past_insertion(const EditItem& in, EditEnv&) {
  const std::string stem = "글의 흐름으로 보아, 주어진 문장이 들어가기에 가장 적절한 곳을 고르시오.";
  std::size_t at = in.question.find("]]");
  if (at == std::string::npos) return six(in, "", stem, trim(replace_all(in.question, stem, "")));
  std::string head = in.question.substr(0, at + 2);
  head = replace_all(replace_all(head, "[[", ""), "]]", "");
  return six(in, trim(replace_all(head, stem, "")), stem, trim(in.question.substr(at + 2)));
}

Result<EditResult> past_summary(const EditItem& in, EditEnv&) {
  std::vector<std::string> lines = split_lines(in.question);
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (contains(lines[i], "(A)__")) last = i;
  std::string question;
  if (last) {
    std::vector<std::string> tail(lines.begin() + static_cast<std::ptrdiff_t>(*last), lines.end());
    question = trim(replace_all(join_lines(tail), kSummaryStem, ""));
  }
  return six(in, in.passage, kSummaryStem, question);
}

Result<EditResult> past_long_reading(const EditItem& in, EditEnv&) {
  const std::string stem = "다음 글을 읽고, 물음에 답하시오.";
  // Only the stem and the passage are used for printing a set; the page handler splits the
  // sub-questions from the raw cell itself.
  Cut c = cut_at(in.question, "문제1");
  if (!c.found) return fail("'문제1' not found in the question");
  return six(in, trim(replace_all(c.before, stem, "")), stem, c.from);
}

}  // namespace

// Both levels lead to the same edit function, and a suffix added by the caller survives:
// "내용일치(한)_Hard_실모" becomes "내용일치한_편집_실모".
std::string function_name_for(std::string key) {
  key = replace_all(std::move(key), "_Normal", "_편집");
  key = replace_all(std::move(key), "_Hard", "_편집");
  return replace_all(std::move(key), "내용일치(한)", "내용일치한");
}

// Gives other code the plain lettering used by vocab1: brackets without stored numbers and answer
// lines without original words.
Lettering letter_choices(const std::string& text, const std::function<double()>& random, Logger& log) {
  LetterOutcome l = letter_all(qs(text), false, random, log, nullptr);
  return {ss(l.text), join_lines(l.answer_lines)};
}

// Built on the first call and then shared. Keys must be spelled as function_name_for returns them,
// or the lookup fails; registering a key twice keeps the later function.
const std::map<std::string, EditEntry, std::less<>>& function_map() {
  static const std::map<std::string, EditEntry, std::less<>> map = [] {
    std::map<std::string, EditEntry, std::less<>> m;
    // The flag decides whether env.doc is set. A function that dereferences it has to be
    // registered through with_doc, or it would meet a null pointer.
    auto plain = [&](const char* key, EditFunction f) { m[key] = {f, false}; };
    auto with_doc = [&](const char* key, EditFunction f) { m[key] = {f, true}; };
    with_doc("어휘1단계_편집", vocab1);
    with_doc("어휘2단계_편집", vocab2);
    plain("어휘3단계_편집", cut_function<kUnderlinedPart>);
    for (const char* k :
         {"내용일치_편집", "내용일치한_편집", "추론_편집", "추론불가_편집", "주제_편집", "제목_편집", "요지_편집",
          "요약_편집", "영작1_편집", "영작2_편집", "동반의어_편집", "영영정의_편집", "요약문_편집", "커스텀_편집"})
      plain(k, unchanged);
    plain("밑줄의미_편집", underlined_meaning);
    plain("함축의미_편집", implied_meaning);
    plain("빈칸추론_편집", cut_function<kWhichOfThe>);
    plain("순서_편집", order);
    plain("삽입_편집", insertion);
    with_doc("빈칸암기_편집", blank_drill);
    with_doc("빈칸암기_정답_편집", blank_drill_answer);
    with_doc("연결어_편집", connectives);
    plain("어휘종합_편집", vocab_review);
    plain("내용종합_편집", content_review);
    plain("동형문제_편집", parallel);
    with_doc("동반의어문제1_편집", word_quiz);
    with_doc("동반의어문제2_편집", word_quiz);
    with_doc("영영정의문제_편집", definition_quiz);
    with_doc("어법1단계_편집", grammar1);
    plain("어법2단계_편집", cut_function<kUnderlinedPart>);

    // The entries with the suffixes 실모 and 기출 are registered without the document. The page
    // handlers can thus check the answer before anything of the item is printed.
    plain("어휘3단계_편집_실모", mock_vocab3);
    plain("내용일치_편집_실모", mock_true_false);
    plain("내용일치한_편집_실모", mock_true_false);
    plain("밑줄의미_편집_실모", mock_underlined);
    plain("함축의미_편집_실모", mock_implied);
    plain("빈칸추론_편집_실모", mock_blank);
    plain("추론_편집_실모", mock_inference);
    plain("추론불가_편집_실모", mock_no_inference);
    plain("순서_편집_실모", mock_order);
    plain("삽입_편집_실모", mock_insertion);
    plain("주제_편집_실모", mock_drop<kTopicStem, kWhatIsTheMost>);
    plain("제목_편집_실모", mock_drop<kTitleStem, kWhatIsTheMost>);
    plain("요지_편집_실모", mock_drop<kGistStem, kGistDrop>);
    plain("어법2단계_편집_실모", mock_grammar2);
    plain("요약_편집_실모", mock_summary);
    plain("영작1_편집_실모", mock_composition1);
    plain("영작2_편집_실모", mock_composition2);
    plain("동형문제_편집_실모", parallel);

    for (const char* k :
         {"목적_편집_기출", "심경_편집_기출", "주장_편집_기출", "요지_편집_기출", "주제_편집_기출", "제목_편집_기출"})
      plain(k, past_reading);
    plain("함축의미_편집_기출", past_implied);
    plain("어법_편집_기출", past_grammar_vocab);
    plain("어휘_편집_기출", past_grammar_vocab);
    plain("빈칸추론_편집_기출", past_blank);
    plain("무관한문장_편집_기출", past_irrelevant);
    plain("순서_편집_기출", past_order);
    plain("삽입_편집_기출", past_insertion);
    plain("요약_편집_기출", past_summary);
    plain("장문독해1_편집_기출", past_long_reading);
    plain("장문독해2_편집_기출", past_long_reading);
    return m;
  }();
  return map;
}

EditResult process_question_part(docx::Document& doc, const std::string& function_name, const EditItem& item,
                                 Logger& log, const std::function<double()>& random, std::string_view sheet,
                                 std::string_view item_id) {
  // The question is left empty, so a failed item does not print its raw cell, while title,
  // passage, answer and explanation are kept.
  const EditResult fallback{item.title, item.passage, "", "", item.answer, item.explanation};
  const auto& map = function_map();
  auto it = map.find(function_name);
  if (it == map.end()) {
    log.error("Function " + function_name + " not found in FUNCTION_MAP.");
    return fallback;
  }
  EditEnv env{it->second.takes_doc ? &doc : nullptr, log, random};
  Result<EditResult> r = it->second.function(item, env);
  if (!r) {
    if (!r.message().empty()) {
      std::string where;
      if (!sheet.empty()) where += "시트 '" + std::string(sheet) + "', ";
      if (!item_id.empty()) where += "지문번호 " + std::string(item_id) + ", ";
      // Turns the last ", " into ": ", so that a place such as "지문번호 3, " leads into the message
      // as "지문번호 3: ".
      if (!where.empty()) where.replace(where.size() - 2, 2, ": ");
      log.error("Error executing " + function_name + ": " + where + r.message());
    }
    return fallback;
  }
  return *r;
}

// "문제1) Why? 문제2) How?" gives the pairs "문제1)", "Why?" and "문제2)", "How?". Text before the first
// marker is dropped, and without a marker the result is empty.
std::vector<std::pair<std::string, std::string>> split_multi_questions(const std::string& text) {
  static const QRegularExpression marker(QStringLiteral("문제\\d+\\)"));
  const QString t = qs(text);
  std::vector<std::pair<std::string, std::string>> out;
  // The matches are collected first because a body ends where the next marker starts; the last one
  // runs to the end of the text.
  std::vector<QRegularExpressionMatch> hits;
  auto it = marker.globalMatch(t);
  while (it.hasNext()) hits.push_back(it.next());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    qsizetype end = i + 1 < hits.size() ? hits[i + 1].capturedStart() : t.size();
    out.emplace_back(ss(hits[i].captured(0).trimmed()),
                     ss(t.mid(hits[i].capturedEnd(), end - hits[i].capturedEnd()).trimmed()));
  }
  return out;
}

// Takes each non-space character as one answer, so "③ ①⑤" gives three. An answer of several
// characters would be split up and shift the ones after it.
std::vector<std::string> split_answers(const std::string& text) {
  std::vector<std::string> out;
  const QString t = qs(text);
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (t.at(i).isSpace()) continue;
    int len = t.at(i).isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
    out.push_back(ss(t.mid(i, len)));
    // Skips the second half of a surrogate pair; for ordinary characters this adds nothing.
    i += len - 1;
  }
  return out;
}

// Uses the same splitter as the questions, so the keys have the same form, such as "문제1)", and the
// page handler can look them up directly. If a marker is repeated, the later text replaces the
// earlier one.
std::map<std::string, std::string> split_explanations(const std::string& text) {
  std::map<std::string, std::string> out;
  for (auto& [marker, body] : split_multi_questions(text)) out[marker] = body;
  return out;
}

}  // namespace kestrin::word_export

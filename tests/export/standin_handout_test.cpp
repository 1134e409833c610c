// The first handout a new user makes: every type and level the stand-in backend answers, and a
// mock test of every mock-test type, split as a run splits them, exported by the real converter,
// reread by python-docx and laid out by LibreOffice. Looked at as a teacher would: every box holds
// its passage, every stem is whole and outside the box, no mark is left literal, the choices stand
// in their place and the mock test is numbered without gaps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "converter_fixture.hpp"
#include "generation/core/result_split.hpp"
#include "generation/core/sample_results.hpp"
#include "generation/run/first_pass_steps.hpp"
#include "shell/core/question_types.hpp"

namespace kestrin::test {
namespace standin_handout {

using nlohmann::json;
using nlohmann::ordered_json;

class PlainTagger : public PosTagger {
 public:
  std::vector<TaggedToken> tag(std::string_view s) const override { return {{std::string(s.substr(0, 1)), "nn"}}; }
};

// Passages as a teacher pastes them: eight to nine sentences of eight words or more.
const std::vector<std::pair<std::string, std::string>> kPassages = {
    {"1-01",
     "Many students believe that memory works like a simple camera that records every moment. In fact, the brain "
     "rebuilds each event from small pieces every time we recall it. Researchers have found that people often add "
     "details that never really happened at all. This shows that remembering is a creative process rather than a "
     "faithful copy. Because of this, strong feelings can increase our confidence without making us more accurate. "
     "Teachers can protect their students from false certainty by asking them to check their notes. Regular reviews "
     "spaced over several days help the brain keep the right details. In the end, a good memory depends on careful "
     "habits more than on natural talent."},
    {"1-02",
     "The ancient city grew rapidly along the banks of a wide river. Farmers traded their grain for tools, and the "
     "busy markets expanded every single year. Over time, the growing population demanded clean water for every "
     "household. Engineers designed long canals to protect the fields from sudden floods. Their careful work helped "
     "the city become rich and strong for centuries. Visitors from distant lands came to admire the gardens and the "
     "temples. Historians still study the old records to learn how the people lived. Today the ruins remind us that "
     "clever planning can shape the future of a whole region."},
    {"1-03",
     "Scientists once thought that plants simply waited for sunlight and water. Recent studies show that roots can "
     "sense the soil and search for food. Some plants even warn their neighbours when hungry insects begin to "
     "attack. They release chemicals into the air that other plants quickly notice. The neighbours then prepare "
     "their own defences before the insects arrive. This kind of signal works much like a simple conversation. "
     "Gardeners who understand these signals can grow healthier crops with fewer chemicals. Such findings change "
     "the way we think about the quiet green world around us."},
};

const std::string& passage_of(const std::string& id) {
  for (const auto& [pid, text] : kPassages)
    if (pid == id) return text;
  return kPassages[0].second;
}

// Every type-level key the stand-in answers: both tabs of the make-questions window.
std::vector<std::string> answered_keys() {
  std::vector<std::string> keys;
  for (const auto& list : {문제rows(), 자료rows()})
    for (const auto& type : list) {
      if (type == "음성파일") continue;  // made by the speech service
      keys.push_back(type_level_key(type, "Normal"));
      if (list_contains(문제rows_with_hard_level(), type)) keys.push_back(type_level_key(type, "Hard"));
    }
  return keys;
}

std::vector<std::string> mock_keys() {
  std::vector<std::string> keys;
  for (const auto& type : 실모rows()) {
    keys.push_back(type_level_key(type, "Normal"));
    if (list_contains(실모rows_with_hard_level(), type)) keys.push_back(type_level_key(type, "Hard"));
  }
  return keys;
}

std::string type_of(const std::string& key) { return key.substr(0, key.rfind('_')); }

// The passage's sentences, as written.
std::vector<std::string> sentences_of(const std::string& passage) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t p = passage.find(". "); from < passage.size(); p = passage.find(". ", from)) {
    const std::size_t end = p == std::string::npos ? passage.size() : p + 1;
    out.push_back(passage.substr(from, end - from));
    from = end + 1;
    if (p == std::string::npos) break;
  }
  return out;
}

// Distinct lower-case words of four letters or more.
std::set<std::string> long_words(const std::string& text) {
  std::set<std::string> out;
  std::string w;
  for (char ch : text + " ") {
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else {
      if (w.size() >= 4) out.insert(w);
      w.clear();
    }
  }
  return out;
}

std::size_t count_of(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

// One printed item: where it sits, its boxes (one-cell tables) and its other paragraphs.
struct Item {
  std::string where;  // the section title and the item's heading or title line
  std::string key;    // its type-level key
  std::string passage_id;
  std::string title_line;  // mock-test items: the numbered title line
  std::vector<std::string> boxes;
  std::vector<std::string> lines;          // non-empty paragraphs outside boxes, in order
  std::vector<std::string> after_box;      // of them, those after the first box
  bool has_word_table = false;
  std::string all() const {
    std::string s = title_line;
    for (const auto& b : boxes) s += "\n" + b;
    for (const auto& l : lines) s += "\n" + l;
    return s;
  }
};

// The items of the problem pages, cut at the item headings of type sheets (style Heading_num)
// and at the numbered title lines of the mock test (style Normal_left).
std::vector<Item> problem_items(const json& body, const std::vector<std::string>& mock_rows) {
  std::vector<Item> items;
  std::string section;
  std::size_t mock_index = 0;
  static const std::regex numbered_title(R"(^\d+\..*)");
  for (const auto& b : body["body"]) {
    if (b.contains("p")) {
      const std::string style = b["p"]["style"], text = b["p"]["text"];
      if (style == "Heading 1") {
        if (text == "정답 및 해설") break;
        section = text;
        continue;
      }
      if (style == "Heading_num") {
        Item it;
        it.where = section + " / " + text;
        it.key = section.substr(section.find(". ") + 2);
        it.passage_id = text;
        items.push_back(it);
        continue;
      }
      if (style == "Normal_left" && std::regex_match(text, numbered_title) && section.find("실전모의고사") != std::string::npos) {
        Item it;
        it.where = section + " / " + text;
        if (mock_index < mock_rows.size()) {
          const std::string& row = mock_rows[mock_index];
          it.passage_id = row.substr(0, row.find(" // "));
          it.key = row.substr(row.find(" // ") + 4);
        }
        ++mock_index;
        it.title_line = text;
        items.push_back(it);
        continue;
      }
      if (items.empty() || text.find_first_not_of(" \t\n") == std::string::npos) continue;
      items.back().lines.push_back(text);
      if (!items.back().boxes.empty()) items.back().after_box.push_back(text);
    } else if (b.contains("table") && !items.empty()) {
      const auto& rows = b["table"];
      if (rows.size() == 1 && rows[0].size() == 1)
        items.back().boxes.push_back(rows[0][0]);
      else
        items.back().has_word_table = true;
    }
  }
  return items;
}

// Types whose item has no passage box: word tables, free texts and the quiz lines.
bool without_box(const std::string& type) {
  return type == "동반의어" || type == "영영정의" || type == "커스텀" || type == "요약문" || type == "동반의어문제1" ||
         type == "동반의어문제2";
}

// Types whose last five lines are the five choices ① to ⑤.
bool five_choices(const std::string& key) {
  const std::string type = type_of(key);
  if (type == "순서") return key.ends_with("_Normal");
  return type == "밑줄의미" || type == "함축의미" || type == "빈칸추론" || type == "추론" || type == "추론불가" ||
         type == "주제" || type == "제목" || type == "요지" || type == "요약" || type == "동형문제";
}

TEST(StandInHandout, EveryTypeAndLevelAndAMockTestPrintAsATeacherWouldHandThemOut) {
  TempDir dir;
  PlainTagger tagger;
  // Type sheets: the first passage, every key, split as the run splits it.
  ordered_json sheets = ordered_json::object();
  ordered_json queue = ordered_json::array();
  for (const auto& [id, text] : kPassages) queue.push_back(ordered_json::array({id, text}));
  sheets["대기열"] = queue;
  const std::string& passage = kPassages[0].second;
  const std::string id = kPassages[0].first;
  for (const std::string& key : answered_keys()) {
    std::mt19937 rng(7);
    const std::string text = sample_result_text(key, id, passage);
    const SplitResult r = process_result_based_on_sheet_type(text, key, passage, id, tagger, rng);
    ASSERT_FALSE(r.failed) << key << "\n" << text;
    sheets[key] = ordered_json::array({ordered_json::array({id, passage, r.question, r.answer, r.explanation})});
  }
  const auto workbook = dir / "handout.xlsx";
  make_workbook(workbook, sheets);

  // A composed mock test of every mock-test type and level, over the three passages.
  std::vector<std::string> mock_ids, keys = mock_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) mock_ids.push_back(kPassages[i % kPassages.size()].first);
  {
    xlsx::Workbook wb;
    HeldWorkbook held(wb);
    ASSERT_TRUE(held.open(workbook));
    MockTestStep step;
    step.manual = std::make_pair(mock_ids, keys);
    step.fetch = [](const std::string& key, const std::string& pid, const std::string& sent) {
      return std::optional<std::string>(sample_result_text(key, pid, sent));
    };
    step.load_sample = [] {
      return std::optional<std::string>(
          "[Passage]\nA sample passage.\n[Question]\nA sample question?\n[Answer]\n①\n[Explanation]\nWhy.");
    };
    step.tagger = &tagger;
    step.stop_requested = [] { return false; };
    std::vector<std::string> boxes;
    step.show_error_box = [&](const std::string& t) { boxes.push_back(t); };
    const MockTestOutcome out = process_excel_실모(held, step);
    ASSERT_EQ(out.sheet, "실전모의고사 1회") << out.error;
    ASSERT_EQ(out.written, static_cast<int>(keys.size())) << ::testing::PrintToString(boxes);
  }
  std::vector<std::string> mock_rows;
  for (std::size_t i = 0; i < keys.size(); ++i) mock_rows.push_back(mock_ids[i] + " // " + keys[i]);
  sheets["실전모의고사 1회"] = ordered_json::array();

  word_export::ExportRequest request = request_for(workbook, dir / "handout.docx", sheets, id);
  RecordedRun run;
  LogCapture log;
  ASSERT_TRUE(run.run(request)) << ::testing::PrintToString(log.messages());
  EXPECT_TRUE(run.errors.empty()) << ::testing::PrintToString(run.errors);
  for (const auto& m : log.messages()) EXPECT_EQ(m.find("Error executing"), std::string::npos) << m;

  const json body = python_docx_body(dir / "handout.docx");
  const std::vector<Item> items = problem_items(body, mock_rows);
  const std::size_t type_items = answered_keys().size();
  ASSERT_EQ(items.size(), type_items + keys.size()) << "every type sheet and every mock-test row is printed";

  // Marks that only the stored cells carry; the page prints what they stand for.
  static const std::regex literal_mark(
      R"(<u>|</u>|\[\[|\]\]|(①|②|③|④|⑤|⑥|⑦|⑧|ⓐ|ⓑ|ⓒ|ⓓ|ⓔ|\(\d\))\[|■|□|Original Words:|Step [12]:|Answer:|Explanation:|Option Analysis)");
  int mock_number = 0;
  for (const Item& it : items) {
    SCOPED_TRACE(it.where + " [" + it.key + "]\n" + it.all());
    const std::string type = type_of(it.key);
    const std::string& own = passage_of(it.passage_id);
    std::smatch m;
    const std::string text = it.all();
    EXPECT_FALSE(std::regex_search(text, m, literal_mark)) << "literal mark '" << m.str() << "'";
    EXPECT_EQ(text.find("밑줄 친 가"), std::string::npos) << "a stem without its phrase";

    // No empty box, and the first box holds the passage (or the part of it the type boxes).
    for (const std::string& b : it.boxes) EXPECT_NE(b.find_first_not_of(" \t\n"), std::string::npos) << "empty box";
    if (!without_box(type) && type != "영영정의문제") {
      if (it.boxes.empty()) {
        ADD_FAILURE() << "no passage box";
        continue;
      }
      std::size_t shared = 0;
      const std::set<std::string> own_words = long_words(own);
      for (const std::string& w : long_words(it.boxes[0])) shared += own_words.count(w);
      EXPECT_GE(shared, 5u) << "the box does not hold the passage: " << it.boxes[0];
      // A stem stands outside the box, whole.
      for (const char* stem : {"것은?", "고르시오", "Which of the", "What is the most", "다음 글의", "윗글의"})
        EXPECT_EQ(it.boxes[0].find(stem), std::string::npos) << "a stem in the box: " << it.boxes[0];
    }
    // The passage is printed once: no sentence of it stands twice in one item. (A 내용일치 item
    // quotes its sentences as statements.)
    if (type != "내용일치") {
      for (const std::string& s : sentences_of(own)) EXPECT_LE(count_of(text, s), 1u) << "twice: " << s;
    }

    // Stems the Korean exam prints, whole, on one line.
    if (it.title_line.empty()) {
      if (type == "어휘3단계" || type == "어법2단계") {
        EXPECT_TRUE(std::any_of(it.after_box.begin(), it.after_box.end(), [](const std::string& l) {
          return l.starts_with("밑줄 친 부분 중") && l.ends_with("고르시오.");
        })) << "the stem under the box";
      }
      if (type == "밑줄의미" || type == "함축의미") {
        const std::string first = it.lines.empty() ? "" : it.lines[0];
        EXPECT_TRUE(first.starts_with("밑줄 친 ") && (first.ends_with("것은?") || first.ends_with("고르시오.")))
            << "the stem above the box: " << first;
      }
    } else {
      // Mock-test items are numbered 1, 2, 3 … and carry their stem on the title line.
      ++mock_number;
      const std::string number = std::to_string(mock_number) + ".";
      EXPECT_TRUE(it.title_line.starts_with(number)) << it.title_line;
      if (type != "동형문제") {
        EXPECT_GT(it.title_line.size(), number.size() + 12) << "no stem: " << it.title_line;
      }
    }
    // The five choices close the item, one a line, each under its number.
    if (five_choices(it.key)) {
      if (it.after_box.size() < 5) {
        ADD_FAILURE() << "fewer than five choices after the box";
        continue;
      }
      for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(it.after_box[it.after_box.size() - 5 + static_cast<std::size_t>(k)].starts_with(circled_number(k + 1)))
            << "choice " << k + 1 << " out of place";
    }
  }
  EXPECT_EQ(mock_number, static_cast<int>(keys.size()));

  // LibreOffice lays it out: every section in order, and no literal mark on any page.
  std::filesystem::path png_dir;
  if (const char* d = std::getenv("KESTRIN_EXPORT_PNG_DIR")) png_dir = d;
  if (!png_dir.empty()) std::filesystem::copy_file(dir / "handout.docx", png_dir / "handout.docx",
                                                   std::filesystem::copy_options::overwrite_existing);
  const PdfView pdf = render_pdf(dir / "handout.docx", png_dir);
  std::vector<std::string> order;
  for (const auto& h : paragraphs_in_style(body, "Heading 1")) order.push_back(h);
  EXPECT_TRUE(in_order(pdf.text, order));
  const std::string problem_pages = pdf.text.substr(0, pdf.text.find("정답 및 해설"));
  std::smatch m;
  EXPECT_FALSE(std::regex_search(problem_pages, m, literal_mark)) << "literal mark '" << m.str() << "' in the PDF";
  EXPECT_GT(pdf.pages, static_cast<int>(type_items));
}

}  // namespace standin_handout
}  // namespace kestrin::test

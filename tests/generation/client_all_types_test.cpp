// Every type-level key that generation sends to the backend, through the stand-in, the client
// and the key's splitter: each gives well-formed cells.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "generation/core/backend_client.hpp"
#include "generation/core/generation_options.hpp"
#include "generation/core/result_split.hpp"
#include "platform/http_client.hpp"
#include "platform/json_state.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "standin_process.hpp"

using namespace kestrin;
using kestrin::test::StandInProcess;
using kestrin::test::TempDir;

namespace {

// Ignores its input and reports the single token "x" tagged "nn", so the splitter gets the same
// tagging for each key and the test needs no real tagger.
class NounTagger : public PosTagger {
 public:
  std::vector<TaggedToken> tag(std::string_view) const override { return {{"x", "nn"}}; }
};

const char* kPassage =
    "Many people believe that creativity is a gift given to only a few. However, research suggests that "
    "creative thinking can be learned. When students are encouraged to ask questions, they begin to see "
    "problems from new angles. Teachers who reward curiosity rather than correct answers create classrooms "
    "where ideas grow. In the end, creativity depends less on talent than on habits of mind.";

// The keys a run sends to the backend: every type at Normal, and at Hard where it has that level;
// not the local quizzes and not passage audio.
std::vector<std::string> backend_keys() {
  // Holds bare type names, so the lookup below must come before the level suffix is added.
  const std::set<std::string> local = {"동반의어문제1", "동반의어문제2", "영영정의문제", "음성파일"};
  std::vector<std::string> keys;
  for (const TypeList* list : {&문제rows(), &자료rows()}) {
    for (const auto& type : *list) {
      if (local.count(type)) continue;
      keys.push_back(type_level_key(type, "Normal"));
      // The Hard key follows its Normal key at once, so a type with both levels gives two entries:
      // 25 question types with 14 at Hard give 39 keys.
      if (list_contains(문제rows_with_hard_level(), type)) keys.push_back(type_level_key(type, "Hard"));
    }
  }
  return keys;
}

TEST(ClientAllTypes, EveryBackendKeyGivesWellFormedCells) {
  // The state is shared by the whole process, so what an earlier test left in it must go first.
  app_state().reset();
  StandInProcess standin;
  TempDir data;
  BackendClientConfig config;
  config.base_url = standin.base_url();
  config.app_data_dir = data.path();
  // A retry would pass without waiting; the check on attempts below still shows it.
  config.sleeper = [](std::chrono::milliseconds) {};
  BackendClient client(config);
  const RequestContext context{"teacher", standin.login_token(), true};
  ASSERT_FALSE(context.token.empty());
  const std::string sample =
      "[Passage]\nA sample passage.\n[Question]\nWhat is it about?\n[Answer]\n②\n[Explanation]\nBecause.";

  const auto keys = backend_keys();
  // The sum is 43. A type added to or taken from the lists, or given a Hard level, changes it and
  // has to be counted here.
  EXPECT_EQ(keys.size(), 25u + 14u + 4u);  // 25 question types, 14 at Hard, 4 materials
  NounTagger tagger;
  int n = 0;
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    // Titles run "7-1", "7-2" and so on, so two keys do not share an id.
    const std::string id = "7-" + std::to_string(++n);
    // This one key needs a sample question packed in front of the passage. The splitter below gets
    // the same packed string that was sent.
    const std::string passage = key == "동형문제_Normal" ? passage_with_sample(sample, kPassage) : kPassage;
    FetchReport r = client.fetch_and_retry_result(context, {key, id, passage, "", "gpt-4o"});
    ASSERT_EQ(r.outcome, FetchOutcome::Result) << fetch_outcome_name(r.outcome);
    ASSERT_TRUE(r.text && !r.text->empty());
    // An "Error" text would have been fetched again, so one attempt shows that the first answer
    // was usable.
    EXPECT_EQ(r.attempts, 1);

    // Seeded anew for each key, so the cells of a key do not depend on the keys before it.
    std::mt19937 rng(11);
    const SplitResult cells = process_result_based_on_sheet_type(*r.text, key, passage, id, tagger, rng);
    EXPECT_FALSE(cells.failed) << *r.text;
    EXPECT_FALSE(cells.question.empty()) << *r.text;
    EXPECT_NE(cells.question, "Error");
    // Answer and explanation are required just where the splitter reports three cells; for the
    // other keys only the question cell has to be filled.
    if (cells.three_cells) {
      EXPECT_FALSE(cells.answer.empty()) << *r.text;
      EXPECT_FALSE(cells.explanation.empty()) << *r.text;
    }
  }
  // One request for each key, 43 in all: a hidden repeat or a key answered without the backend
  // would change the count.
  EXPECT_EQ(standin.requests("/process_passage").size(), keys.size());
  app_state().reset();
}

}  // namespace

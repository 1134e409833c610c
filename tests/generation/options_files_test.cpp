// Reading the option files: per-type option objects, the AI model and voice, the custom prompt
// and the parallel-question sample.
#include <gtest/gtest.h>

#include <filesystem>

#include "generation/core/generation_options.hpp"
#include "platform/atomic_file.hpp"
#include "platform/json_state.hpp"
#include "test_support.hpp"

using namespace kestrin;
using kestrin::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Builds the expected option object in the field order the code must produce, because one test
// also compares the dumped text. The mode is taken as JSON since it may be the text "1" or a
// number such as 2.
ojson five(const char* a, const char* b, const char* c, const char* d, ojson mode) {
  return ojson{{"normal_min_val", a},
               {"normal_max_val", b},
               {"hard_min_val", c},
               {"hard_max_val", d},
               {"mode", std::move(mode)}};
}

// An ASSERT needs a function returning void, and on failure it leaves this helper alone: the
// calling test is marked failed but runs on.
void write_text(const fs::path& p, const std::string& text) { ASSERT_TRUE(write_file_atomic(p, text)); }

// Similar names are the point here: 추론불가 must not fall into 추론, nor 요약 into 요지, while 내용일치(한)
// shares the group of 내용일치. A key outside the groups yields an empty array, not an object of
// defaults.
TEST(OptionGroups, GroupOfEachKeyAndItsDefaults) {
  TempDir dir;  // no options file
  struct Case {
    const char* key;
    const char* group;  // nullptr: outside the groups
    ojson option;
  };
  const std::vector<Case> cases = {
      {"내용일치_Normal", "내용일치", five("10", "15", "15", "20", "1")},
      {"내용일치(한)_Hard", "내용일치", five("10", "15", "15", "20", "1")},
      {"빈칸추론_Normal", "빈칸추론", five("1", "4", "5", "10", "1")},
      {"빈칸추론_Hard", "빈칸추론", five("1", "4", "5", "10", "1")},
      {"추론불가_Hard", "추론불가", five("10", "15", "17", "22", "1")},
      {"추론_Normal", "추론", five("10", "15", "17", "22", "1")},
      {"요지_Hard", "요지", five("10", "15", "17", "22", "1")},
      {"요약_Normal", nullptr, ojson::array()},
      {"요약문_Normal", nullptr, ojson::array()},
      {"어휘1단계_Normal", nullptr, ojson::array()},
      {"동형문제_Normal", nullptr, ojson::array()},
      {"커스텀_Normal", nullptr, ojson::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const OptionGroup* g = option_group_for(c.key);
    if (c.group) {
      // Stops the test before a null group is dereferenced in the next line.
      ASSERT_NE(g, nullptr);
      EXPECT_STREQ(g->name, c.group);
    } else {
      EXPECT_EQ(g, nullptr);
    }
    EXPECT_EQ(option_object_for(dir.path(), c.key), c.option);
    EXPECT_EQ(option_object_for(dir.path(), c.key).dump(), c.option.dump());  // field order too
  }
}

TEST(OptionGroups, StoredValuesPerGroupWithDefaultsForAbsentKeys) {
  TempDir dir;
  // As the option windows write it: indented, non-ASCII kept, bounds as text, modes as numbers.
  const ojson stored = {{"빈칸추론normal_min_val", "2"},
                        {"빈칸추론normal_max_val", "6"},
                        {"빈칸추론hard_min_val", "7"},
                        {"빈칸추론hard_max_val", "12"},
                        {"빈칸추론mode", 2},
                        {"추론불가hard_min_val", "20"},
                        {"추론mode", 3},
                        {"내용일치normal_max_val", "18"},
                        {"요지mode", 1},
                        {"추론normal_min_val", ojson::array()}};
  ASSERT_TRUE(write_json_file(dir / kMakeQuestionsOptionsFileName, stored, JsonForm::indented(4)));
  EXPECT_EQ(option_object_for(dir.path(), "빈칸추론_Hard"), five("2", "6", "7", "12", 2));
  // One bound is stored, so 20 replaces the default 17 and the other four fields keep theirs. The
  // 추론 check after it still expects 17, which shows that this key does not leak into the group
  // with the shorter name.
  EXPECT_EQ(option_object_for(dir.path(), "추론불가_Normal"), five("10", "15", "20", "22", "1"));
  // 추론's own keys only; a value that is neither text nor number counts as absent.
  EXPECT_EQ(option_object_for(dir.path(), "추론_Hard"), five("10", "15", "17", "22", 3));
  EXPECT_EQ(option_object_for(dir.path(), "내용일치(한)_Normal"), five("10", "18", "15", "20", "1"));
  EXPECT_EQ(option_object_for(dir.path(), "요지_Normal"), five("10", "15", "17", "22", 1));

  // The compact escaped form reads the same.
  ASSERT_TRUE(write_json_file(dir / kMakeQuestionsOptionsFileName, stored, JsonForm::compact_escaped()));
  EXPECT_EQ(option_object_for(dir.path(), "빈칸추론_Normal"), five("2", "6", "7", "12", 2));
}

TEST(OptionGroups, MissingOrGarbledFileGivesDefaults) {
  TempDir dir;
  const fs::path file = dir / kMakeQuestionsOptionsFileName;
  // Covers an empty file, cut-off JSON, valid JSON that is not an object, and bytes that are not
  // valid UTF-8. The cut-off text already contains a mode of 3 for 요지; expecting "1" shows that
  // nothing is salvaged from a file that fails to parse.
  for (const std::string garbled : {"", "{\"요지mode\": 3", "[1, 2]", "\"text\"", "\xff\xfe{}", "null"}) {
    SCOPED_TRACE(garbled);
    write_text(file, garbled);
    EXPECT_EQ(option_object_for(dir.path(), "요지_Normal"), five("10", "15", "17", "22", "1"));
    EXPECT_EQ(option_object_for(dir.path(), "빈칸추론_Normal"), five("1", "4", "5", "10", "1"));
  }
  // The file has to go first, because a directory cannot be created under a name that is in use.
  fs::remove(file);
  fs::create_directory(file);  // a folder where the file should be
  EXPECT_EQ(option_object_for(dir.path(), "요지_Normal"), five("10", "15", "17", "22", "1"));
}

TEST(AiMapping, DisplayNamesAndIdsGiveModelIds) {
  // Display names match exactly, including case: the lower-case "openai gpt-4o" is passed through
  // as if it were an id. An empty choice falls back to gpt-4o.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"OPENAI GPT-4o", "gpt-4o"},
      {"OPENAI GPT-4-Turbo", "gpt-4-turbo"},
      {"CLAUDE 3.5 Sonnet", "claude-3-5-sonnet-latest"},
      {"gpt-4o", "gpt-4o"},
      {"gpt-4-turbo", "gpt-4-turbo"},
      {"claude-3-5-sonnet-latest", "claude-3-5-sonnet-latest"},
      // Not a display name: a model id, used as it is.
      {"openai gpt-4o", "openai gpt-4o"},
      {"claude-3-opus-20240229", "claude-3-opus-20240229"},
      {"", "gpt-4o"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ai_model_id(in), out) << in;
}

TEST(StartOptions, ReadFromAppOptions) {
  struct Case {
    std::string name;
    std::optional<std::string> file;  // nullopt: no file
    std::string ai, voice;
  };
  // The two settings treat unknown text differently. An unlisted model id is kept, but the
  // unlisted voice "robot" becomes "alloy". In the garbled case the model name is readable, yet
  // the default is expected because the closing brace is missing.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "gpt-4o", "alloy"},
      {"display name", R"({"last_ai": "CLAUDE 3.5 Sonnet", "last_voice": "onyx"})", "claude-3-5-sonnet-latest", "onyx"},
      {"turbo, escaped form",
       R"({"last_voice": "nova", "last_ai": "OPENAI GPT-4-Turbo", "last_synonym_option": "\ub3d9"})", "gpt-4-turbo",
       "nova"},
      {"model id stored", R"({"last_ai": "gpt-4-turbo"})", "gpt-4-turbo", "alloy"},
      {"an id the window does not list", R"({"last_ai": "claude-3-opus-20240229", "last_voice": "robot"})",
       "claude-3-opus-20240229", "alloy"},
      {"wrong kinds", R"({"last_ai": 4, "last_voice": null})", "gpt-4o", "alloy"},
      {"garbled", R"({"last_ai": "CLAUDE 3.5 Sonnet")", "gpt-4o", "alloy"},
      {"not an object", R"(["CLAUDE 3.5 Sonnet"])", "gpt-4o", "alloy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case keeps one case's file from being read by the next.
    TempDir dir;
    // Having no file and having an unreadable one are separate cases, so nothing is written when
    // the text is absent.
    if (c.file) write_text(dir / kAppOptionsFileName, *c.file);
    const StartOptions s = load_start_options(dir.path());
    EXPECT_EQ(s.selected_ai, c.ai);
    EXPECT_EQ(s.selected_voice, c.voice);
  }
  TempDir dir;
  write_text(dir / kAppOptionsFileName, R"({"last_synonym_option": "type2"})");
  // The third argument is returned when the key is not in the file, as the next check shows with
  // last_ai.
  EXPECT_EQ(load_last_option(dir.path(), "last_synonym_option", "x"), "type2");
  EXPECT_EQ(load_last_option(dir.path(), "last_ai", "gpt-4o"), "gpt-4o");
}

TEST(CustomPrompt, WholeTextOrEmpty) {
  TempDir dir;
  EXPECT_EQ(load_custom_prompt(dir.path()), "");
  // Leading blanks, a CRLF and trailing line breaks are all included, so trimming or line-end
  // conversion on either the write or the read would show up.
  const std::string prompt = "  지문을 쉽게\r\n바꿔 주세요.\n\n";
  write_text(dir / kCustomPromptFileName, prompt);
  EXPECT_EQ(load_custom_prompt(dir.path()), prompt);  // as stored, not trimmed
}

// The steps share one sample object and depend on their order: missing, loaded, missing again,
// unreadable. A load reports its outcome through the returned status, and a successful one
// replaces the kept text.
TEST(CopyQuestion, SampleIsReadAndKeptAcrossFailedReads) {
  TempDir dir;
  CopyQuestionSample sample;
  auto missing = sample.load_last_copy_question(dir.path());
  EXPECT_EQ(missing.status, CopyQuestionLoad::Status::Missing);
  EXPECT_EQ(missing.message_title(), "Info");
  EXPECT_EQ(missing.message_text(),
            "동형문제 샘플이 제작되지 않았습니다. 'Make Questions' 버튼을 누른 뒤 '동형문제'의 '옵션'버튼을 클릭하여 "
            "샘플을 만들어 주세요.");
  // Before the first successful load there is no sample at all, which is different from an empty
  // one.
  EXPECT_FALSE(sample.current());

  const std::string form = "[Passage]\nP\n[Question]\nQ\n[Answer]\n②\n[Explanation]\n해설";
  write_text(dir / kLastCopyQuestionFileName, form);
  auto loaded = sample.load_last_copy_question(dir.path());
  EXPECT_EQ(loaded.status, CopyQuestionLoad::Status::Loaded);
  EXPECT_EQ(loaded.message_text(), "");
  EXPECT_EQ(sample.current(), form);

  // Gone again, then unreadable: the sample read before stays.
  fs::remove(dir / kLastCopyQuestionFileName);
  EXPECT_EQ(sample.load_last_copy_question(dir.path()).status, CopyQuestionLoad::Status::Missing);
  EXPECT_EQ(sample.current(), form);
  // A folder under the file's name exists but cannot be read as a file, which separates Failed
  // from Missing.
  fs::create_directory(dir / kLastCopyQuestionFileName);
  auto failed = sample.load_last_copy_question(dir.path());
  EXPECT_EQ(failed.status, CopyQuestionLoad::Status::Failed);
  EXPECT_EQ(failed.message_title(), "Error");
  // rfind with position 0 tests for a prefix; the remainder of the message is left open.
  EXPECT_EQ(failed.message_text().rfind("Failed to load last copy question content: ", 0), 0u);
  EXPECT_EQ(sample.current(), form);

  // The sample comes first, then a blank line, the heading and the user's passage. The mock-test
  // row for 동형문제 expects this same layout.
  EXPECT_EQ(passage_with_sample(form, "My passage."), form + "\n\n#Your Passage\nMy passage.");
}

}  // namespace

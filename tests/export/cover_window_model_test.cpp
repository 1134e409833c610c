// The style half of the cover window as tables: the font filter, the "선택" map, stored states
// shown over the form, and the style presets' messages.
#include <gtest/gtest.h>

#include "export/cover_window_model.hpp"
#include "export/state_files.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

namespace kestrin::word_export {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

TEST(CoverFonts, FilterAndSortOfTheInstalledFamilies) {
  const Names installed = {"Noto Sans",  "@Gulim",  "나눔고딕",    "DejaVu Serif", "1942 report",
                           "Ａｒｉａｌ", " Spaced", "NanumGothic", "나눔고딕",     "맑은 고딕",
                           "Noto Sans",  "MS 明朝", "한"};
  EXPECT_EQ(list_system_fonts(installed),
            (Names{"나눔고딕", "맑은 고딕", "한", " Spaced", "DejaVu Serif", "MS 明朝", "NanumGothic", "Noto Sans"}));
}

TEST(CoverForm, SelectionsKeepTheNumbersAsTyped) {
  struct Case {
    const char* typed;
    const char* sent;  // JSON of size_heading
  } cases[] = {{"12", "12"}, {"12.0", "12.0"}, {"10.5", "10.5"}, {"10.3", "10.5"}, {" 9 ", "9"}, {"11.74", "11.5"}};
  for (const auto& c : cases) {
    CoverForm f = CoverForm::start("굴림");
    f.size_heading = c.typed;
    const auto r = form_selections(f);
    ASSERT_FALSE(r.error) << c.typed;
    EXPECT_EQ(r.selections["size_heading"].dump(), c.sent) << c.typed;
  }
  for (const char* bad : {"", "abc", "12pt", "0", "-3", "nan"}) {
    CoverForm f = CoverForm::start("굴림");
    f.line_exp = bad;
    const auto r = form_selections(f);
    ASSERT_TRUE(r.error) << bad;
    EXPECT_EQ(r.error->title, "Error");
  }
}

TEST(CoverForm, SelectionsMapHoldsTheNineteenKeysAndTheCoverPath) {
  CoverForm f = CoverForm::start("굴림");
  const auto none = form_selections(f).selections;
  EXPECT_EQ(none.size(), 20u);
  EXPECT_EQ(none["last_clicked_button"], "No button clicked");
  EXPECT_EQ(none["book_cover_path"], "");
  EXPECT_EQ(none["tagremoval_flag"], 0);
  EXPECT_EQ(none["selected_font_for_exp"], "굴림");
  EXPECT_EQ(none["line_text"].dump(), "1.2");
  f.last_clicked_button = "/covers/b.docx";
  f.tagremoval = true;
  const auto chosen = form_selections(f).selections;
  EXPECT_EQ(chosen["last_clicked_button"], "/covers/b.docx");
  EXPECT_EQ(chosen["book_cover_path"], "/covers/b.docx");
  EXPECT_EQ(chosen["tagremoval_flag"], 1);
}

TEST(CoverForm, StoredStatesShowOverTheForm) {
  CoverForm f = CoverForm::start("굴림");
  f.size_num = "99";
  apply_state_to_form(f, ojson::object(), "/covers/a.docx");
  EXPECT_EQ(f.size_num, "99") << "an empty state changes only the cover";
  EXPECT_EQ(f.last_clicked_button, "/covers/a.docx");

  f.tagremoval = true;
  apply_state_to_form(f, ojson::parse(R"({"size_heading": 12.0, "size_text": 10.5, "color_num": "#abcdef",
                                          "tagremoval_flag": "yes", "week": "9주차"})"),
                      "/covers/a.docx");
  EXPECT_EQ(f.size_heading, "12.0") << "12.0 stays 12.0";
  EXPECT_EQ(f.size_text, "10.5");
  EXPECT_EQ(f.size_num, "10") << "absent keys take their start values";
  EXPECT_EQ(f.font_title, "나눔고딕") << "absent fonts: the stored default";
  EXPECT_EQ(f.color_num, "#abcdef");
  EXPECT_TRUE(f.tagremoval) << "a flag of another form leaves the box";
  EXPECT_EQ(f.week, "9주차");
  EXPECT_EQ(f.school_grade, "2024 한국학교 1학년 1학기");
  EXPECT_EQ(f.last_clicked_button, "") << "no stored cover: none chosen";
  apply_state_to_form(f, ojson::parse(R"({"tagremoval_flag": false})"), "");
  EXPECT_FALSE(f.tagremoval);
}

TEST(CoverPresets, MessagesOfSaveAndDelete) {
  TempDir dir;
  EditPresets presets(dir / kEditPresetsFile);
  EXPECT_EQ(EditPresets::list_text(false), "저장된 서식 없음");
  EXPECT_EQ(EditPresets::list_text(true), "불러올 설정 선택");
  const ojson values = {{"size_heading", 14}, {"last_clicked_button", "/covers/b.docx"}};
  struct Step {
    std::function<UiMessage()> run;
    const char* title;
    const char* text;
  } steps[] = {
      {[&] { return presets.save("   ", values); }, "Error", "Please enter a name for the preset."},
      {[&] { return presets.save("  주간 ", values); }, "Success", "Preset '주간' has been saved."},
      {[&] { return presets.save("주간", values); }, "Success", "Preset '주간' has been saved."},
      {[&] { return presets.remove(""); }, "Error", "No preset selected to delete."},
      {[&] { return presets.remove("저장된 서식 없음"); }, "Error", "No preset selected to delete."},
      {[&] { return presets.remove("불러올 설정 선택"); }, "Error", "Preset not found."},
      {[&] { return presets.remove("주간"); }, "Success", "Preset '주간' has been deleted."},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const UiMessage m = steps[i].run();
    EXPECT_EQ(m.title, steps[i].title) << i;
    EXPECT_EQ(m.text, steps[i].text) << i;
    if (i == 2) {
      EXPECT_EQ(presets.names(), (Names{"주간"})) << "an existing name is replaced";
      EXPECT_EQ(presets.find("주간")->at("last_clicked_button"), "/covers/b.docx") << "the cover is stored with it";
      EXPECT_EQ(read_whole_file(presets.file())->substr(0, 14), "{\n    \"주간\"") << "indent 4, Korean kept";
    }
  }
}

TEST(CoverPresets, DamagedFilesAreReportedAndSetAside) {
  TempDir dir;
  EditPresets presets(dir / kEditPresetsFile);
  ASSERT_TRUE(write_file_atomic(presets.file(), "{\"old\": {"));
  const auto loaded = presets.load();
  ASSERT_TRUE(loaded.error);
  EXPECT_EQ(loaded.error->text, "Failed to decode presets file. Please check the file format.");
  EXPECT_TRUE(presets.names().empty());
  EXPECT_EQ(presets.save("new", ojson::object()).title, "Success");
  EXPECT_EQ(read_whole_file(dir / (std::string(kEditPresetsFile) + ".corrupt")), "{\"old\": {");
  EXPECT_EQ(presets.names(), (Names{"new"}));

  const auto last = load_preset_last_state_from_file(dir / "missing.json");
  EXPECT_FALSE(last.error);
  EXPECT_TRUE(last.presets.empty());
  const auto failed = save_preset_last_state_to_file(dir / "no" / "x.json", ojson::object());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text.rfind("Failed to save presets: ", 0), 0u);
}

}  // namespace
}  // namespace kestrin::word_export

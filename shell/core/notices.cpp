/*
 * Decides whether the notice and basic-usage windows appear, from choices kept in JSON files, and
 * builds the usage text. The two save functions write through merge_notice_file, and the two
 * queries reread their file on each call, so a saved choice counts from the next query without any
 * cached state.
 */
#include "shell/core/notices.hpp"

#include "platform/logger.hpp"

namespace kestrin {

ojson load_notice_file(const std::filesystem::path& file) { return read_json_object_or_empty(file); }

// A failed write is logged here, which is why the save functions below can ignore the result.
bool merge_notice_file(const std::filesystem::path& file, const ojson& updates) {
  auto w = merge_json_file(file, updates, JsonForm::indented(2));
  if (!w) app_logger().error("알림 설정을 저장할 수 없습니다: " + w.error);
  return w.ok;
}

bool notice_should_show(const std::filesystem::path& notice_data_file, const std::string& notice) {
  if (notice.empty()) return false;
  ojson data = load_notice_file(notice_data_file);
  // The type checks come before get, which throws on a mismatched type; a damaged entry therefore
  // counts as not confirmed and the notice shows.
  const bool same = data.contains("last_notice_shown") && data["last_notice_shown"].is_string() &&
                    data["last_notice_shown"].get<std::string>() == notice;
  const bool dont =
      data.contains("dont_show_again") && data["dont_show_again"].is_boolean() && data["dont_show_again"].get<bool>();
  // Both are needed: after "A" is dismissed with the box ticked, "A" stays hidden but a new notice
  // "B" shows.
  return !(same && dont);
}

void save_notice_preferences(const std::filesystem::path& notice_data_file, const std::string& notice,
                             bool dont_show_again) {
  merge_notice_file(notice_data_file, ojson{{"last_notice_shown", notice}, {"dont_show_again", dont_show_again}});
}

bool basic_usage_dismissed(const std::filesystem::path& newfile_notice_data_file) {
  ojson data = load_notice_file(newfile_notice_data_file);
  // No text is compared here, unlike the notice, so one tick hides the usage window whatever its
  // wording becomes.
  return data.contains("dont_show_again") && data["dont_show_again"].is_boolean() &&
         data["dont_show_again"].get<bool>();
}

void save_notice_preferences_mainframe(const std::filesystem::path& newfile_notice_data_file, bool dont_show_again) {
  merge_notice_file(newfile_notice_data_file, ojson{{"dont_show_again", dont_show_again}});
}

std::string basic_usage_text(const std::string& help_page_url) {
  return "[기본 사용법]\n"
         "\n"
         "- 1단계 지문입력: 메인 화면의 빈 행을 더블클릭한 후 팝업 창에서 '지문번호'와 '지문'을 입력하고 '저장 후 닫기' 클릭\n"
         "\n"
         "- 2단계 문제출제: 좌측에서 'Make Questions'를 클릭한 후 AI 문제출제를 원하는 유형과 난이도에 체크한 뒤 '출제 시작' 클릭\n"
         "\n"
         "- 3단계 편집본추출: 출제가 완료되면 좌측에서 'Export Questions'를 클릭한 후 최종 편집본(MS word 문서)으로 추출할 "
         "유형과 난이도에 체크한 뒤 '편집본 추출' 클릭\n"
         "\n"
         "※ 좌측 버튼 위에 마우스 커서를 올려놓으면 간단한 설명을 볼 수 있습니다.\n"
         "좀 더 자세한 이미지 매뉴얼 보기: " +
         help_page_url + "\n";
}

}  // namespace kestrin

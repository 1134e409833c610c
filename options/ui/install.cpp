// The openers of the generation options, installed into the main frame's registry.
//
// Plain openers (no arguments):
//   내용일치_option, 내용일치한_option, 추론_option, 추론불가_option, 요지_option  the type's option window
//   동형문제_option                        the parallel-question sample editor
//   update_prompt                           the plain prompt editor
//   open_custom_options                     the prompt and AI-model window; its 확인 ticks 커스텀_Normal
//   open_custom_options_from_menu           the same window from the menu; ticks nothing
//   open_voice_options                      the voice window; its 확인 ticks 음성파일_Normal
// Launchers (optional OpenerArgs, in this order):
//   어휘3단계_option, 함축의미_option, 빈칸추론_option, 순서_option, 삽입_option, 요약_option,
//   영작1_option, 영작2_option — the marking openers:
//     "실모flag" (bool), "수동출제할지문번호" (text), "row_idx" (int), "난이도" (text),
//     "manual_mocktest_popup" (QObject*, the composer); without "실모flag" they read the passage ids
//     of the make-questions window's "문제출제" box, or "passage_ids" (text) when the caller gives it.
//   출제창option_popup — the question editor's "옵션": "sheet_name", "passage_id", "type" (on a
//     mock-test sheet: the type menu's value, with "_" and the level or without).
//   open_manual_mocktest — the manual mock-test composer: "count" (int).
#include "options/ui/install.hpp"

#include "generation/selection/options_link.hpp"
#include "options/mocktest_composer.hpp"
#include "options/ui/copy_question_popup.hpp"
#include "options/ui/mocktest_composer_window.hpp"
#include "options/ui/option_windows.hpp"
#include "options/ui/prompt_windows.hpp"
#include "options/ui/voice_window.hpp"
#include "shell/core/app_state.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

namespace {

// The passage ids of a normal-mode launcher call: the caller's, else the make-questions box.
std::string normal_mode_passage_ids(const OpenerArgs& args) {
  std::string ids = options::trim(s(args.value(QStringLiteral("passage_ids")).toString()));
  if (ids.empty() && make_questions_link().question_passage_ids)
    ids = options::trim(make_questions_link().question_passage_ids());
  return ids;
}

void open_launcher(MainFrame& frame, const std::string& type, const OpenerArgs& args) {
  MarkingContext ctx;
  ctx.main_frame = &frame;
  ctx.excel_file = app_state().excel_file().value_or("");
  ctx.실모flag = args.value(QStringLiteral("실모flag")).toBool();
  ctx.유형 = type;
  if (ctx.실모flag) {
    ctx.수동출제할지문번호 = s(args.value(QStringLiteral("수동출제할지문번호")).toString());
    if (args.contains(QStringLiteral("row_idx"))) ctx.row_idx = args.value(QStringLiteral("row_idx")).toInt();
    ctx.난이도 = s(args.value(QStringLiteral("난이도")).toString());
    ctx.manual_mocktest_popup = args.value(QStringLiteral("manual_mocktest_popup")).value<QObject*>();
  } else {
    ctx.passage_ids = normal_mode_passage_ids(args);
    if (ctx.passage_ids.empty()) {
      show_info(&frame, QStringLiteral("Info"), QStringLiteral("출제할 지문번호가 입력되지 않았습니다."));
      return;
    }
  }
  QWidget* root = root_of(frame);
  const QString font = frame.default_font;
  QWidget* w = nullptr;
  if (type == "어휘3단계")
    w = new QuestionOptions어휘3단계(root, font, ctx);
  else if (type == "함축의미")
    w = new QuestionOptions함축의미(root, font, ctx);
  else if (type == "빈칸추론")
    w = new QuestionOptions빈칸추론(root, font, ctx);
  else if (type == "순서")
    w = new QuestionOptions순서(root, font, ctx);
  else if (type == "삽입")
    w = new QuestionOptions삽입(root, font, ctx);
  else if (type == "요약")
    w = new QuestionOptions요약(root, font, ctx);
  else if (type == "영작1")
    w = new QuestionOptions영작1(root, font, ctx);
  else if (type == "영작2")
    w = new QuestionOptions영작2(root, font, ctx);
  if (w) open_with_grab(w);
}

void open_plain(MainFrame& frame, const std::string& type) {
  QWidget* root = root_of(frame);
  const QString font = frame.default_font;
  QWidget* w = nullptr;
  if (type == "내용일치")
    w = new QuestionOptions내용일치(root, font);
  else if (type == "내용일치(한)")
    w = new QuestionOptions내용일치한(root, font);
  else if (type == "추론")
    w = new QuestionOptions추론(root, font);
  else if (type == "추론불가")
    w = new QuestionOptions추론불가(root, font);
  else if (type == "요지")
    w = new QuestionOptions요지(root, font);
  else if (type == "동형문제")
    w = new CopyQuestionPopup(root, font);
  if (w) open_with_grab(w);
}

const TypeList& launcher_types() {
  static const TypeList t{"어휘3단계", "함축의미", "빈칸추론", "순서", "삽입", "요약", "영작1", "영작2"};
  return t;
}
const TypeList& plain_types() {
  static const TypeList t{"내용일치", "내용일치(한)", "추론", "추론불가", "요지", "동형문제"};
  return t;
}

void open_custom_options(MainFrame& frame, bool tick) {
  std::function<void(bool)> set_checkbox;
  if (tick)
    set_checkbox = [](bool on) {
      if (make_questions_link().set_custom_checkbox_state) make_questions_link().set_custom_checkbox_state(on);
    };
  auto* w = new CustomOptionWindow(root_of(frame), set_checkbox);
  // The window offers the model only after a 확인 whose writes all succeeded.
  QObject::connect(w, &OptionPopup::closed, w, [w] {
    if (w->selected_ai()) app_state().set_selected_ai(*w->selected_ai());
  });
  open_with_grab(w);
}

void open_voice_options(MainFrame& frame) {
  auto* w = new VoiceOptionsWindow(root_of(frame), [](bool on) {
    if (make_questions_link().set_tts_checkbox_state) make_questions_link().set_tts_checkbox_state(on);
  });
  QObject::connect(w, &OptionPopup::closed, w, [w] {
    if (w->selected_voice()) app_state().set_selected_voice(*w->selected_voice());
  });
  open_with_grab(w);
}

}  // namespace

std::string editor_option_type(const OpenerArgs& args) {
  std::string text = s(args.value(QStringLiteral("sheet_name")).toString());
  if (text.find("실전모의고사") != std::string::npos) {
    text = s(args.value(QStringLiteral("type")).toString());
    if (text.find('_') == std::string::npos && args.contains(QStringLiteral("level")))
      text += "_" + s(args.value(QStringLiteral("level")).toString());
  }
  return text.substr(0, text.find('_'));
}

void 출제창option_popup(MainFrame& frame, const OpenerArgs& args) {
  const std::string type = editor_option_type(args);
  if (list_contains(plain_types(), type)) {
    open_plain(frame, type);
  } else if (list_contains(launcher_types(), type)) {
    // The row's own passage id (the bare id of a mock-test key) stands for the passage box.
    std::string id = s(args.value(QStringLiteral("passage_id")).toString());
    if (const auto cut = id.find(" // "); cut != std::string::npos) id.resize(cut);
    OpenerArgs normal;
    if (!options::trim(id).empty()) normal.insert(QStringLiteral("passage_ids"), q(options::trim(id)));
    open_launcher(frame, type, normal);
  }
}

void install_options(MainFrame& frame) {
  MainFrame* f = &frame;
  for (const std::string& type : plain_types())
    frame.openers[options::option_opener_for(type)] = [f, type] { open_plain(*f, type); };
  for (const std::string& type : launcher_types())
    frame.openers[options::option_opener_for(type)] = [f, type](const OpenerArgs& args) {
      open_launcher(*f, type, args);
    };
  frame.openers[opener::kEditorOptions] = [f](const OpenerArgs& args) { 출제창option_popup(*f, args); };
  frame.openers[opener::kUpdatePrompt] = [f] { open_with_grab(new PromptEditor(root_of(*f))); };
  frame.openers[opener::kCustomOptions] = [f] { open_custom_options(*f, true); };
  frame.openers[opener::kCustomOptionsFromMenu] = [f] { open_custom_options(*f, false); };
  frame.openers[opener::kVoiceOptions] = [f] { open_voice_options(*f); };
  frame.openers[opener::kManualMockTestComposer] = [f](const OpenerArgs& args) {
    const int count = args.value(QStringLiteral("count")).toInt();
    auto* w = new ManualMocktestPopup(root_of(*f), *f, app_state().excel_file().value_or(""), count, f->default_font);
    open_with_grab(w);
  };
}

}  // namespace kestrin

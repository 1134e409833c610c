#pragma once
// The thirteen per-type option windows in their three shapes:
//  - launcher windows (어휘3단계, 함축의미, 순서, 삽입, 요약, 영작1, 영작2): one button that opens the
//    manual marking (the passage list in normal mode, the marking window of one composer row in
//    mock-test mode);
//  - range windows (내용일치, 내용일치(한), 추론, 추론불가, and 빈칸추론 with a launcher button):
//    answer-choice lengths for Normal and Hard and, for three of them, a two-way mode;
//  - the mode-only window (요지).
// Their confirm merges their keys into make_questions_options.json, which every later generation
// request reads. The openers (install.cpp) give each window the input grab.
#include <QPointer>
#include <optional>
#include <string>

#include "options/option_files.hpp"
#include "options/ui/popup.hpp"

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace kestrin {

class MainFrame;

// The marking context a launcher opener hands its window.
struct MarkingContext {
  QPointer<MainFrame> main_frame;
  std::string excel_file;                   // the workbook at opening, or ""
  bool 실모flag = false;                    // mock-test mode
  std::string 수동출제할지문번호;           // mock-test mode: the row's passage id
  std::optional<int> row_idx;               // mock-test mode: the composer row's number
  std::string 유형;                         // the type
  std::string 난이도;                       // mock-test mode: "Normal" or "Hard"
  std::string passage_ids;                  // normal mode: one passage id per line
  QPointer<QObject> manual_mocktest_popup;  // the composer (a MockTestStatusRefresh), or null
};

// Launcher behaviour shared by the launcher windows and 빈칸추론.
class MarkingLauncher {
 public:
  MarkingLauncher(QWidget* parent, QString font, MarkingContext context)
      : parent_(parent), font_(std::move(font)), context_(std::move(context)) {}
  // The missing-information check of mock-test mode ("필요한 정보가 부족합니다."); false: refused.
  bool check_mock_context(QWidget* box_parent) const;
  // Opens the list window (normal mode) or the marking window of the row (mock-test mode), without
  // the grab; returns it.
  QWidget* open_marking() const;
  const MarkingContext& context() const { return context_; }
  // The button label, with "\n(현재 문항)" in mock-test mode.
  QString button_label(const char* label) const;

 private:
  QWidget* parent_;
  QString font_;
  MarkingContext context_;
};

class LauncherOptionsWindow : public OptionPopup, public MarkingLauncher {
 public:
  LauncherOptionsWindow(QWidget* parent, const QString& default_font, MarkingContext context, const QString& title,
                        const char* button_label);
  void on_popup_close() { finish(); }
  void on_manual_placement();
  void on_manual_placement실모();
  QPushButton* button() const { return button_; }

 private:
  QPushButton* button_ = nullptr;
};

class RangeOptionsWindow : public OptionPopup {
 public:
  // `launcher`: 빈칸추론's marking context with its button label; absent for the others.
  RangeOptionsWindow(QWidget* parent, const QString& default_font, const options::RangeWindowSpec& spec,
                     std::optional<MarkingContext> launcher = std::nullopt, const char* launcher_label = nullptr);
  ~RangeOptionsWindow() override;

  void on_popup_close() { finish(); }
  // 확인: both row checks; saves and closes when both pass. True when saved.
  bool on_confirm();
  bool validate_entries(QLineEdit* min_box, QLineEdit* max_box);
  void set_normal_defaults();
  void set_hard_defaults();
  void restore_current_values_to_entries();
  // 빈칸추론's button: opens the marking window, runs 확인, and gives the marking window the grab.
  void on_manual_placement();

  QLineEdit* box(int index) const { return boxes_[index]; }  // normal min, normal max, hard min, hard max
  int mode() const;
  void set_mode(int mode);
  QPushButton* launcher_button() const { return launcher_button_; }
  const MarkingLauncher* launcher() const { return launcher_.get(); }
  QPushButton* confirm_button() const { return confirm_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const options::RangeWindowSpec& spec_;
  options::RangeValues held_;
  QLineEdit* boxes_[4] = {};
  QButtonGroup* mode_group_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* launcher_button_ = nullptr;
  std::unique_ptr<MarkingLauncher> launcher_;
  bool checking_ = false;
};

class ModeOnlyOptionsWindow : public OptionPopup {
 public:
  ModeOnlyOptionsWindow(QWidget* parent, const QString& default_font, const options::RangeWindowSpec& spec);
  void on_popup_close() { finish(); }
  bool on_confirm();
  int mode() const;
  void set_mode(int mode);

 private:
  const options::RangeWindowSpec& spec_;
  QButtonGroup* mode_group_ = nullptr;
};

// The classes of the thirteen types.
#define KESTRIN_LAUNCHER_WINDOW(Name, Type, Label)                                                                    \
  class Name : public LauncherOptionsWindow {                                                                         \
   public:                                                                                                            \
    Name(QWidget* parent, const QString& font, MarkingContext context)                                                \
        : LauncherOptionsWindow(parent, font, (context.유형 = Type, context), QStringLiteral(Type " 옵션"), Label) {} \
  };
KESTRIN_LAUNCHER_WINDOW(QuestionOptions어휘3단계, "어휘3단계", "어휘3단계(Normal) 수동출제")
KESTRIN_LAUNCHER_WINDOW(QuestionOptions함축의미, "함축의미", "밑줄 위치 수동출제")
KESTRIN_LAUNCHER_WINDOW(QuestionOptions순서, "순서", "순서 수동출제")
KESTRIN_LAUNCHER_WINDOW(QuestionOptions삽입, "삽입", "삽입 수동출제")
KESTRIN_LAUNCHER_WINDOW(QuestionOptions요약, "요약", "요약문 수동출제")
KESTRIN_LAUNCHER_WINDOW(QuestionOptions영작1, "영작1", "영작1 수동출제")
KESTRIN_LAUNCHER_WINDOW(QuestionOptions영작2, "영작2", "영작2 수동출제")
#undef KESTRIN_LAUNCHER_WINDOW

#define KESTRIN_RANGE_WINDOW(Name, Type)                                              \
  class Name : public RangeOptionsWindow {                                            \
   public:                                                                            \
    Name(QWidget* parent, const QString& font)                                        \
        : RangeOptionsWindow(parent, font, *options::find_range_window_spec(Type)) {} \
  };
KESTRIN_RANGE_WINDOW(QuestionOptions내용일치, "내용일치")
KESTRIN_RANGE_WINDOW(QuestionOptions내용일치한, "내용일치(한)")
KESTRIN_RANGE_WINDOW(QuestionOptions추론, "추론")
KESTRIN_RANGE_WINDOW(QuestionOptions추론불가, "추론불가")
#undef KESTRIN_RANGE_WINDOW

class QuestionOptions빈칸추론 : public RangeOptionsWindow {
 public:
  QuestionOptions빈칸추론(QWidget* parent, const QString& font, MarkingContext context)
      : RangeOptionsWindow(parent, font, *options::find_range_window_spec("빈칸추론"),
                           (context.유형 = "빈칸추론", context), "빈칸 위치 수동출제") {}
};

class QuestionOptions요지 : public ModeOnlyOptionsWindow {
 public:
  QuestionOptions요지(QWidget* parent, const QString& font)
      : ModeOnlyOptionsWindow(parent, font, *options::find_range_window_spec("요지")) {}
};

}  // namespace kestrin

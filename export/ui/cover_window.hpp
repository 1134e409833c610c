#pragma once
// The cover-template window "Select a Document": the template grid with thumbnails, the three
// cover texts, the fonts, sizes, colours and spacings of the four text roles, and the style
// presets. "선택" hands the values to the export window's hook, sets the apply flag to "1"
// (without writing applyoption_state.json) and stores them in presets_last_state.json; "취소",
// Escape and the close box write nothing. The rules live in export/cover_window_model.hpp.
//
// Thumbnails that are missing are made off the UI thread (LibreOffice and poppler, see
// export/cover_templates.hpp); the grid shows those templates by name until theirs arrive.
#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "export/cover_templates.hpp"
#include "export/cover_window_model.hpp"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kestrin::word_export {

class ExportSession;

class ThumbnailPopupWindow : public QDialog {
 public:
  using SubmitHook = std::function<void(const ojson& selections)>;
  ThumbnailPopupWindow(ExportSession& session, SubmitHook on_submit_callback, std::string& applyoption_var,
                       QWidget* parent);

  // ---- actions -------------------------------------------------------------------------------
  void submit_edit();                 // "선택", Control-Return
  void on_popup_close_edit();         // "취소", Escape, the close box
  void default_edit();                // "서식 초기화"
  void save_current_ui_as_preset();   // "저장"
  void delete_current_edit_preset();  // "삭제"
  void load_ui_from_preset(const QString& name);
  void button_clicked_callback(const std::string& docx_path);
  void highlight_last_clicked_button(const std::string& path);

  // The form as the controls show it, and the other way round.
  CoverForm read_form() const;
  void show_form(const CoverForm& form);

  // ---- for tests -----------------------------------------------------------------------------
  // The thumbnail buttons in display order with their template paths.
  const std::vector<std::pair<QPushButton*, std::string>>& thumbnails() const { return thumbs_; }
  bool thumbnails_ready() const { return thumbnails_ready_; }
  QPushButton* chosen_thumbnail() const;
  QComboBox* font_chooser(int role) const { return fonts_[role]; }
  QLineEdit* size_entry(int role) const { return sizes_[role]; }
  QLineEdit* line_entry(int which) const { return lines_[which]; }
  QPushButton* color_button(int role) const { return colors_[role]; }
  QCheckBox* tag_box() const { return tag_; }
  QLineEdit* cover_text(int which) const { return texts_[which]; }
  QLineEdit* preset_name_entry() const { return preset_name_; }
  QComboBox* preset_list() const { return preset_list_; }
  QPushButton* button(const QString& text) const;
  // The colour dialog (tests answer here); an invalid colour means cancelled.
  static std::function<QColor(QWidget* parent, const QColor& current)>& pick_color();

 protected:
  void reject() override;

 private:
  QWidget* build_image_frame();
  QWidget* build_cover_text_frame();
  QWidget* build_font_selection_frame();
  QWidget* build_action_buttons();
  void load_images(const std::vector<CoverTemplate>& templates);
  void update_presets_combobox(const QString& shown = {});
  void open_color_dialog(int role);
  void set_color(int role, const QString& colour);
  void close_window();

  ExportSession& session_;
  SubmitHook on_submit_;
  std::string& applyoption_var_;
  EditPresets presets_;
  std::filesystem::path last_state_file_;
  std::filesystem::path template_folder_;
  std::string default_font_;
  std::vector<std::string> fonts_list_;
  std::string last_clicked_button_;
  std::string first_button_;
  bool thumbnails_ready_ = false;
  bool closing_ = false;

  QWidget* image_frame_ = nullptr;
  QGridLayout* image_grid_ = nullptr;
  std::vector<std::pair<QPushButton*, std::string>> thumbs_;
  QComboBox* fonts_[4] = {};
  QLineEdit* sizes_[4] = {};
  QPushButton* colors_[4] = {};
  QLineEdit* lines_[2] = {};
  QCheckBox* tag_ = nullptr;
  QLineEdit* texts_[3] = {};
  QLineEdit* preset_name_ = nullptr;
  QComboBox* preset_list_ = nullptr;
  QPushButton* submit_ = nullptr;
};

}  // namespace kestrin::word_export

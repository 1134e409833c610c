/*
 * Builds the dialog in which the user picks a cover, edits the cover texts and text styles, and
 * manages style presets. The controls hold the working values. read_form() collects them into a
 * CoverForm and show_form() puts one back, so opening, loading a preset and resetting all pass
 * through that pair. The chosen cover is the exception: it lives in last_clicked_button_, and the
 * grid only displays it. Saving a preset and submitting turn the form into JSON selections first
 * and stop if that reports an error. Every way out ends in close_window(), which also schedules
 * the window's deletion.
 */
#include "export/ui/cover_window.hpp"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "export/state_files.hpp"
#include "export/ui/export_session.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/font_handler.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin::word_export {
namespace {

constexpr const char* kPanel = "#B6C2B7";
constexpr const char* kDark = "#2B3D2D";
constexpr const char* kGrey = "#8D9397";
constexpr const char* kDarkHover = "#5F6C37";

// Brings a path to one spelling for comparison. canonicalFilePath() is empty for a file that does
// not exist, so the absolute path stands in for it. An empty path stays empty, which
// highlight_last_clicked_button() takes as "no cover".
QString canonical(const std::string& path) {
  if (path.empty()) return {};
  const QFileInfo info(q(path));
  const QString c = info.canonicalFilePath();
  return c.isEmpty() ? info.absoluteFilePath() : c;
}

QPushButton* action_button(const QString& text, QWidget* parent, int width, const char* face) {
  auto* b = new QPushButton(text, parent);
  b->setFont(ui_font(12));
  if (width > 0) b->setFixedWidth(width);
  b->setFixedHeight(28);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; }"
                                  "QPushButton:hover { background: %2; }")
                       .arg(QLatin1String(face), QLatin1String(kDarkHover)));
  return b;
}

// The field is at least `least` wide and widens so its whole text shows (a typed "10.5" at size 11
// does not fit in 40 pixels); it narrows back, never below `least`.
void grow_with_text(QLineEdit* field, int least) {
  // The extras come to 2 * (4 + 1 + 2) + 2 = 16 pixels, so a field with `least` 40 keeps its width
  // until the text is wider than 24 pixels; a text of 30 pixels makes it 46 wide.
  auto fit = [field, least](const QString& text) {
    // The style's 4 px padding and 1 px border on each side, and the line edit's own margin.
    const int needed = field->fontMetrics().horizontalAdvance(text) + 2 * (4 + 1 + 2) + 2;
    field->setFixedWidth(std::max(least, needed));
  };
  // textChanged also fires for setText(), so values filled in by show_form() resize the field just
  // as typing does. The call after it fits the text already there.
  QObject::connect(field, &QLineEdit::textChanged, field, fit);
  fit(field->text());
}

QComboBox* chooser(QWidget* parent, const std::vector<std::string>& items) {
  auto* c = new QComboBox(parent);
  c->setEditable(false);
  c->setFont(ui_font(11));
  c->setStyleSheet(menu_style({palette::kCream, palette::kAccent, palette::kCream}));
  for (const auto& i : items) c->addItem(q(i));
  return c;
}

// Selects `value` in the list. A value the list lacks, such as a stored font that is not among the
// offered ones, is appended and selected, so read_form() returns it unchanged instead of another
// font. An empty value that is not in the list leaves nothing selected. Signals are blocked so
// that filling the form does not look like a change by the user.
void choose(QComboBox* combo, const std::string& value) {
  const QSignalBlocker block(combo);
  int at = combo->findText(q(value));
  if (at < 0 && !value.empty()) {
    combo->addItem(q(value));
    at = combo->count() - 1;
  }
  combo->setCurrentIndex(at);
}

// The kChosen background is more than decoration: chosen_thumbnail() finds the chosen button by
// looking for that colour in the style sheet. The hover colour stands in the same sheet, so it
// must differ from kChosen or every button would count as chosen.
QString thumb_style(bool chosen) {
  return QStringLiteral(
             "QPushButton { background: %1; border: none; border-radius: 10px; }"
             "QPushButton:hover { background: %2; }")
      .arg(chosen ? QLatin1String(palette::kChosen) : QLatin1String("transparent"), QLatin1String(palette::kHover));
}

}  // namespace

// Returns a reference to one hook shared by all windows of the program, so an assigned replacement
// stays in force until it is assigned again.
std::function<QColor(QWidget*, const QColor&)>& ThumbnailPopupWindow::pick_color() {
  static std::function<QColor(QWidget*, const QColor&)> hook = [](QWidget* parent, const QColor& current) {
    return QColorDialog::getColor(current, parent, QStringLiteral("Choose a color"));
  };
  return hook;
}

// Builds the controls first, then the grid, then fills the form; the later steps write into
// widgets the earlier ones create. `session` and `applyoption_var` are kept as references and must
// outlive the window.
ThumbnailPopupWindow::ThumbnailPopupWindow(ExportSession& session, SubmitHook on_submit_callback,
                                           std::string& applyoption_var, QWidget* parent)
    : QDialog(parent),
      session_(session),
      on_submit_(std::move(on_submit_callback)),
      applyoption_var_(applyoption_var),
      presets_(app_env().app_data_dir / kEditPresetsFile),
      last_state_file_(app_env().app_data_dir / kPresetsLastStateFile),
      template_folder_(session.covers_dir()) {
  setWindowTitle(QStringLiteral("Select a Document"));
  setWindowModality(Qt::ApplicationModal);
  resize(925, 680);
  setStyleSheet(QStringLiteral("QDialog { background: #EFF3F0; }"));
  // set_default_font() runs before default_font is read. The copy taken here is the font that both
  // the opening form and default_edit() start from.
  font_handler().set_default_font();
  default_font_ = s(font_handler().default_font);
  std::vector<std::string> families;
  for (const QString& f : QFontDatabase::families()) families.push_back(s(f));
  fonts_list_ = list_system_fonts(families);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 12, 20, 12);
  v->setSpacing(6);
  auto heading = [&](const QString& text) {
    auto* l = make_label(text, this, 18, true);
    v->addWidget(l);
    return l;
  };
  heading(QStringLiteral("교재 표지 선택"))->setAlignment(Qt::AlignHCenter);
  v->addWidget(build_image_frame());
  v->addSpacing(10);
  heading(QStringLiteral("표지 문구"));
  v->addWidget(build_cover_text_frame());
  heading(QStringLiteral("교재 내지 서식"));
  v->addWidget(build_font_selection_frame());
  v->addSpacing(20);
  v->addWidget(build_action_buttons());
  v->addStretch(1);

  // The templates as they are now; missing thumbnails are made off the UI thread.
  const ThumbnailOptions options = session.thumbnail_options;
  std::vector<CoverTemplate> now;
  bool missing = false;
  // A single template without a thumbnail is enough to request a run for the folder; until it
  // answers, the grid shows what exists now.
  for (const auto& docx : list_cover_templates(template_folder_)) {
    now.push_back({docx, existing_thumbnail(docx, options)});
    missing = missing || !now.back().png;
  }
  load_images(now);
  if (missing) {
    QPointer<ThumbnailPopupWindow> self(this);
    session.thumbnails().request(template_folder_, options, [self](std::vector<CoverTemplate> made) {
      // Qt widgets may be touched only on the UI thread, so the result is posted there.
      // load_images() makes new buttons without a highlight, so the highlight is set again from
      // last_clicked_button_, which also holds a click made while the thumbnails were being
      // produced.
      post_to_ui(self, [self, made = std::move(made)] {
        self->load_images(made);
        self->highlight_last_clicked_button(self->last_clicked_button_);
        self->thumbnails_ready_ = true;
      });
    });
  } else {
    thumbnails_ready_ = true;
  }

  update_presets_combobox();
  // The start values go into the controls first, so the read_form() below returns a complete form
  // for the stored state to be laid over. load_images() has to have run by now, because it sets
  // the first_button_ passed along.
  show_form(CoverForm::start(default_font_));
  const auto state = load_preset_last_state_from_file(last_state_file_);
  // An error is reported but does not stop the window from opening; state.presets is applied in
  // either case.
  if (state.error) show_error(this, q(state.error->title), q(state.error->text));
  CoverForm form = read_form();
  apply_state_to_form(form, state.presets, first_button_);
  show_form(form);

  // Key_Return is the main key and Key_Enter the one on the number pad; Qt treats them as
  // different keys.
  for (auto seq : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(seq, this);
    connect(shortcut, &QShortcut::activated, this, [this] { submit_edit(); });
  }
}

QWidget* ThumbnailPopupWindow::build_image_frame() {
  auto* scroll = new QScrollArea(this);
  scroll->setFixedSize(880, 210);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea { background: %1; border: none; border-radius: 10px; }").arg(QLatin1String(kPanel)));
  image_frame_ = new QWidget(scroll);
  // The object name limits the background rule to this widget; a plain QWidget rule would also
  // reach the thumbnail buttons inside it.
  image_frame_->setObjectName(QStringLiteral("thumbs"));
  image_frame_->setStyleSheet(QStringLiteral("QWidget#thumbs { background: %1; }").arg(QLatin1String(kPanel)));
  image_grid_ = new QGridLayout(image_frame_);
  image_grid_->setContentsMargins(10, 0, 0, 10);
  image_grid_->setHorizontalSpacing(10);
  image_grid_->setVerticalSpacing(10);
  image_grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Five columns of 150 with four gaps of 10 and the left margin of 10 take 800 of the 880 pixels,
  // which leaves room for the scroll bar.
  for (int c = 0; c < 5; ++c) image_grid_->setColumnMinimumWidth(c, 150);
  scroll->setWidget(image_frame_);
  return scroll;
}

// Replaces the whole grid. thumbs_ is emptied at once, while the old buttons are deleted when
// control returns to the event loop. No new button is highlighted, so a caller that needs the mark
// must call highlight_last_clicked_button() afterwards. last_clicked_button_ is left alone;
// first_button_ becomes the first template, or empty when there is none.
void ThumbnailPopupWindow::load_images(const std::vector<CoverTemplate>& templates) {
  for (auto& [b, path] : thumbs_) b->deleteLater();
  thumbs_.clear();
  first_button_.clear();
  for (std::size_t i = 0; i < templates.size(); ++i) {
    const auto& t = templates[i];
    auto* b = new QPushButton(image_frame_);
    b->setFixedSize(150, 210);
    b->setCursor(Qt::PointingHandCursor);
    QPixmap pix;
    if (t.png && pix.load(q(t.png->string()))) {
      // The picture is stretched to exactly 140 by 200 whatever its proportions, which leaves 5
      // pixels of the button visible on each side as the coloured frame of a chosen cover.
      b->setIcon(QIcon(pix.scaled(140, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
      b->setIconSize(QSize(140, 200));
    } else {
      b->setText(q(t.docx.stem().string()));  // no thumbnail (yet): the template's name
    }
    b->setToolTip(q(t.docx.filename().string()));
    b->setStyleSheet(thumb_style(false));
    // The handler needs its own copy of the path, since `t` refers into the caller's list, which
    // may be gone by the time of a click.
    const std::string path = t.docx.string();
    connect(b, &QPushButton::clicked, this, [this, path] { button_clicked_callback(path); });
    // Fills row by row: template 7 (counted from 0) goes to row 7 / 5 = 1, column 7 % 5 = 2.
    image_grid_->addWidget(b, static_cast<int>(i / 5), static_cast<int>(i % 5));
    thumbs_.emplace_back(b, path);
  }
  if (!thumbs_.empty()) first_button_ = thumbs_.front().second;
}

// Records the choice that read_form() will report. Plain string comparison is enough here because
// the path comes from thumbs_ itself.
void ThumbnailPopupWindow::button_clicked_callback(const std::string& docx_path) {
  last_clicked_button_ = docx_path;
  for (auto& [b, path] : thumbs_) b->setStyleSheet(thumb_style(path == docx_path));
}

// Changes only the look, not last_clicked_button_. The path may come from a stored file and be
// spelled differently from the grid's, so both sides are compared in canonical form. An empty
// path, or one outside the grid, leaves no button marked.
void ThumbnailPopupWindow::highlight_last_clicked_button(const std::string& path) {
  const QString wanted = canonical(path);
  for (auto& [b, p] : thumbs_) b->setStyleSheet(thumb_style(!wanted.isEmpty() && canonical(p) == wanted));
}

// Reads the mark back from the style sheets, so it tells what the grid shows; that is null when
// last_clicked_button_ names a template that is not in the grid.
QPushButton* ThumbnailPopupWindow::chosen_thumbnail() const {
  for (auto& [b, p] : thumbs_)
    if (b->styleSheet().contains(QLatin1String(palette::kChosen))) return b;
  return nullptr;
}

QWidget* ThumbnailPopupWindow::build_cover_text_frame() {
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("texts"));
  box->setStyleSheet(QStringLiteral("QFrame#texts { background: %1; border-radius: 8px; }").arg(QLatin1String(kPanel)));
  auto* h = new QHBoxLayout(box);
  // The order is fixed by read_form() and show_form(): texts_[0] is the school grade, texts_[1]
  // the exam type and texts_[2] the week.
  const char* labels[] = {"학교학년:", "시험종류:", "주차:"};
  for (int i = 0; i < 3; ++i) {
    h->addWidget(make_label(QString::fromUtf8(labels[i]), box, 12));
    texts_[i] = make_entry(box, 12, 200);
    grow_with_text(texts_[i], 200);
    h->addWidget(texts_[i]);
    h->addStretch(1);
  }
  return box;
}

QWidget* ThumbnailPopupWindow::build_font_selection_frame() {
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  // The index is the role throughout the class: 0 title, 1 number, 2 text, 3 answer key. fonts_,
  // sizes_ and colors_ all use it, and read_form() and show_form() rely on the same order.
  const char* headings[] = {"유형 제목", "지문 번호", "지문", "해설지"};
  for (int role = 0; role < 4; ++role) {
    auto* col = new QWidget(row);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(make_label(QString::fromUtf8(headings[role]), col, 14, true));
    auto* box = new QFrame(col);
    box->setObjectName(QStringLiteral("role"));
    box->setFixedSize(200, 150);
    box->setStyleSheet(
        QStringLiteral("QFrame#role { background: %1; border-radius: 8px; }").arg(QLatin1String(kPanel)));
    auto* g = new QGridLayout(box);
    g->setContentsMargins(8, 6, 8, 6);
    g->setHorizontalSpacing(4);
    g->setColumnStretch(1, 1);
    g->addWidget(make_label(QStringLiteral("폰트 선택:"), box, 10), 0, 0);
    fonts_[role] = chooser(box, fonts_list_);
    fonts_[role]->setFixedWidth(112);
    g->addWidget(fonts_[role], 0, 1);
    g->addWidget(make_label(QStringLiteral("폰트 크기:"), box, 10), 1, 0);
    sizes_[role] = make_entry(box, 11, role == 0 ? 40 : 50);
    sizes_[role]->setAlignment(Qt::AlignRight);
    grow_with_text(sizes_[role], role == 0 ? 40 : 50);
    g->addWidget(sizes_[role], 1, 1, Qt::AlignLeft);
    g->addWidget(make_label(QStringLiteral("폰트 색상:"), box, 10), 2, 0);
    colors_[role] = new QPushButton(QStringLiteral("Select Color"), box);
    colors_[role]->setFont(ui_font(10, true));
    colors_[role]->setFixedWidth(112);
    connect(colors_[role], &QPushButton::clicked, this, [this, role] { open_color_dialog(role); });
    g->addWidget(colors_[role], 2, 1);
    // Grid row 3 differs by role: the title has the tag check box there, the number has nothing,
    // and the last two have their line spacing.
    if (role == 0) {
      auto* tag_row = new QWidget(box);
      auto* th = new QHBoxLayout(tag_row);
      th->setContentsMargins(0, 0, 0, 0);
      th->addWidget(make_label(QStringLiteral("난이도 태그 제거:"), tag_row, 10));
      tag_ = new QCheckBox(tag_row);
      tag_->setStyleSheet(check_indicator_style(14, "#1D1E1E", palette::kChosen, palette::kHover));
      th->addWidget(tag_);
      th->addStretch(1);
      g->addWidget(tag_row, 3, 0, 1, 2);
    }
    if (role >= 2) {
      g->addWidget(make_label(QStringLiteral("줄간격:"), box, 10), 3, 0);
      // Only roles 2 and 3 have a spacing, so lines_ is shifted by two: lines_[0] belongs to the
      // text and lines_[1] to the answer key.
      lines_[role - 2] = make_entry(box, 11, 50);
      lines_[role - 2]->setAlignment(Qt::AlignRight);
      grow_with_text(lines_[role - 2], 50);
      g->addWidget(lines_[role - 2], 3, 1, Qt::AlignLeft);
    }
    v->addWidget(box);
    h->addWidget(col, 1);
  }
  return row;
}

QWidget* ThumbnailPopupWindow::build_action_buttons() {
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto* cancel = action_button(QStringLiteral("취소"), row, 100, kDark);
  connect(cancel, &QPushButton::clicked, this, [this] { on_popup_close_edit(); });
  h->addWidget(cancel);
  h->addSpacing(12);
  h->addWidget(make_label(QStringLiteral("저장할 서식:"), row, 12));
  preset_name_ = make_entry(row, 12, 170);
  preset_name_->setPlaceholderText(QStringLiteral("저장할 서식 이름을 입력"));
  h->addWidget(preset_name_);
  auto* save = action_button(QStringLiteral("저장"), row, 35, kGrey);
  connect(save, &QPushButton::clicked, this, [this] { save_current_ui_as_preset(); });
  h->addWidget(save);
  h->addSpacing(8);
  h->addWidget(make_label(QStringLiteral("불러올 서식:"), row, 12));
  preset_list_ = chooser(row, {});
  preset_list_->setFixedWidth(150);
  // textActivated fires only when the user picks an entry, so refilling the list never loads a
  // preset. It also fires when the current entry is picked again, which puts that preset back over
  // later edits.
  connect(preset_list_, &QComboBox::textActivated, this, [this](const QString& name) { load_ui_from_preset(name); });
  h->addWidget(preset_list_);
  auto* remove = action_button(QStringLiteral("삭제"), row, 35, kGrey);
  connect(remove, &QPushButton::clicked, this, [this] { delete_current_edit_preset(); });
  h->addWidget(remove);
  auto* reset = action_button(QStringLiteral("서식 초기화"), row, 84, kGrey);
  connect(reset, &QPushButton::clicked, this, [this] { default_edit(); });
  h->addWidget(reset);
  h->addStretch(1);
  submit_ = action_button(QStringLiteral("선택"), row, 100, kDark);
  connect(submit_, &QPushButton::clicked, this, [this] { submit_edit(); });
  h->addWidget(submit_);
  return row;
}

// Finds a button by its exact face. The four colour buttons share one face, so they can be told
// apart only through color_button().
QPushButton* ThumbnailPopupWindow::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// ---- the form ----------------------------------------------------------------------------------

void ThumbnailPopupWindow::set_color(int role, const QString& colour) {
  // The "colour" property is the value itself, read back by read_form() and open_color_dialog();
  // the style sheet merely shows it. Both must be set together.
  colors_[role]->setProperty("colour", colour);
  colors_[role]->setStyleSheet(
      QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid #C8C8C8; }").arg(colour));
}

// Takes sizes and spacings as the text typed, without checking them; form_selections() is the step
// that can refuse the form. The cover comes from last_clicked_button_, not from the highlighted
// button, so a path missing from the grid survives.
CoverForm ThumbnailPopupWindow::read_form() const {
  CoverForm f;
  f.font_title = s(fonts_[0]->currentText());
  f.font_num = s(fonts_[1]->currentText());
  f.font_text = s(fonts_[2]->currentText());
  f.font_exp = s(fonts_[3]->currentText());
  f.size_heading = s(sizes_[0]->text());
  f.size_num = s(sizes_[1]->text());
  f.size_text = s(sizes_[2]->text());
  f.size_exp = s(sizes_[3]->text());
  f.color_heading = s(colors_[0]->property("colour").toString());
  f.color_num = s(colors_[1]->property("colour").toString());
  f.color_text = s(colors_[2]->property("colour").toString());
  f.color_exp = s(colors_[3]->property("colour").toString());
  f.line_text = s(lines_[0]->text());
  f.line_exp = s(lines_[1]->text());
  f.tagremoval = tag_->isChecked();
  f.last_clicked_button = last_clicked_button_;
  f.school_grade = s(texts_[0]->text());
  f.exam_type = s(texts_[1]->text());
  f.week = s(texts_[2]->text());
  return f;
}

// Overwrites every control, and the chosen cover too. To change only some values, start from
// read_form(), as load_ui_from_preset() does.
void ThumbnailPopupWindow::show_form(const CoverForm& f) {
  choose(fonts_[0], f.font_title);
  choose(fonts_[1], f.font_num);
  choose(fonts_[2], f.font_text);
  choose(fonts_[3], f.font_exp);
  sizes_[0]->setText(q(f.size_heading));
  sizes_[1]->setText(q(f.size_num));
  sizes_[2]->setText(q(f.size_text));
  sizes_[3]->setText(q(f.size_exp));
  set_color(0, q(f.color_heading));
  set_color(1, q(f.color_num));
  set_color(2, q(f.color_text));
  set_color(3, q(f.color_exp));
  lines_[0]->setText(q(f.line_text));
  lines_[1]->setText(q(f.line_exp));
  tag_->setChecked(f.tagremoval);
  texts_[0]->setText(q(f.school_grade));
  texts_[1]->setText(q(f.exam_type));
  texts_[2]->setText(q(f.week));
  last_clicked_button_ = f.last_clicked_button;
  highlight_last_clicked_button(last_clicked_button_);
}

void ThumbnailPopupWindow::open_color_dialog(int role) {
  const QColor chosen = pick_color()(this, QColor(colors_[role]->property("colour").toString()));
  if (!chosen.isValid()) return;
  // HexRgb gives "#" and six digits without transparency, for example "#ff0000" for pure red.
  set_color(role, chosen.name(QColor::HexRgb));
  activateWindow();
}

// ---- presets -----------------------------------------------------------------------------------

void ThumbnailPopupWindow::update_presets_combobox(const QString& shown) {
  // Refills the list and selects `shown`. Without a name, or with one that is not found, the index
  // is -1 and the box shows its placeholder, whose text depends on whether there are presets.
  const auto names = presets_.names();
  const QSignalBlocker block(preset_list_);
  preset_list_->clear();
  for (const auto& n : names) preset_list_->addItem(q(n));
  const int at = shown.isEmpty() ? -1 : preset_list_->findText(shown);
  preset_list_->setCurrentIndex(at);
  preset_list_->setPlaceholderText(q(EditPresets::list_text(!names.empty())));
}

// load() is called for its error message; the preset itself comes from find(), and if that has
// none the form stays as it is. The preset is laid over the current form.
void ThumbnailPopupWindow::load_ui_from_preset(const QString& name) {
  const auto loaded = presets_.load();
  if (loaded.error) show_error(this, q(loaded.error->title), q(loaded.error->text));
  auto preset = presets_.find(s(name));
  if (!preset) return;
  CoverForm form = read_form();
  apply_state_to_form(form, *preset, first_button_);
  show_form(form);
}

void ThumbnailPopupWindow::save_current_ui_as_preset() {
  const QString name = preset_name_->text().trimmed();
  if (name.isEmpty()) {
    show_error(this, QStringLiteral("Error"), QStringLiteral("Please enter a name for the preset."));
    return;
  }
  SelectionsResult r = form_selections(read_form());
  if (r.error) {
    show_error(this, q(r.error->title), q(r.error->text));
    return;
  }
  // "book_cover_path" is the key meant for the submit hook; stored records name the cover under
  // "last_clicked_button".
  r.selections.erase("book_cover_path");
  const UiMessage m = presets_.save(s(name), r.selections);
  // The message title is the only sign of success. After a failure the typed name stays in its
  // field, so the user can try again.
  if (m.title == "Success")
    show_info(this, q(m.title), q(m.text));
  else
    show_error(this, q(m.title), q(m.text));
  if (m.title != "Success") return;
  preset_name_->clear();
  submit_->setFocus();
  update_presets_combobox(name);
}

// With nothing selected, the placeholder text is passed to remove() as the name, and the message
// that comes back is shown. The list is refilled with no selection whatever the outcome.
void ThumbnailPopupWindow::delete_current_edit_preset() {
  const QString shown =
      preset_list_->currentIndex() < 0 ? preset_list_->placeholderText() : preset_list_->currentText();
  const UiMessage m = presets_.remove(s(shown));
  if (m.title == "Success")
    show_info(this, q(m.title), q(m.text));
  else
    show_error(this, q(m.title), q(m.text));
  update_presets_combobox();
}

// Changes the form only; files and presets stay as they are until the user submits or saves. The
// cover goes back to the first template of the grid.
void ThumbnailPopupWindow::default_edit() {
  CoverForm form = CoverForm::start(default_font_);
  form.last_clicked_button = first_button_;
  show_form(form);
}

// ---- submit and close --------------------------------------------------------------------------

void ThumbnailPopupWindow::submit_edit() {
  // An error here returns before anything is handed on, and the window stays open with the user's
  // input.
  SelectionsResult r = form_selections(read_form());
  if (r.error) {
    show_error(this, q(r.error->title), q(r.error->text));
    return;
  }
  // The hook gets the selections with "book_cover_path" still in them; only the copy for the file
  // drops that key.
  if (on_submit_) on_submit_(r.selections);
  applyoption_var_.assign(1, '1');  // not = "1": GCC 12 takes that inlined copy for an overlapping one
  ojson stored = r.selections;
  stored.erase("book_cover_path");
  // A failed write is reported, but the window still closes, since the hook and the apply flag
  // have already taken effect.
  if (auto error = save_preset_last_state_to_file(last_state_file_, stored))
    show_error(this, q(error->title), q(error->text));
  close_window();
}

void ThumbnailPopupWindow::on_popup_close_edit() { close_window(); }

void ThumbnailPopupWindow::close_window() {
  // deleteLater() acts only once the event loop runs again, so a second close request can still
  // arrive; the flag makes it do nothing.
  if (closing_) return;
  closing_ = true;
  // A conversion for this window ends with the window.
  session_.thumbnails().cancel();
  // The base version is called by name because this class's reject() leads back here, where
  // closing_ would stop it and the dialog would stay open. The dialog's result is therefore
  // Rejected even after a submit; only the hook and the apply flag tell the two apart.
  QDialog::reject();
  deleteLater();
}

// Qt calls this for Escape and for the close box, so those take the same path as the cancel button
// and still cancel the thumbnail run.
void ThumbnailPopupWindow::reject() { on_popup_close_edit(); }

}  // namespace kestrin::word_export

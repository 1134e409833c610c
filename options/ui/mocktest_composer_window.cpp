#include "options/ui/mocktest_composer_window.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "generation/selection/manual_marks.hpp"
#include "options/option_files.hpp"
#include "options/ui/wheel_rule.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

using namespace options;

namespace {

constexpr const char* kChooseComposerPreset = "불러올 프리셋 선택";
// The rows built with the window (more than its list shows at once), and those built in each
// later step of the event loop.
constexpr int kRowsAtOpening = 24;
constexpr int kRowsPerStep = 40;
constexpr int kRowHeight = 30;  // the menus' height: the least a row has
std::filesystem::path composer_presets_path() { return app_env().app_data_dir / kManualMocktestPresetsFileName; }

// A row's drop-down menu. Its size is fixed, so it does not measure every entry of its list for a
// size hint: with a thousand rows over a thousand passages that alone would be millions of texts.
// Nor does it build its drop-down list before the list first opens: QComboBox builds it on every
// font change to hand it the font, and a thousand lists built at once are most of the cost of
// opening the composer. The list takes the menu's font when it is built.
class RowMenu : public QComboBox {
 public:
  RowMenu(QWidget* parent, int width) : QComboBox(parent) {
    setFixedSize(width, 30);
    setFont(ui_font(11));
    setFocusPolicy(Qt::StrongFocus);  // the wheel scrolls the rows; it gives no menu the focus
  }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSizeHint() const override { return minimumSize(); }
  void showPopup() override {
    if (!list_built_) {
      list_built_ = true;
      view()->window()->setFont(font());
      view()->doItemsLayout();
    }
    QComboBox::showPopup();
  }

 protected:
  // A wheel turn over a menu without the focus scrolls the rows and changes no row.
  void wheelEvent(QWheelEvent* event) override {
    if (!pass_wheel_to_list(this, event)) QComboBox::wheelEvent(event);
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange && !list_built_) {
      QWidget::changeEvent(event);
      return;
    }
    QComboBox::changeEvent(event);
  }

 private:
  bool list_built_ = false;
};

// The look of every row, set once on the area that holds the rows (not on each of its thousands of
// widgets, which would give each a style of its own to build and polish). The parts are told
// apart by object name; a status label reads "수동" in red while its property "manual" is true.
QString rows_style() {
  QString option = button_style("#FFFFFF");
  QString remove = button_style(palette::kCream);
  option.replace(QLatin1String("QPushButton"), QLatin1String("QPushButton#rowOption"));
  remove.replace(QLatin1String("QPushButton"), QLatin1String("QPushButton#rowRemove"));
  return QStringLiteral(
             "QLabel#rowNumber { background: #B6C2B7; border-radius: 5px; }"
             " QLabel#rowStatus { color: black; } QLabel#rowStatus[manual=\"true\"] { color: red; } ") +
         menu_style({palette::kCream, palette::kAccent, palette::kCream}) + QLatin1Char(' ') + option +
         QLatin1Char(' ') + remove;
}

// A row's push button in the rows' look (see rows_style).
QPushButton* row_button(const QString& text, const char* name, QWidget* parent, int width, int height, int point_size,
                        bool bold) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setFixedSize(width, height);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui_font(point_size, bold));
  return b;
}

QString white_label_style() { return QStringLiteral("color: white;"); }

}  // namespace

ManualMocktestPopup::ManualMocktestPopup(QWidget* parent, MainFrame& main_frame, std::string excel_file, int count,
                                         const QString& default_font)
    : OptionPopup(parent, QStringLiteral("실전모의고사 수동출제"), QSize(690, 500)),
      frame_(main_frame),
      excel_file_(std::move(excel_file)),
      font_(default_font),
      model_(load_waiting_list_items(excel_file_)) {
  setObjectName(QStringLiteral("ManualMocktestPopup"));
  if (!default_font.isEmpty()) setFont(QFont(default_font));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);

  static const int kWidths[] = {40, 196, 126, 96, 56, 46, 46};
  const char* headers[] = {"번호", "대기열에서 지문 선택", "문제유형 선택", "난이도 선택", "출제방식", "옵션", "삭제"};
  auto* header = new QGridLayout;
  for (int c = 0; c < 7; ++c) {
    auto* h = make_label(QString::fromUtf8(headers[c]), this, 11);
    h->setAlignment(Qt::AlignCenter);
    h->setFixedHeight(18);
    header->addWidget(h, 0, c);
    header->setColumnMinimumWidth(c, c == 0 ? kWidths[c] : kWidths[c] - 10);
  }
  layout->addLayout(header);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_area_ = new QWidget(scroll);
  rows_area_->setStyleSheet(rows_style());
  // The rows' texts are black ("수동" red): the area keeps the light face they are chosen for, also
  // where the desktop's face is dark.
  QPalette rows_face = rows_area_->palette();
  rows_face.setColor(QPalette::Window, color(palette::kPlainFace));
  rows_area_->setPalette(rows_face);
  rows_area_->setAutoFillBackground(true);
  grid_ = new QGridLayout(rows_area_);
  for (int c = 0; c < 7; ++c) grid_->setColumnMinimumWidth(c, kWidths[c]);
  scroll->setWidget(rows_area_);
  layout->addWidget(scroll, 1);
  // Rows scrolled to before their step came are built at once, so the list never shows a gap.
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, scroll](int value) {
    if (built_rows() >= model_.row_count()) return;
    const int pitch = row_height() + std::max(0, grid_->verticalSpacing());
    build_rows_up_to((value + scroll->viewport()->height()) / std::max(1, pitch) + 2);
  });

  auto* bottom = new QWidget(this);
  bottom->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(palette::kForest)));
  auto* bottom_layout = new QVBoxLayout(bottom);
  auto* line1 = new QHBoxLayout;
  auto* load_label = make_label(QStringLiteral("문제유형 불러오기:"), bottom, 12);
  load_label->setStyleSheet(white_label_style());
  line1->addWidget(load_label);
  preset_list_ = new QComboBox(bottom);
  preset_list_->setFixedWidth(180);
  preset_list_->setFont(ui_font(12));
  preset_list_->setStyleSheet(menu_style());
  line1->addWidget(preset_list_);
  auto* remove_preset = make_button(QStringLiteral("삭제"), bottom, 40, 25, 12, "#FFFFFF");
  line1->addWidget(remove_preset);
  line1->addStretch(1);
  name_field_ = make_entry(bottom, 12, 180);
  name_field_->setPlaceholderText(QStringLiteral("저장할 프리셋 이름"));
  name_field_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
  line1->addWidget(name_field_);
  auto* save_preset_button = make_button(QStringLiteral("저장"), bottom, 40, 25, 12, "#FFFFFF");
  line1->addWidget(save_preset_button);
  bottom_layout->addLayout(line1);
  auto* line2 = new QHBoxLayout;
  auto* random = make_button(QStringLiteral("유형 랜덤 선택"), bottom, 120, 25, 13);
  auto* all_hard = make_button(QStringLiteral("전부 Hard 선택"), bottom, 120, 25, 13);
  auto* cancel_button = make_button(QStringLiteral("취소"), bottom, 70, 25, 13);
  auto* start_button = make_button(QStringLiteral("출제시작"), bottom, 70, 25, 13);
  start_button->setObjectName(QStringLiteral("start"));
  line2->addWidget(random);
  line2->addWidget(all_hard);
  line2->addStretch(1);
  line2->addWidget(cancel_button);
  line2->addWidget(start_button);
  bottom_layout->addLayout(line2);
  layout->addWidget(bottom);

  connect(remove_preset, &QPushButton::clicked, this, [this] { delete_preset(); });
  connect(save_preset_button, &QPushButton::clicked, this, [this] { save_preset(); });
  connect(random, &QPushButton::clicked, this, [this] { randomize_problem_types(); });
  connect(all_hard, &QPushButton::clicked, this, [this] { set_all_hard(); });
  connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
  connect(start_button, &QPushButton::clicked, this, [this] { start(); });
  presets_ = std::make_unique<PresetList>(this, preset_list_, name_field_, composer_presets_path(), kept_indented_form(),
                                          PresetList::Manner::Asking, QString::fromUtf8(kChooseComposerPreset));
  presets_->on_selected = [this](const ojson& record) {
    model_.apply_preset(record);
    refresh_all_status_labels();
  };

  for (int i = 0; i < count; ++i) model_.add_row();
  rebuild_rows();
  presets_->load();
}

void ManualMocktestPopup::rebuild_rows() {
  while (!rows_.empty()) drop_last_row_widgets();
  if (!plus_) {
    plus_ = make_button(QStringLiteral("+"), rows_area_, 40, 25, 13);
    plus_->setObjectName(QStringLiteral("plus"));
    connect(plus_, &QPushButton::clicked, this, [this] { add_row(); });
  }
  fit_rows(0);
}

// Drops the widgets past the model's end, keeps a place for every model row, moves "+" below the
// last one and shows the built rows from `first_changed` on as the model holds them; rows not built
// yet are built (one or two at once, a long list in steps). Only rows that come or go are built or
// deleted, so "+" and "-" cost one row, not the whole list.
void ManualMocktestPopup::fit_rows(int first_changed) {
  const int count = model_.row_count();
  const int had_places = places_;
  while (static_cast<int>(rows_.size()) > count) drop_last_row_widgets();
  // Every row has its place in the list from the start, built or not, so the list scrolls over all
  // of them and "+" stands under the last one.
  // A grid row without widgets has no spacing under it, so a place holds the spacing too.
  const int place = row_height() + std::max(0, grid_->verticalSpacing());
  for (int i = count; i < had_places; ++i) grid_->setRowMinimumHeight(i, 0);
  for (int i = std::max(had_places, static_cast<int>(rows_.size())); i < count; ++i)
    grid_->setRowMinimumHeight(i, place);
  places_ = count;
  grid_->removeWidget(plus_);
  grid_->addWidget(plus_, count, 0, 1, 7, Qt::AlignLeft);
  grid_->setRowStretch(had_places + 1, 0);
  grid_->setRowStretch(count + 1, 1);
  const int built = static_cast<int>(rows_.size());
  for (int i = std::max(0, first_changed); i < built; ++i) sync_row(i);
  // A row or two ("+") at once; a long list: what a screen shows now, the rest in steps.
  build_rows_up_to(count - built <= 2 ? count : std::max(built, std::min(count, kRowsAtOpening)));
  if (static_cast<int>(rows_.size()) < count) schedule_building();
}

int ManualMocktestPopup::row_height() {
  // A built row's height in the grid: its tallest item, with the item's layout margins.
  if (row_height_ > 0) return row_height_;
  if (rows_.empty()) build_rows_up_to(1);
  if (rows_.empty()) return kRowHeight;
  // Measured in the rows' style, which may give an item margins of its own.
  const RowWidgets& r = rows_.front();
  for (QWidget* w : std::initializer_list<QWidget*>{r.number, r.passage, r.type, r.level, r.status, r.option, r.remove})
    w->ensurePolished();
  grid_->invalidate();
  for (int c = 0; c < 7; ++c)
    if (QLayoutItem* item = grid_->itemAtPosition(0, c)) row_height_ = std::max(row_height_, item->sizeHint().height());
  return row_height_ = std::max(row_height_, kRowHeight);
}

void ManualMocktestPopup::build_rows_up_to(int count) {
  count = std::min(count, model_.row_count());
  if (static_cast<int>(rows_.size()) >= count) return;
  // In a window on screen the list is laid out once for the whole step, not once a widget.
  const bool on_screen = rows_area_->isVisible();
  if (on_screen) grid_->setEnabled(false);
  while (static_cast<int>(rows_.size()) < count) {
    append_row_widgets();
    const int i = static_cast<int>(rows_.size()) - 1;
    grid_->setRowMinimumHeight(i, 0);  // its widgets and the spacing under them hold the place now
    sync_row(i);
  }
  if (on_screen) {
    grid_->setEnabled(true);
    grid_->activate();
  }
}

void ManualMocktestPopup::schedule_building() {
  if (building_scheduled_) return;
  building_scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    building_scheduled_ = false;
    build_rows_up_to(static_cast<int>(rows_.size()) + kRowsPerStep);
    if (static_cast<int>(rows_.size()) < model_.row_count()) schedule_building();
  });
}

void ManualMocktestPopup::build_all_rows() { build_rows_up_to(model_.row_count()); }

void ManualMocktestPopup::drop_last_row_widgets() {
  RowWidgets& r = rows_.back();
  for (QWidget* w :
       std::initializer_list<QWidget*>{r.number, r.passage, r.type, r.level, r.status, r.option, r.remove}) {
    grid_->removeWidget(w);
    w->hide();
    w->deleteLater();
  }
  rows_.pop_back();
}

void ManualMocktestPopup::append_row_widgets() {
  const int i = static_cast<int>(rows_.size());
  RowWidgets r;
  r.number = make_label(QString(), rows_area_, 10, true);
  r.number->setAlignment(Qt::AlignCenter);
  r.number->setFixedHeight(19);
  r.number->setObjectName(QStringLiteral("rowNumber"));
  // Every row's passage and type menus show the same lists: one list model each, made once, so a
  // row costs its widgets and not a copy of the whole queue.
  if (!passage_items_) {
    QStringList ids;
    if (model_.queue_ids().empty()) ids << QString();
    for (const std::string& id : model_.queue_ids()) ids << q(id);
    passage_items_ = new QStringListModel(ids, this);
    QStringList types;
    for (const std::string& t : model_.types()) types << q(t);
    type_items_ = new QStringListModel(types, this);
  }
  r.passage = new RowMenu(rows_area_, 190);
  r.passage->setModel(passage_items_);
  r.type = new RowMenu(rows_area_, 120);
  r.type->setModel(type_items_);
  r.level = new RowMenu(rows_area_, 90);
  r.status = make_label(QString(), rows_area_, 11);
  r.status->setFixedWidth(50);
  r.status->setAlignment(Qt::AlignCenter);
  r.status->setObjectName(QStringLiteral("rowStatus"));
  r.option = row_button(QStringLiteral("옵션"), "rowOption", rows_area_, 40, 22, 11, false);
  r.remove = row_button(QStringLiteral("-"), "rowRemove", rows_area_, 40, 25, 13, true);
  grid_->addWidget(r.number, i, 0);
  grid_->addWidget(r.passage, i, 1);
  grid_->addWidget(r.type, i, 2);
  grid_->addWidget(r.level, i, 3);
  grid_->addWidget(r.status, i, 4);
  grid_->addWidget(r.option, i, 5);
  grid_->addWidget(r.remove, i, 6);
  // A row's widgets show whichever model row their place holds; handlers find it by widget.
  QComboBox* passage = r.passage;
  QComboBox* type = r.type;
  QComboBox* level = r.level;
  QPushButton* option = r.option;
  QPushButton* remove = r.remove;
  auto index_of = [this](QWidget* w) {
    for (int k = 0; k < static_cast<int>(rows_.size()); ++k)
      if (rows_[k].passage == w || rows_[k].type == w || rows_[k].level == w || rows_[k].option == w ||
          rows_[k].remove == w)
        return k;
    return -1;
  };
  connect(passage, &QComboBox::textActivated, this,
          [this, passage, index_of](const QString& v) { on_waiting_type_change(index_of(passage), v); });
  connect(type, &QComboBox::textActivated, this,
          [this, type, index_of](const QString& v) { on_problem_type_change(index_of(type), v); });
  connect(level, &QComboBox::textActivated, this,
          [this, level, index_of](const QString& v) { on_hardness_change(index_of(level), v); });
  connect(option, &QPushButton::clicked, this, [this, option, index_of] { press_option(index_of(option)); });
  connect(remove, &QPushButton::clicked, this, [this, remove, index_of] { delete_row(index_of(remove)); });
  rows_.push_back(r);
  // Shown at once, as a window already on screen does not show children added later by itself.
  if (rows_area_->isVisible())
    for (QWidget* w :
         std::initializer_list<QWidget*>{r.number, r.passage, r.type, r.level, r.status, r.option, r.remove})
      w->show();
}

void ManualMocktestPopup::sync_row(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  const ComposerRow& row = model_.rows()[index];
  RowWidgets& w = rows_[index];
  w.number->setText(QString::number(index + 1));
  {
    const QSignalBlocker b1(w.passage), b2(w.type), b3(w.level);
    const int p = w.passage->findText(q(row.passage));
    if (p >= 0)
      w.passage->setCurrentIndex(p);
    else {
      w.passage->setCurrentIndex(-1);
      w.passage->setPlaceholderText(q(row.passage));
    }
    w.type->setCurrentIndex(w.type->findText(q(row.type)));
    w.level->clear();
    w.level->addItem(QStringLiteral("Normal"));
    if (row.hard_offered()) w.level->addItem(QStringLiteral("Hard"));
    w.level->setCurrentIndex(w.level->findText(q(row.level)));
    w.level->setEnabled(row.hard_offered());
  }
  w.option->setEnabled(row_option_for(row.type) != RowOption::None);
  const bool manual = manual_edited_texts().contains(row.key());
  w.status->setText(manual ? QStringLiteral("수동") : QStringLiteral("자동"));
  if (w.status->property("manual").toBool() != manual) {
    w.status->setProperty("manual", manual);
    // The rows' style sheet picks the colour by the property: polished again to show the new one.
    w.status->style()->unpolish(w.status);
    w.status->style()->polish(w.status);
    w.status->update();
  }
}

void ManualMocktestPopup::add_row() {
  model_.add_row();
  fit_rows(model_.row_count() - 1);
}

void ManualMocktestPopup::delete_row(int index) {
  if (index < 0) return;
  model_.delete_row(index);
  fit_rows(index);
}

void ManualMocktestPopup::refresh_all_status_labels() {
  for (int i = 0; i < model_.row_count(); ++i) sync_row(i);
}

void ManualMocktestPopup::on_waiting_type_change(int index, const QString& value) {
  model_.set_passage(index, s(value));
  sync_row(index);
}

void ManualMocktestPopup::on_problem_type_change(int index, const QString& value) {
  model_.set_type(index, s(value));
  sync_row(index);
}

void ManualMocktestPopup::on_hardness_change(int index, const QString& value) {
  model_.set_level(index, s(value));
  sync_row(index);
}

void ManualMocktestPopup::press_option(int index) {
  if (index < 0 || index >= model_.row_count()) return;
  const ComposerRow row = model_.rows()[index];
  const std::string opener = option_opener_for(row.type);
  switch (row_option_for(row.type)) {
    case RowOption::Marking:
      frame_.openers.open(opener, OpenerArgs{{"실모flag", true},
                                             {"수동출제할지문번호", q(row.passage)},
                                             {"row_idx", index + 1},
                                             {"난이도", q(row.level)},
                                             {"manual_mocktest_popup", QVariant::fromValue<QObject*>(this)}});
      break;
    case RowOption::Plain:
    case RowOption::Sample:
      frame_.openers.open(opener);
      break;
    case RowOption::None:
      break;
  }
}

void ManualMocktestPopup::start() {
  if (auto warning = model_.start_warning()) {
    show_warning(this, QStringLiteral("경고"), q(*warning));
    return;
  }
  QStringList titles, types;
  for (const std::string& t : model_.selected_waiting()) titles << q(t);
  for (const std::string& t : model_.selected_types()) types << q(t);
  frame_.openers.open(kProcessManualMocktestOpener, OpenerArgs{{"titles", titles}, {"types", types}});
  finish();
}

void ManualMocktestPopup::randomize_problem_types() {
  if (!model_.randomize_types(rng_)) {
    show_warning(this, QStringLiteral("Warning"), QStringLiteral("실모 문제유형 목록이 비어있습니다."));
    return;
  }
  refresh_all_status_labels();
}

void ManualMocktestPopup::set_all_hard() {
  model_.set_all_hard();
  refresh_all_status_labels();
}

// ---- presets ------------------------------------------------------------------------------------

void ManualMocktestPopup::save_preset() {
  presets_->save([this] { return model_.preset_record(); });
}

void ManualMocktestPopup::delete_preset() { presets_->remove(); }

void ManualMocktestPopup::on_preset_selected(const QString& name) {
  auto it = presets_->presets().find(s(name));
  if (it == presets_->presets().end()) return;
  model_.apply_preset(*it);
  refresh_all_status_labels();
}

// ---- for tests and the window's readers ---------------------------------------------------------

QString ManualMocktestPopup::status_text(int index) {
  if (index >= 0 && index < model_.row_count()) build_rows_up_to(index + 1);
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].status->text() : QString();
}

QString ManualMocktestPopup::number_text(int index) {
  if (index >= 0 && index < model_.row_count()) build_rows_up_to(index + 1);
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].number->text() : QString();
}

QPushButton* ManualMocktestPopup::option_button(int index) {
  if (index >= 0 && index < model_.row_count()) build_rows_up_to(index + 1);
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].option : nullptr;
}

QComboBox* ManualMocktestPopup::passage_menu(int index) {
  if (index >= 0 && index < model_.row_count()) build_rows_up_to(index + 1);
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].passage : nullptr;
}

QComboBox* ManualMocktestPopup::type_menu(int index) {
  if (index >= 0 && index < model_.row_count()) build_rows_up_to(index + 1);
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].type : nullptr;
}

QPushButton* ManualMocktestPopup::remove_button(int index) {
  if (index >= 0 && index < model_.row_count()) build_rows_up_to(index + 1);
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].remove : nullptr;
}

QComboBox* ManualMocktestPopup::level_menu(int index) {
  if (index >= 0 && index < model_.row_count()) build_rows_up_to(index + 1);
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index].level : nullptr;
}

}  // namespace kestrin

/*
 * Lets the user try voice samples and store one voice, and supplies the downloader behind the
 * samples. A press goes through toggle_audio() to a VoicePreview, which owns the player, the
 * downloader and the temporary folder and reports back through two callbacks, one for button
 * labels and one for errors. Display names identify the radio buttons, while voice ids identify
 * the play buttons and the stored choice, so names are converted on the way. A closed preview
 * stays closed, so on_confirm() closes it only after its write.
 */
#include "options/ui/voice_window.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "generation/core/generation_options.hpp"
#include "options/option_files.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "shell/core/app_state.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/look.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {

using namespace options;

namespace {
// This is 8,388,608 bytes; a response flagged as larger counts as failed even if its status is
// 200.
constexpr std::size_t kSampleLimit = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kConnectLimit{10000};
constexpr std::chrono::milliseconds kTotalLimit{30000};

std::string voice_id_of(const std::string& display_name) { return voice_display_to_id(display_name); }
}  // namespace

// ---- downloader ---------------------------------------------------------------------------------

HttpsSampleDownloader::HttpsSampleDownloader() : context_(std::make_unique<QObject>()) {}
HttpsSampleDownloader::~HttpsSampleDownloader() = default;

void HttpsSampleDownloader::fetch(const std::string& url, std::function<void(SampleDownload)> done) {
  // The work gets a copy of the URL and no pointer to this object, so it does not depend on the
  // downloader still existing. `done` is called only while the context given here lives.
  run_then_callback(
      context_.get(),
      [url] {
        HttpRequest request = HttpRequest::get(url);
        request.timeouts(kConnectLimit, kTotalLimit);
        request.max_body_bytes = kSampleLimit;
        const HttpResponse r = http_send(request);
        SampleDownload d;
        // The order matters: the status means something only once an answer came, and the body
        // only after a 2xx status. A 404 becomes "HTTP 404", and an empty 200 is an error too, so
        // no empty sample reaches the player.
        if (!r.answered() || r.body_too_large)
          d.error = r.error;
        else if (!r.ok_2xx())
          d.error = "HTTP " + std::to_string(r.status);
        else if (r.body.empty())
          d.error = "empty answer";
        else {
          d.ok = true;
          d.bytes = r.body;
        }
        return d;
      },
      [done](SampleDownload d) { done(std::move(d)); });
}

// Destroying the old context drops the callbacks tied to it; the new one lets fetch() be used
// again afterwards.
void HttpsSampleDownloader::cancel_all() { context_ = std::make_unique<QObject>(); }

// ---- window -------------------------------------------------------------------------------------

VoiceOptionsWindow::VoiceOptionsWindow(QWidget* master, std::function<void(bool)> set_checkbox_func,
                                       std::unique_ptr<VoicePlayer> player,
                                       std::unique_ptr<SampleDownloader> downloader)
    : OptionPopup(master, QStringLiteral("음성 옵션"), QSize(250, 320), true),
      set_checkbox_func_(std::move(set_checkbox_func)) {
  setObjectName(QStringLiteral("VoiceOptionsWindow"));
  setStyleSheet(QStringLiteral("QWidget#VoiceOptionsWindow { background: #eff3f0; }"));
  if (!player) player = make_sdl_voice_player();
  // The window still opens without a player: a voice can be chosen and stored, and trying to play
  // a sample ends in the failure message of VoicePreview.
  if (!player) app_logger().error("오디오 장치를 열 수 없어 음성 샘플을 재생할 수 없습니다.");
  if (!downloader) downloader = std::make_unique<HttpsSampleDownloader>();
  preview_ = std::make_unique<VoicePreview>(app_env().settings.voice_sample_base_url, std::move(player),
                                            std::move(downloader), make_unique_temp_folder("kestrin-voices"));
  // The callbacks are kept by the preview and check the window on each call: a QPointer turns null
  // when the window is destroyed, which a captured `this` would not.
  QPointer<VoiceOptionsWindow> self(this);
  preview_->on_labels_changed = [self] {
    if (self) self->refresh_labels();
  };
  preview_->on_failure = [self](const std::string& message) {
    if (self) show_error(self, QStringLiteral("오류"), q(message));
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 10, 0, 0);
  auto* title = make_label(QStringLiteral("음성을 선택하세요:"), this, 14);
  title->setContentsMargins(20, 0, 20, 0);
  layout->addWidget(title);
  voices_ = new QButtonGroup(this);
  int id = 0;
  for (const auto& v : voice_mapping()) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(20, 0, 20, 0);
    auto* radio = make_radio(QString::fromUtf8(v.display_name), this, 12);
    QFont f = radio->font();
    f.setBold(true);
    radio->setFont(f);
    voices_->addButton(radio, id++);
    line->addWidget(radio, 1);
    auto* play = make_button(QString::fromUtf8(kPlayLabel), this, 45, 22, 11, "#FFFFFF", false);
    play->setObjectName(QString::fromUtf8(v.voice_id));
    // Symbol fonts after the UI font, for "⏸" where the UI font lacks it.
    QFont glyphs = play->font();
    glyphs.setFamilies({glyphs.family(), QStringLiteral("Segoe UI Symbol"), QStringLiteral("Apple Symbols"),
                        QStringLiteral("Symbola")});
    play->setFont(glyphs);
    play_buttons_[v.voice_id] = play;
    line->addWidget(play);
    const std::string name = v.display_name;
    connect(play, &QPushButton::clicked, this, [this, name] { toggle_audio(name); });
    layout->addLayout(line);
    layout->addSpacing(5);
  }
  layout->addStretch(1);
  create_button_frame(layout);
  if (QRadioButton* r = voice_button(load_last_voice())) r->setChecked(true);
}

// Covers the ways out that pass neither on_confirm() nor on_close_box(); after either of those has
// closed the preview, close() returns at once.
VoiceOptionsWindow::~VoiceOptionsWindow() { preview_->close(); }

void VoiceOptionsWindow::create_button_frame(QVBoxLayout* layout) {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(50);
  bar->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(palette::kForest)));
  auto* bar_layout = new QHBoxLayout(bar);
  auto* confirm = make_button(QStringLiteral("확인"), bar, 70, 25, 13);
  confirm->setObjectName(QStringLiteral("confirm"));
  bar_layout->addWidget(confirm, 0, Qt::AlignCenter);
  layout->addWidget(bar);
  connect(confirm, &QPushButton::clicked, this, [this] { on_confirm(); });
}

void VoiceOptionsWindow::refresh_labels() {
  // The callback does not say which label changed, and one press can change two: the old voice
  // goes back to play while the new one turns busy. So each button is set again.
  for (auto& [id, button] : play_buttons_) button->setText(q(preview_->label(id)));
}

void VoiceOptionsWindow::toggle_audio(const std::string& display_name) { preview_->toggle(voice_id_of(display_name)); }

std::string VoiceOptionsWindow::load_last_voice() const { return load_last_voice_display_name(app_env().app_data_dir); }

bool VoiceOptionsWindow::save_last_voice(const std::string& display_name) {
  if (auto st = save_app_option(app_env().app_data_dir, "last_voice", voice_id_of(display_name)); !st) {
    show_error(this, QStringLiteral("Error"),
               QStringLiteral("음성 선택을 저장하지 못했습니다 (app_options.json): ") + q(st.error));
    return false;
  }
  return true;
}

QRadioButton* VoiceOptionsWindow::voice_button(const std::string& display_name) const {
  for (QAbstractButton* b : voices_->buttons())
    if (s(b->text()) == display_name) return static_cast<QRadioButton*>(b);
  return nullptr;
}

QPushButton* VoiceOptionsWindow::play_button(const std::string& display_name) const {
  auto it = play_buttons_.find(voice_id_of(display_name));
  return it == play_buttons_.end() ? nullptr : it->second;
}

bool VoiceOptionsWindow::on_confirm() {
  QAbstractButton* chosen = voices_->checkedButton();
  const std::string name = chosen ? s(chosen->text()) : std::string(voice_mapping().front().display_name);
  // Playback stops even if the write below fails, but the preview stays open then, so the samples
  // can be played again from the window.
  preview_->stop_playback();
  if (!save_last_voice(name)) return false;
  preview_->close();  // cancels downloads and removes the samples
  selected_voice_ = voice_id_of(name);
  if (set_checkbox_func_) set_checkbox_func_(true);
  finish();
  return true;
}

// Closing this way stores no voice and leaves selected_voice_ as it is.
void VoiceOptionsWindow::on_close_box() { preview_->close(); }

}  // namespace kestrin

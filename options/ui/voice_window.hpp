#pragma once
// The voice window "음성 옵션": the six voices, each with a preview button, and 확인, which stores
// last_voice and offers `selected_voice`. Samples are downloaded off the UI thread into a unique
// temporary folder that goes whichever way the window closes.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "options/ui/popup.hpp"
#include "options/voice_preview.hpp"

class QButtonGroup;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace kestrin {

// The HTTPS downloader of the samples: http_client off the UI thread, with a time and a size limit.
class HttpsSampleDownloader : public options::SampleDownloader {
 public:
  HttpsSampleDownloader();
  ~HttpsSampleDownloader() override;
  void fetch(const std::string& url, std::function<void(options::SampleDownload)> done) override;
  void cancel_all() override;

 private:
  std::unique_ptr<QObject> context_;  // callbacks run only while it lives
};

class VoiceOptionsWindow : public OptionPopup {
 public:
  // `player`/`downloader`: null for the SDL2_mixer player and the HTTPS downloader.
  VoiceOptionsWindow(QWidget* master, std::function<void(bool)> set_checkbox_func,
                     std::unique_ptr<options::VoicePlayer> player = nullptr,
                     std::unique_ptr<options::SampleDownloader> downloader = nullptr);
  ~VoiceOptionsWindow() override;

  void toggle_audio(const std::string& display_name);
  std::string load_last_voice() const;
  bool save_last_voice(const std::string& display_name);
  bool on_confirm();
  void on_closing() { close(); }

  const std::optional<std::string>& selected_voice() const { return selected_voice_; }
  QRadioButton* voice_button(const std::string& display_name) const;
  QPushButton* play_button(const std::string& display_name) const;
  options::VoicePreview& preview() { return *preview_; }

 protected:
  void on_close_box() override;

 private:
  void create_button_frame(QVBoxLayout* layout);
  void refresh_labels();

  std::function<void(bool)> set_checkbox_func_;
  std::unique_ptr<options::VoicePreview> preview_;
  QButtonGroup* voices_ = nullptr;
  std::map<std::string, QPushButton*> play_buttons_;  // voice id -> button
  std::optional<std::string> selected_voice_;
};

}  // namespace kestrin

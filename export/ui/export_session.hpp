#pragma once
// The main frame's side of the Word export: what outlives the export window (the style record,
// the apply flag, the remember flag, the open window) and the steps around it: opening the
// window, the export hand-off (save_document_as) and the cover window's hook.
//
// Wiring: ExportSession::install(frame) once (install_export does it); it puts the opener
// opener::kExport ("open_extract_checkbox") into the frame's registry. The main frame's
// "Export Questions" has already purged the empty sheets (except during a run) when it calls it.
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "export/cover_templates.hpp"
#include "export/export_request.hpp"
#include "export/state_files.hpp"

class QWidget;

namespace kestrin {
class MainFrame;
}

namespace kestrin::word_export {

class ExportQuestionsWindow;
class ThumbnailPopupWindow;

// What the export window hands to save_document_as: the state its submit holds in memory.
struct ExportHandoff {
  TickMap ticks;
  RowList rows_order;
  std::string passage_ids_text;  // "" when the box shows its placeholder
};

// The nothing-to-export window: top-level over the main window, titled "오류", 500x150, taking the
// input and the focus without blocking the run; a white message label (at least 300x120, growing
// with the window) over a white bar holding the centred "OK" (at least 70x30), which closes it.
inline constexpr const char* kNothingToExportName = "kestrin_nothing_to_export";
QWidget* show_nothing_to_export_window(QWidget* over);

class ExportSession : public QObject {
 public:
  static ExportSession& install(MainFrame& frame);
  static ExportSession* of(const MainFrame& frame);

  MainFrame& frame() const { return frame_; }
  ExportStateFiles state_files() const;

  // The main frame's style record, from its defaults at start (not read from a file).
  ExportStyleOptions& style_record() { return record_; }
  // "옵션 적용": "0" or "1". Reset and reloaded at every opening of the export window.
  std::string applyoption_var = "0";
  bool extract_window_remember_var = false;

  // Steps of the opening on the window's side: the queue sheet, the login, then the window.
  void open_extract_checkbox();
  ExportQuestionsWindow* export_popup() const;

  // The export: asks for the output path over `parent` and runs the converter. True when the
  // document was saved (the window is then closed); false when the hand-off refused, the dialog
  // was cancelled or the export ended without a document.
  bool save_document_as(QWidget* parent, const ExportHandoff& handoff);

  // "편집 옵션": the cover window over `parent`.
  ThumbnailPopupWindow* create_edit_popup(QWidget* parent);
  ThumbnailPopupWindow* edit_popup() const;
  // The cover window's "선택": copies the selections into the record (the cover only when named).
  void on_popup_submit(const nlohmann::ordered_json& selections);

  // The converter (tests put a recorder here).
  std::function<Status(const ExportRequest&, ConverterHooks&)> convert = convert_to_word;
  // How the cover window makes thumbnails (tests put a stand-in converter here).
  ThumbnailOptions thumbnail_options;
  // The thumbnail work of the program run: closing the cover window cancels it, quitting the
  // program ends it and joins its worker.
  ThumbnailMaker& thumbnails() { return thumbnails_; }
  std::filesystem::path covers_dir() const;

 private:
  explicit ExportSession(MainFrame& frame);

  MainFrame& frame_;
  ExportStyleOptions record_;
  QPointer<ExportQuestionsWindow> popup_;
  QPointer<ThumbnailPopupWindow> edit_popup_;
  ThumbnailMaker thumbnails_;
};

}  // namespace kestrin::word_export

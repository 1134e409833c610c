// A program that quits as Kestrin does: the termination signals are routed into its quit path,
// whose aboutToQuit ends the thumbnail work (as the export session does). It makes the thumbnails
// of one folder with the given converter and runs until a signal ends it.
// Usage: kestrin-quit-host FOLDER CONVERTER
#include <QCoreApplication>

#include "app/quit_signals.hpp"
#include "export/cover_templates.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QCoreApplication app(argc, argv);
  if (!kestrin::route_quit_signals(app)) return 3;
  kestrin::word_export::ThumbnailMaker maker;
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&maker] { maker.shutdown(); });
  kestrin::word_export::ThumbnailOptions options;
  options.converter = {argv[2]};
  options.timeout_ms = 600'000;  // a loaded machine may take minutes to convert
  maker.request(argv[1], options, [](std::vector<kestrin::word_export::CoverTemplate>) {});
  return kestrin::run_main_loop(app);
}

/*
 * Forwards to ExportSession::install, keeping that class out of the callers' includes.
 */
#include "export/ui/install.hpp"

#include "export/ui/export_session.hpp"
#include "shell/ui/main_frame.hpp"

namespace kestrin {

void install_export(MainFrame& frame) { word_export::ExportSession::install(frame); }

}  // namespace kestrin

#pragma once
// Installs passage intake into the main frame: its openers (see shell/ui/openers.hpp).
namespace kestrin {
class MainFrame;
void install_intake(MainFrame& frame);
}  // namespace kestrin

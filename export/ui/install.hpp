#pragma once
// Installs the Word export into the main frame: its openers (see shell/ui/openers.hpp).
namespace kestrin {
class MainFrame;
void install_export(MainFrame& frame);
}  // namespace kestrin

#pragma once
// Installs the question editor ("Edit Cell") into the main frame: its openers (see shell/ui/openers.hpp).
namespace kestrin {
class MainFrame;
void install_editor(MainFrame& frame);
}  // namespace kestrin

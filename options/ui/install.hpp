#pragma once
// Installs the generation options into the main frame: its openers (see shell/ui/openers.hpp).
namespace kestrin {
class MainFrame;
void install_options(MainFrame& frame);
}  // namespace kestrin

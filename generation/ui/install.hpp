#pragma once
// Installs question generation into the main frame: the run controller (the frame's RunService),
// the make-questions window's opener, the stored model and voice choices, and the logout hook
// that forgets the speech key.
namespace kestrin {
class MainFrame;
void install_generation(MainFrame& frame);
}  // namespace kestrin

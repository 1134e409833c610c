#pragma once
#include <string>

#include "shell/ui/openers.hpp"

namespace kestrin {

class MainFrame;

// Installs the openers of the generation options (see install.cpp for the list).
void install_options(MainFrame& frame);

// The question editor's "옵션" (출제창option_popup): opens what the row's type has.
void 출제창option_popup(MainFrame& frame, const OpenerArgs& args);
// The type the editor's "옵션" acts on: the sheet name's part before "_", or on a mock-test sheet
// that of the type menu's value.
std::string editor_option_type(const OpenerArgs& args);

}  // namespace kestrin

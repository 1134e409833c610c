#pragma once
// Modules of our own, loaded on first use. The code over a library that only some features need
// (playing audio, rendering a PDF page, MP3 coding, HTTPS) is built as a shared module
// (libkestrin_<name>_module.so in the program folder) instead of being linked into the program, so
// a start loads neither that library nor the libraries it pulls in. Each module exports one C
// function, kestrin_<name>_module(), that returns its table of entry points (platform/modules/).
//
// A module is looked for beside the running executable (/proc/self/exe), then in the program
// folder of the build that made this code. It is loaded once per process and never unloaded, so
// what it hands out (tables, objects) lives as long as the process. Safe from any thread.
#include <string>
#include <string_view>

namespace kestrin {

struct ModuleEntry {
  const void* table = nullptr;  // what the module's entry function returned; null on failure
  std::string error;            // why not: the module is missing or cannot be loaded
};

// Loads the module `name` (e.g. "kestrin_pdf") unless it is loaded, and calls its entry function
// `name` + "_module". A failure is reported each time it is asked for (a module that appears
// later is loaded then).
ModuleEntry load_module(std::string_view name);

// The table of type T of module `name`, or nullptr with the reason in `error`.
template <class T>
const T* module_table(std::string_view name, std::string* error = nullptr) {
  ModuleEntry e = load_module(name);
  if (!e.table && error) *error = std::move(e.error);
  return static_cast<const T*>(e.table);
}

}  // namespace kestrin

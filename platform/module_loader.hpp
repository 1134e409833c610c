#pragma once
// Modules of our own, loaded on first use. The code over a library that only some features need
// (playing audio, rendering a PDF page, MP3 coding, HTTPS) is built as a shared module
// (libkestrin_<name>_module.so in the program folder) instead of being linked into the program, so
// a start loads neither that library nor the libraries it pulls in. Each module exports one C
// function, kestrin_<name>_module(), that returns its table of entry points (platform/modules/).
//
// A module is looked for beside the running executable (/proc/self/exe) only, and loaded only
// when neither it nor that folder can be written by anyone but the user running the program (or
// root): owned by that user or root, not writable by group or others. It is loaded once per
// process and never unloaded, so what it hands out (tables, objects) lives as long as the
// process. Safe from any thread.
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrin {

struct ModuleEntry {
  const void* table = nullptr;  // what the module's entry function returned; null on failure
  std::string error;            // why not: the module is missing or cannot be loaded
};

// Loads the module `name` (e.g. "kestrin_pdf") unless it is loaded, and calls its entry function
// `name` + "_module". A failure is reported each time it is asked for (a module that appears
// later is loaded then); a module refused for who may write it fails like a missing one, so each
// feature reports it with its own failure.
ModuleEntry load_module(std::string_view name);

// Why the module file `file` may not be loaded (the file after links, its folder, or the folder
// `file` names, owned by another user than the one running the program and not root, or
// writable by group or others), or empty when it may.
std::string module_file_refusal(const std::filesystem::path& file);

// The table of type T of module `name`, or nullptr with the reason in `error`.
template <class T>
const T* module_table(std::string_view name, std::string* error = nullptr) {
  ModuleEntry e = load_module(name);
  if (!e.table && error) *error = std::move(e.error);
  return static_cast<const T*>(e.table);
}

}  // namespace kestrin

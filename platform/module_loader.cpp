#include "platform/module_loader.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace kestrin {
namespace fs = std::filesystem;
namespace {

std::mutex g_modules_mutex;
std::map<std::string, const void*, std::less<>> g_modules;  // name -> table of a loaded module

std::vector<fs::path> module_folders() {
  std::vector<fs::path> out;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) out.push_back(exe.parent_path());
#ifdef KESTRIN_MODULE_BUILD_DIR
  const fs::path built(KESTRIN_MODULE_BUILD_DIR);
  if (out.empty() || !fs::equivalent(out.front(), built, ec)) out.push_back(built);
#endif
  return out;
}

}  // namespace

ModuleEntry load_module(std::string_view name) {
  std::lock_guard lock(g_modules_mutex);
  if (auto it = g_modules.find(name); it != g_modules.end()) return {it->second, {}};
  const std::string file = "lib" + std::string(name) + "_module.so";
  const std::string entry = std::string(name) + "_module";
  std::string tried;
  for (const fs::path& folder : module_folders()) {
    const fs::path path = folder / file;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + folder.string();
      continue;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      return {nullptr, "cannot load " + path.string() + ": " + (why ? why : "unknown reason")};
    }
    using Entry = const void* (*)();
    auto fn = reinterpret_cast<Entry>(::dlsym(handle, entry.c_str()));
    const void* table = fn ? fn() : nullptr;
    if (!table) {
      ::dlclose(handle);
      return {nullptr, path.string() + " has no entry " + entry};
    }
    g_modules.emplace(std::string(name), table);
    return {table, {}};
  }
  return {nullptr, "the program module " + file + " is missing (looked in " + tried + ")"};
}

}  // namespace kestrin

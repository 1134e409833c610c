#include "platform/module_loader.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace kestrin {
namespace fs = std::filesystem;
namespace {

std::mutex g_modules_mutex;
std::map<std::string, const void*, std::less<>> g_modules;  // name -> table of a loaded module

// Why a file or folder may not be trusted with code: owned by another user than the one running
// the program (or root), or writable by group or others. Empty when it may.
std::string untrusted_because(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "cannot check " + path.string();
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return path.string() + " is owned by another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return path.string() + " is writable by group or others";
  return {};
}

}  // namespace

std::string module_file_refusal(const fs::path& file) {
  std::error_code ec;
  // The file itself, wherever links lead, the folder it lies in and the folder of the name it was
  // asked by: whoever may write any of them may put other code in its place.
  const fs::path real = fs::canonical(file, ec);
  if (ec) return "cannot check " + file.string();
  for (const fs::path& p : {real, real.parent_path(), file.parent_path().empty() ? fs::path(".") : file.parent_path()})
    if (std::string why = untrusted_because(p); !why.empty()) return why;
  return {};
}

ModuleEntry load_module(std::string_view name) {
  std::lock_guard lock(g_modules_mutex);
  if (auto it = g_modules.find(name); it != g_modules.end()) return {it->second, {}};
  const std::string file = "lib" + std::string(name) + "_module.so";
  const std::string entry = std::string(name) + "_module";
  // Beside the running program only: never in a folder named at build time, which a copied or
  // installed program does not own.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {nullptr, "the program module " + file + " cannot be found (no program folder)"};
  const fs::path path = exe.parent_path() / file;
  if (!fs::is_regular_file(path, ec))
    return {nullptr, "the program module " + file + " is missing (looked in " + exe.parent_path().string() + ")"};
  if (std::string why = module_file_refusal(path); !why.empty())
    return {nullptr, "the program module " + file + " is not loaded: " + why};
  const fs::path real = fs::canonical(path, ec);
  void* handle = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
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

}  // namespace kestrin

#pragma once
// The per-user app-data folder and the installation key.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fernet.hpp"

namespace kestrin {

struct AppDataSetup {
  bool ok = false;
  std::string error;
  std::filesystem::path app_data_dir, backup_data_dir;
  std::optional<Fernet> cipher;
  bool new_key = false;  // a key was made (first start, or an unusable key.key replaced)
};

// Creates `home`/.my_application_data (0700) and its backups/ subfolder when missing, then reads
// key.key or makes a fresh Fernet key. A key file that cannot be read or holds no valid key counts
// as missing: a new key replaces it, and files encrypted with the old one then read as missing.
AppDataSetup prepare_app_data(const std::filesystem::path& home);

// Encrypted state files: one Fernet token each, written 0600.
bool write_encrypted_file(const std::filesystem::path& path, const Fernet& cipher, const std::string& plaintext,
                          std::string* error = nullptr);
// nullopt when missing, unreadable or not deciphered by this key.
std::optional<std::string> read_encrypted_file(const std::filesystem::path& path, const Fernet& cipher);

}  // namespace kestrin

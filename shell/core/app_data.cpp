/*
 * Prepares the per-user data folder with its installation key, and reads and writes small files
 * encrypted under a Fernet key. prepare_app_data comes first, since it supplies a cipher of the
 * kind the two file functions take. It returns early with ok still false and error filled in when
 * a folder or a new key cannot be written.
 */
#include "shell/core/app_data.hpp"

#include <sys/stat.h>

#include "platform/atomic_file.hpp"

namespace kestrin {
namespace fs = std::filesystem;

namespace {
// Takes group and other permissions away from a file or folder that has them (a world-readable
// key.key would decipher credentials.enc); leaves tighter ones and missing files alone.
void tighten(const fs::path& path, mode_t wanted) {
  struct stat st {};
  // lstat looks at the link itself; links are skipped because chmod would follow one and change
  // its target.
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  // Mode 0644 & 077 leaves 044, so it is reset to `wanted`; 0400 leaves 0 and stays as it is.
  if ((st.st_mode & 077) != 0) ::chmod(path.c_str(), wanted);
}

bool ensure_dir(const fs::path& dir, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    tighten(dir, 0700);
    return true;
  }
  // The second check accepts a folder that another process made in the meantime.
  if (!fs::create_directory(dir, ec) && !fs::is_directory(dir)) {
    error = "폴더를 만들 수 없습니다: " + dir.string() + " (" + ec.message() + ")";
    return false;
  }
  ::chmod(dir.c_str(), 0700);
  return true;
}
}  // namespace

AppDataSetup prepare_app_data(const fs::path& home) {
  AppDataSetup out;
  out.app_data_dir = home / ".my_application_data";
  out.backup_data_dir = out.app_data_dir / "backups";
  if (!ensure_dir(out.app_data_dir, out.error) || !ensure_dir(out.backup_data_dir, out.error)) return out;

  const fs::path key_file = out.app_data_dir / "key.key";
  for (const char* secret : {"key.key", "credentials.enc", "settings.enc"}) tighten(out.app_data_dir / secret, 0600);
  if (auto text = read_whole_file(key_file)) out.cipher = Fernet::from_key(*text);
  if (!out.cipher) {
    const std::string key = Fernet::generate_key();
    // The key reaches the disk before out.cipher is set, so nothing gets encrypted with a key that
    // would be lost at exit.
    if (auto w = write_file_atomic(key_file, key, {0600}); !w) {
      out.error = "설치 키를 저장할 수 없습니다: " + key_file.string() + " (" + w.error + ")";
      return out;
    }
    out.cipher = Fernet::from_key(key);
    out.new_key = true;
  }
  out.ok = true;
  return out;
}

bool write_encrypted_file(const fs::path& path, const Fernet& cipher, const std::string& plaintext,
                          std::string* error) {
  auto w = write_file_atomic(path, cipher.encrypt(plaintext), {0600});
  if (!w && error) *error = w.error;
  return w.ok;
}

std::optional<std::string> read_encrypted_file(const fs::path& path, const Fernet& cipher) {
  auto token = read_whole_file(path);
  if (!token) return std::nullopt;
  // Only the end is trimmed, so a token followed by a line break still deciphers.
  std::string_view t = *token;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
  return cipher.decrypt(t);
}

}  // namespace kestrin

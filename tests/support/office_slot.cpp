#include "office_slot.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace kestrin::test {

int office_runs_at_once() {
  const char* set = std::getenv("KESTRIN_OFFICE_RUNS");
  const int runs = set ? std::atoi(set) : 0;
  if (runs > 0) return runs;
  // The cores this process may run on (taskset narrows them), not the machine's.
  cpu_set_t cores;
  const int count = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 2;
  return std::max(2, count / 2);
}

OfficeSlot::OfficeSlot() {
  const std::filesystem::path folder = KESTRIN_OFFICE_SLOT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const int slots = office_runs_at_once();
  const auto slot_file = [&](int i) { return (folder / ("slot-" + std::to_string(i))).string(); };
  // A free slot, if one is: every slot is tried in turn.
  for (int i = 0; i < slots; ++i) {
    const int fd = ::open(slot_file(i).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return;  // no lock to take: the run goes unbounded rather than not at all
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
  // All are taken: the wait is for the end of the run in one of them (flock cannot wait for
  // "any"), the slot picked by this process, so the waiting programs spread over the slots.
  const int fd = ::open(slot_file(int(::getpid() % slots)).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return;
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) {
      ::close(fd);
      return;
    }
  fd_ = fd;
}

OfficeSlot::~OfficeSlot() {
  if (fd_ >= 0) ::close(fd_);  // closing the file frees the lock
}

CommandResult run_office(const std::vector<std::string>& arguments, int time_limit_seconds) {
  std::vector<std::string> argv{"timeout", "-k", "5", std::to_string(time_limit_seconds), "soffice"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  OfficeSlot slot;
  CommandResult result = run_command(argv);
  if (result.exit_code == 124 || result.exit_code == 137)  // timeout's own codes for a command it ended
    std::cerr << "LibreOffice ran past its limit of " << time_limit_seconds << " s and was ended: "
              << result.err.substr(0, 2000) << std::endl;
  return result;
}


CommandResult libreoffice_convert_all(const std::vector<std::filesystem::path>& files, const std::string& filter,
                                      const std::filesystem::path& out_dir,
                                      const std::function<std::vector<std::filesystem::path>(
                                          const std::filesystem::path&)>& outputs,
                                      int time_limit_seconds, int* runs) {
  if (runs) *runs = 0;
  CommandResult last;
  last.exit_code = 0;  // nothing left to convert
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const TempDir profile;
    std::vector<std::string> args{"--headless", "--norestore", "-env:UserInstallation=file://" + profile.path().string() + "/p",
                                  "--convert-to", filter, "--outdir", out_dir.string()};
    const std::size_t options = args.size();
    for (const std::filesystem::path& file : files)
      for (const std::filesystem::path& output : outputs(file))
        if (!std::filesystem::exists(output, ec)) {
          args.push_back(file.string());
          break;
        }
    if (args.size() == options) break;
    last = run_office(args, time_limit_seconds);
    if (runs) ++*runs;
  }
  return last;
}

}  // namespace kestrin::test

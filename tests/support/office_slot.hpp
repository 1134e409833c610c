#pragma once
// A bound on how many LibreOffice runs the test programs of one build let go at once. Each start
// of LibreOffice by a test (a conversion, the row oracle, the program's converter) holds a slot
// while it runs; with every slot taken the next one waits until a run ends. Many offices starting
// together on a loaded machine share its cores, and each may run past its time limit; taking
// turns, each gets the cores it needs. A wait for a slot is not bounded by the run's time limit.
//
// The slots are lock files in the build's folder (flock, so a crashed test frees its slot);
// KESTRIN_OFFICE_RUNS sets their number; unset, it is half the cores the tests may run on, and at
// least 2 (on two cores, or under `taskset -c 0,1`, two offices at once).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kestrin::test {

class OfficeSlot {
 public:
  OfficeSlot();  // waits for a free slot
  ~OfficeSlot();
  OfficeSlot(const OfficeSlot&) = delete;
  OfficeSlot& operator=(const OfficeSlot&) = delete;

 private:
  int fd_ = -1;
};

// How many LibreOffice runs go at once.
int office_runs_at_once();

// Runs `soffice arguments...` in a slot. `time_limit_seconds` only bounds a hung office: when it
// passes, the office and everything it started are ended (`timeout`, then SIGKILL 5 s later), and
// the test's output says so.
CommandResult run_office(const std::vector<std::string>& arguments, int time_limit_seconds);

// Converts every file in one LibreOffice run (`--convert-to filter`, into `out_dir`), with a
// profile of its own. Files whose outputs (`outputs(file)`) are not all there afterwards, as
// LibreOffice may leave them on its first start after installation or when a run hangs and its
// time limit ends it, go once more with a fresh profile. The last run's result; `runs`, when
// given, gets the number of runs it took.
CommandResult libreoffice_convert_all(const std::vector<std::filesystem::path>& files, const std::string& filter,
                                      const std::filesystem::path& out_dir,
                                      const std::function<std::vector<std::filesystem::path>(
                                          const std::filesystem::path&)>& outputs,
                                      int time_limit_seconds = 480, int* runs = nullptr);

}  // namespace kestrin::test

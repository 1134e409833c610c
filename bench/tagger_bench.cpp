// The start-up's tagger load against its floor: LexiconTagger::load of the installed lexicon
// (tags.yml, words.yml, unknown.yml: parse, build the word table and the transition matrix) beside
// reading the same three files into memory and nothing else. Rounds alternate the two; the medians
// of wall and CPU time are printed with their ratio.
//
// --short: fewer rounds, for the test command.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_clock.hpp"
#include "platform/tagger/pos_tagger.hpp"

namespace {

using kestrin::bench::cpu_now;
using kestrin::bench::median;
using kestrin::bench::wall_now;

using namespace kestrin;



// The floor: each of the three files read into a string sized once from its length.
std::size_t read_files_alone(const std::filesystem::path& dir) {
  std::size_t total = 0;
  for (const char* name : {"tags.yml", "words.yml", "unknown.yml"}) {
    const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    std::string bytes(::fstat(fd, &st) == 0 ? std::size_t(st.st_size) : 0, '\0');
    std::size_t done = 0;
    for (ssize_t n; done < bytes.size() && (n = ::read(fd, bytes.data() + done, bytes.size() - done)) > 0;)
      done += std::size_t(n);
    ::close(fd);
    total += done;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 21;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--short") == 0) rounds = 5;
  const std::filesystem::path dir = LexiconTagger::default_data_dir();

  std::vector<double> load_wall, load_cpu, read_wall, read_cpu;
  std::size_t words = 0, bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    double w = wall_now(), c = cpu_now();
    std::unique_ptr<LexiconTagger> tagger;
    try {
      tagger = LexiconTagger::load(dir);
    } catch (const TaggerLoadError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    load_wall.push_back(wall_now() - w);
    load_cpu.push_back(cpu_now() - c);
    words = tagger->lexicon_size();
    tagger.reset();

    w = wall_now();
    c = cpu_now();
    bytes = read_files_alone(dir);
    read_wall.push_back(wall_now() - w);
    read_cpu.push_back(cpu_now() - c);
  }
  const double lw = median(load_wall), lc = median(load_cpu), rw = median(read_wall), rc = median(read_cpu);
  std::printf(
      "tagger load of %s (%zu words, %zu bytes) against reading the three files alone, medians of %d "
      "alternated rounds:\n  load %.2f ms wall %.2f ms cpu | read alone %.2f ms wall %.2f ms cpu | "
      "= %.1fx (wall) %.1fx (cpu)\n",
      dir.c_str(), words, bytes, rounds, lw * 1e3, lc * 1e3, rw * 1e3, rc * 1e3, lw / rw, lc / rc);
  return words > 0 ? 0 : 1;
}

// Cover templates and thumbnails: the folder listing, a stand-in converter (success, nothing
// written, past the time limit, a name beginning with "-"), the cache, and real LibreOffice runs
// (a thumbnail made, a conversion ended by the program's quit).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "export/cover_templates.hpp"
#include "platform/atomic_file.hpp"
#include "office_slot.hpp"
#include "test_support.hpp"

namespace kestrin::word_export {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// A stand-in for LibreOffice: records its arguments, then writes "<stem>.pdf" into --outdir
// (mode "pdf"), writes nothing ("none"), or sleeps past any limit ("sleep", five minutes). "office" and "group"
// start a child and sleep; "office" first makes what LibreOffice has made when it is ended while
// it saves the PDF: a folder in its TMPDIR, and in --outdir its temporary file, its lock file and
// the PDF as far as it got.
fs::path standin_converter(const TempDir& dir, const std::string& mode) {
  const fs::path script = dir / ("convert-" + mode + ".sh");
  const std::string body = R"(#!/bin/sh
echo "$@" >> ")" + (dir / "args.log").string() +
                           R"("
out=""; last=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--outdir" ]; then out="$2"; shift; fi
  last="$1"; shift
done
stem=$(basename "$last" .docx)
case ")" + mode + R"(" in
  pdf) printf '%%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 140]>>endobj\ntrailer<</Root 1 0 R>>\n' > "$out/$stem.pdf" ;;
  sleep) sleep 300 ;;
  office) echo "$TMPDIR" > ")" + (dir / "tmpdir.txt").string() + R"("; mkdir "$TMPDIR/lu1234.tmp"
          : > "$out/lu1234save.tmp"; echo ",teacher,host,now,$TMPDIR;" > "$out/.~lock.$stem.pdf#"
          printf '%%PDF-1.4\n1 0 obj<</Type/Catalog' > "$out/$stem.pdf"
          echo $$ > ")" + (dir / "launcher.pid").string() + R"("
          sleep 300 & echo $! > ")" + (dir / "child.pid").string() + R"("; sleep 300 ;;
  group) sleep 300 & echo $! > ")" +
                           (dir / "child.pid").string() + R"("; echo $$ > ")" + (dir / "launcher.pid").string() +
                           R"("; sleep 300 ;;
esac
)";
  EXPECT_TRUE(write_file_atomic(script, body));
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

void touch(const fs::path& p, const std::string& text = "x") { ASSERT_TRUE(write_file_atomic(p, text)); }

TEST(CoverTemplateList, DocxOnlyLowerCaseWithoutLockFilesSortedByStem) {
  TempDir dir;
  for (const char* n : {"b.docx", "a.docx", "~$a.docx", "C.DOCX", "d.docx.bak", "c.png", "-dash.docx"}) touch(dir / n);
  fs::create_directory(dir / "folder.docx");
  std::vector<std::string> names;
  for (const auto& p : list_cover_templates(dir.path())) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"-dash.docx", "a.docx", "b.docx"}));
}

TEST(CoverThumbnails, StandInConverterOutcomes) {
  TempDir dir;
  const fs::path folder = dir / "covers";
  fs::create_directory(folder);
  touch(folder / "-first.docx");
  touch(folder / "kept.docx");
  touch(folder / "kept.png", "old thumbnail");  // never made again

  ThumbnailOptions options;
  options.converter = {standin_converter(dir, "pdf").string()};
  auto made = generate_thumbnails_for_docx(folder, options);
  ASSERT_EQ(made.size(), 2u);
  ASSERT_TRUE(made[0].png);
  const QImage image(QString::fromStdString(made[0].png->string()));
  EXPECT_NEAR(image.width(), 278, 1) << "100 pt at 200 dpi";
  EXPECT_EQ(read_whole_file(folder / "kept.png"), "old thumbnail");
  EXPECT_TRUE(fs::exists(folder / "-first.pdf")) << "the PDF stays beside the template";
  const std::string args = read_whole_file(dir / "args.log").value_or("");
  EXPECT_NE(args.find(" ./-first.docx"), std::string::npos) << args;
  EXPECT_NE(args.find("-env:UserInstallation=file://"), std::string::npos) << "a profile of its own";
  EXPECT_EQ(args.find("kept.docx"), std::string::npos) << "only missing thumbnails are made";

  // Nothing written: no thumbnail; a PDF left from before still gives one.
  fs::remove(folder / "-first.png");
  fs::remove(folder / "-first.pdf");
  options.converter = {standin_converter(dir, "none").string()};
  made = generate_thumbnails_for_docx(folder, options);
  EXPECT_FALSE(made[0].png);
  options.converter = {standin_converter(dir, "pdf").string()};
  ASSERT_TRUE(docx_first_page_to_image(folder / "-first.docx", folder / "-first.png", options));
  fs::remove(folder / "-first.png");
  options.converter = {standin_converter(dir, "none").string()};
  EXPECT_TRUE(docx_first_page_to_image(folder / "-first.docx", folder / "-first.png", options));

  // Past the time limit: the converter is stopped and the template goes without a thumbnail.
  fs::remove(folder / "-first.png");
  fs::remove(folder / "-first.pdf");
  options.converter = {standin_converter(dir, "sleep").string()};
  options.timeout_ms = 300;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(docx_first_page_to_image(folder / "-first.docx", folder / "-first.png", options));
  // Far below the converter's five minutes, far above any machine's time to stop it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2)) << "the limit stopped the converter";
}

TEST(CoverThumbnails, UnwritableFolderUsesTheCache) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  TempDir dir;
  const fs::path folder = dir / "covers";
  fs::create_directory(folder);
  touch(folder / "a.docx");
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  ThumbnailOptions options;
  options.converter = {standin_converter(dir, "pdf").string()};
  options.cache_dir = dir / "cache";
  auto made = generate_thumbnails_for_docx(folder, options);
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_TRUE(made[0].png);
  EXPECT_EQ(*made[0].png, options.cache_dir / "a.png");
  EXPECT_EQ(existing_thumbnail(folder / "a.docx", options), options.cache_dir / "a.png");
}

// A process runs when it exists and is no zombie.
bool process_runs(const std::string& pid_text) {
  if (pid_text.empty()) return false;
  std::ifstream in("/proc/" + pid_text + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::string pid_in(const fs::path& file) {
  std::string t = read_whole_file(file).value_or("");
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t;
}

// Waits (at most `limit`, which bounds a failure only) for `file` to hold a pid.
bool wait_for_file(const fs::path& file, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file) || pid_in(file).empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::size_t converter_runs(const TempDir& dir) {
  const std::string log = read_whole_file(dir / "args.log").value_or("");
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

TEST(CoverThumbnails, TheTimeLimitEndsTheConverterAndEverythingItStarted) {
  TempDir dir;
  touch(dir / "cover.docx");
  ThumbnailOptions options;
  options.converter = {standin_converter(dir, "office").string()};
  // The limit must fall once the stand-in has begun the PDF and started its child (it writes
  // child.pid last), which a loaded machine may take long to do: the limit doubles until a run got
  // that far.
  for (options.timeout_ms = 700;; options.timeout_ms *= 2) {
    fs::remove(dir / "child.pid");
    fs::remove(dir / "launcher.pid");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(docx_first_page_to_image(dir / "cover.docx", dir / "cover.png", options));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2)) << "the limit stopped the converter";
    if (!pid_in(dir / "child.pid").empty() || options.timeout_ms > 60'000) break;
  }
  ASSERT_FALSE(pid_in(dir / "child.pid").empty()) << "the stand-in started its child";
  EXPECT_FALSE(process_runs(pid_in(dir / "launcher.pid"))) << "the converter itself";
  EXPECT_FALSE(process_runs(pid_in(dir / "child.pid"))) << "the process it started";
  EXPECT_FALSE(fs::exists(dir / "cover.pdf")) << "the PDF the converter was still writing came beside the template";
}

TEST(ThumbnailMaker, ClosingTheWindowAndQuittingEndTheConverterGroup) {
  TempDir dir;
  const fs::path folder = dir / "covers";
  fs::create_directory(folder);
  touch(folder / "slow.docx");
  ThumbnailOptions options;
  options.converter = {standin_converter(dir, "group").string()};
  options.timeout_ms = 600'000;
  std::atomic<int> done_calls{0};
  {
    ThumbnailMaker maker;
    maker.request(folder, options, [&](std::vector<CoverTemplate>) { ++done_calls; });
    ASSERT_TRUE(wait_for_file(dir / "child.pid", std::chrono::minutes(2)));
    const auto started = std::chrono::steady_clock::now();
    maker.cancel();  // the window closed
    maker.wait_idle();
    // The converter would sleep five minutes: the cancel ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2));
    EXPECT_FALSE(process_runs(pid_in(dir / "launcher.pid")));
    EXPECT_FALSE(process_runs(pid_in(dir / "child.pid")));
    EXPECT_FALSE(maker.failures().failed_before(folder / "slow.docx")) << "a cancelled run is no failure";

    fs::remove(dir / "child.pid");
    fs::remove(dir / "launcher.pid");
    maker.request(folder, options, [&](std::vector<CoverTemplate>) { ++done_calls; });
    ASSERT_TRUE(wait_for_file(dir / "child.pid", std::chrono::minutes(2))) << "a cancelled template is tried again";
  }  // the program quits: the worker is joined
  EXPECT_FALSE(process_runs(pid_in(dir / "launcher.pid")));
  EXPECT_FALSE(process_runs(pid_in(dir / "child.pid")));
  EXPECT_EQ(done_calls, 0);
}

// Kestrin's quit path under a termination signal (a logout, a shutdown, Ctrl-C): the program
// (a host that quits as it does) ends through aboutToQuit, which ends the converter's whole group;
// the converter's folder, with the temporary files it made, goes with it, and so does the folder a
// killed run left. Nothing of the PDF it was saving stays beside the template.
TEST(ConverterQuit, TerminationSignalsEndTheProgramTheConverterGroupAndItsFolders) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    const fs::path folder = dir / "covers", tmp = dir / "tmp";
    fs::create_directory(folder);
    fs::create_directory(tmp);
    touch(folder / "slow.docx");
    fs::create_directory(tmp / "kestrin-converter-left");
    touch(tmp / "kestrin-converter-left" / ".in-use");
    const std::string converter = standin_converter(dir, "office").string();
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      ::execl(KESTRIN_QUIT_HOST, KESTRIN_QUIT_HOST, folder.c_str(), converter.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_TRUE(wait_for_file(dir / "child.pid", std::chrono::minutes(2))) << "the converter started";
    const std::string converter_tmp = test::read_or_missing(dir / "tmpdir.txt");
    EXPECT_EQ(converter_tmp.rfind((tmp / "kestrin-converter-").string(), 0), 0u) << converter_tmp;
    ::kill(host, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "quit, not killed: " << status;
    EXPECT_FALSE(process_runs(pid_in(dir / "launcher.pid"))) << "the converter itself";
    EXPECT_FALSE(process_runs(pid_in(dir / "child.pid"))) << "the process it started";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(folder)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"slow.docx"});
  }
}

// A process as /proc shows it.
struct ListedProcess {
  pid_t pid = 0;
  pid_t group = 0;
  std::string name;
};

// The running processes (zombies left out) that belong to `group`, or whose working directory or
// environment points into `folder`: whatever a converter started there, whoever its parent is now.
std::vector<ListedProcess> processes_of(const fs::path& folder, pid_t group = 0) {
  std::vector<ListedProcess> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string id = it->path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_in(it->path() / "stat");
    std::string stat;
    if (!std::getline(stat_in, stat)) continue;
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (!(rest >> state >> ppid >> pgrp) || state == 'Z' || state == 'X') continue;
    std::error_code link_ec;
    const std::string cwd = fs::read_symlink(it->path() / "cwd", link_ec).string();
    std::ifstream env_in(it->path() / "environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(env_in)), std::istreambuf_iterator<char>());
    const std::string within = folder.string() + "/";
    const bool inside =
        cwd == folder.string() || cwd.rfind(within, 0) == 0 || environment.find(within) != std::string::npos;
    if (inside || (group > 0 && pgrp == group))
      out.push_back(
          {static_cast<pid_t>(std::stol(id)), static_cast<pid_t>(pgrp), stat.substr(open + 1, close - open - 1)});
  }
  return out;
}

std::string describe(const std::vector<ListedProcess>& processes) {
  std::string out;
  for (const auto& p : processes)
    out += p.name + " (pid " + std::to_string(p.pid) + ", group " + std::to_string(p.group) + ") ";
  return out;
}

// The folder a converter run writes its PDF into (<TMPDIR>/kestrin-converter-*/out), once made.
std::optional<fs::path> converter_output_folder(const fs::path& tmp) {
  std::error_code ec;
  for (fs::directory_iterator run(tmp, ec), end; !ec && run != end; run.increment(ec))
    if (fs::is_directory(run->path() / "out", ec)) return run->path() / "out";
  return std::nullopt;
}

// LibreOffice's office process with its temporary files (lu*) in the run's own temporary folder.
bool office_with_its_files(const fs::path& dir, const fs::path& tmp) {
  bool files = false;
  std::error_code ec;
  for (fs::directory_iterator run(tmp, ec), end; !files && !ec && run != end; run.increment(ec))
    for (fs::directory_iterator f(run->path() / "tmp", ec), f_end; !ec && f != f_end; f.increment(ec))
      if (f->path().filename().string().rfind("lu", 0) == 0) files = true;
  if (!files) return false;
  const auto processes = processes_of(dir);
  return std::any_of(processes.begin(), processes.end(), [](const ListedProcess& p) { return p.name == "soffice.bin"; });
}

// The process group of the converter the program started: its launcher and the office processes
// carry the run's TMPDIR; 0 while none runs.
pid_t converter_group(const fs::path& dir) {
  for (const auto& p : processes_of(dir))
    if (p.name == "soffice.bin" || p.name == "oosplash" || p.name == "soffice") return p.group;
  return 0;
}

// Waits (at most `limit`) until a file is made in `folder`, watching it with inotify so that the
// wait ends the moment the file is made; true when one is there. False at once when the folder
// goes (the converter ended without writing and its run's folder was removed).
bool wait_for_a_file_in(const fs::path& folder, std::chrono::seconds limit) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  const bool watched = ::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF) >= 0;
  const auto end = std::chrono::steady_clock::now() + limit;
  bool appeared = false;
  for (;;) {
    std::error_code ec;
    const bool gone = !fs::is_directory(folder, ec);
    appeared = !gone && !fs::is_empty(folder, ec) && !ec;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (!watched || appeared || gone || left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char events[4096];
      while (::read(fd, events, sizeof events) > 0) {
      }
    }
  }
  ::close(fd);
  return appeared;
}

// The same quit with Debian's LibreOffice as the converter, at two moments the test sees: the
// office has started with its temporary files (the first start, which makes the new profile and
// then restarts the office), and the office writes the PDF (its first file, the PDF or its lock
// file, is made in the run's output folder). At that moment the test holds the converter's whole
// group still (SIGSTOP), so the signal reaches the program with the office running and its files
// in the run's folder, however fast the machine converts (on a busy machine the office may have
// finished the PDF by the hold). The program quits, neither the launcher nor an office process
// (nor anything else of the converter's group) keeps running, and nothing of the run stays in the
// temporary folder or beside the template.
TEST(ConverterQuit, TerminationSignalsEndTheRealLibreOfficeAndLeaveNoTemporaryFiles) {
  enum class Moment { OfficeStarted, PdfBeingWritten };
  const struct {
    int signal_number;
    Moment moment;
  } cases[] = {{SIGTERM, Moment::OfficeStarted},
               {SIGTERM, Moment::PdfBeingWritten},
               {SIGHUP, Moment::OfficeStarted},
               {SIGINT, Moment::PdfBeingWritten}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.signal_number << " while "
                                      << (c.moment == Moment::OfficeStarted ? "the office starts" : "the PDF is written"));
    test::OfficeSlot slot;  // the program's converter is a LibreOffice run of the suite's too
    TempDir dir;
    const fs::path folder = dir / "covers", tmp = dir / "tmp";
    fs::create_directory(folder);
    fs::create_directory(tmp);
    fs::copy_file(test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx", folder / "bookcover01.docx");
    pid_t group = 0;
    struct Cleanup {  // a failed case leaves nothing running
      const TempDir& dir;
      const pid_t& group;
      ~Cleanup() {
        for (int i = 0; i < 250; ++i) {
          const auto left = processes_of(dir.path(), group);
          if (left.empty()) break;
          for (const auto& p : left) ::kill(p.pid, SIGKILL);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    } cleanup{dir, group};
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      ::execl(KESTRIN_QUIT_HOST, KESTRIN_QUIT_HOST, folder.c_str(), "soffice", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The limits below only bound a failure: a loaded machine may take minutes to start the office.
    // The wait answers with the look that ended it: what it waited for may pass at once (the first
    // start of the office removes its temporary files when it restarts with the new profile).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    auto wait_until = [&](auto done) {
      for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    ASSERT_TRUE(wait_until([&] { return (group = converter_group(dir.path())) != 0; })) << "LibreOffice started";
    if (c.moment == Moment::OfficeStarted) {
      EXPECT_TRUE(wait_until([&] { return office_with_its_files(dir.path(), tmp); }))
          << "LibreOffice ran with its temporary files in the run's folder";
      ::kill(-group, SIGSTOP);
    } else {
      std::optional<fs::path> out;
      ASSERT_TRUE(wait_until([&] { return (out = converter_output_folder(tmp)).has_value(); }));
      const bool writing = wait_for_a_file_in(*out, std::chrono::seconds(240));
      ::kill(-group, SIGSTOP);
      std::vector<std::string> written;
      std::error_code ec;
      for (fs::directory_iterator f(*out, ec), end; !ec && f != end; f.increment(ec))
        written.push_back(f->path().filename().string());
      EXPECT_TRUE(writing && !written.empty()) << "LibreOffice began to write the PDF (and had not ended)";
      const auto held = processes_of(dir.path(), group);
      EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](const ListedProcess& p) { return p.name == "soffice.bin"; }))
          << "held with the office running: " << describe(held) << ::testing::PrintToString(written);
    }
    ::kill(host, c.signal_number);
    const std::optional<int> status = test::wait_for_exit(host, std::chrono::seconds(240));
    ASSERT_TRUE(status) << "the program ended";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "quit, not killed: " << *status;
    const auto left = processes_of(dir.path(), group);
    EXPECT_TRUE(left.empty()) << describe(left);
    std::vector<std::string> left_files;  // the run's folders and LibreOffice's own temporary files
    for (auto it = fs::recursive_directory_iterator(tmp); it != fs::recursive_directory_iterator(); ++it)
      if (it.depth() == 0 || it->path().filename().string().rfind("lu", 0) == 0)
        left_files.push_back(fs::relative(it->path(), tmp).string());
    EXPECT_TRUE(fs::is_empty(tmp)) << ::testing::PrintToString(left_files);
    std::vector<std::string> beside;  // no thumbnail (the signal came while LibreOffice converted)
    for (const auto& e : fs::directory_iterator(folder)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"bookcover01.docx"});
  }
}

TEST(ThumbnailMaker, OneConversionPerTemplateAndAFailureWaitsUntilTheTemplateChanges) {
  TempDir dir;
  const fs::path folder = dir / "covers";
  fs::create_directory(folder);
  touch(folder / "a.docx");
  ThumbnailMaker maker;
  ThumbnailOptions options;
  options.converter = {standin_converter(dir, "none").string()};
  std::vector<std::vector<CoverTemplate>> results;
  std::mutex results_mutex;
  auto done = [&](std::vector<CoverTemplate> made) {
    std::lock_guard lock(results_mutex);
    results.push_back(std::move(made));
  };
  maker.request(folder, options, done);
  maker.wait_idle();
  EXPECT_EQ(converter_runs(dir), 1u);
  maker.request(folder, options, done);  // the window opened again
  maker.wait_idle();
  EXPECT_EQ(converter_runs(dir), 1u) << "the failure is remembered";
  touch(folder / "a.docx", "a changed template");
  maker.request(folder, options, done);
  maker.wait_idle();
  EXPECT_EQ(converter_runs(dir), 2u) << "a changed template is tried again";

  // Two openings one after the other while the first conversion runs: converted once.
  touch(folder / "b.docx");
  options.converter = {standin_converter(dir, "pdf").string()};
  maker.request(folder, options, done);
  maker.request(folder, options, done);
  maker.wait_idle();
  EXPECT_EQ(converter_runs(dir), 3u) << "b once; a still remembered as failed";
  std::lock_guard lock(results_mutex);
  ASSERT_EQ(results.size(), 5u);
  EXPECT_TRUE(results[3][1].png);
  EXPECT_TRUE(results[4][1].png);
  EXPECT_FALSE(results[4][0].png);
}

TEST(CoverThumbnails, RealLibreOfficeRenderOfTheDefaultCover) {
  TempDir dir;
  fs::copy_file(test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx", dir / "bookcover01.docx");
  ThumbnailOptions options;
  options.timeout_ms = 480'000;  // the render is tested, not the limit: a busy machine may take minutes
  test::OfficeSlot slot;
  const auto made = generate_thumbnails_for_docx(dir.path(), options);
  ASSERT_EQ(made.size(), 1u);
  ASSERT_TRUE(made[0].png) << "LibreOffice and poppler made the thumbnail";
  const QImage image(QString::fromStdString(made[0].png->string()));
  EXPECT_NEAR(image.width(), 1654, 2) << "A4 at 200 dpi";
  EXPECT_NEAR(image.height(), 2339, 2);
}

}  // namespace
}  // namespace kestrin::word_export

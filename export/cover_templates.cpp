#include "export/cover_templates.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/pdf_render.hpp"

namespace kestrin::word_export {
namespace fs = std::filesystem;
namespace {

bool folder_writable(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  const fs::path probe = folder / ".kestrin-write-test";
  {
    std::ofstream out(probe, std::ios::binary);
    if (!out) return false;
  }
  fs::remove(probe, ec);
  return true;
}

std::vector<std::string> default_converter() {
#if defined(__APPLE__)
  return {"/Applications/LibreOffice.app/Contents/MacOS/soffice"};
#else
  return {"soffice"};
#endif
}

// True while a process of the group runs (a zombie waiting for its parent counts as ended).
bool group_has_live_member(pid_t group) {
#if defined(__linux__)
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(it->path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "pid (comm) state ppid pgrp ...": comm may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (!(rest >> state >> ppid >> pgrp)) continue;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
#else
  return ::kill(-group, 0) == 0;
#endif
}

// Ends every process of the group and waits for the launcher and the rest of the group, until
// they are gone: only then may the run's folder go, or an office still ending (a large process,
// on a busy machine, may take seconds) would be left running beside it. The minute only bounds a
// process that cannot die (stuck in the kernel).
void end_group(QProcess& process, pid_t group) {
  ::kill(-group, SIGKILL);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (process.state() != QProcess::NotRunning && !process.waitForFinished(100) &&
         std::chrono::steady_clock::now() < give_up) {
  }
  while (group_has_live_member(group) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A converter run's folder in the system's temporary folder: LibreOffice's profile and its own
// temporary folder (TMPDIR), so whatever it leaves goes with the folder. The run holds the folder's
// lock file locked (flock) while it lasts; a program that was killed released it, and the next
// run removes its folder.
constexpr const char* kConverterFolderPrefix = "kestrin-converter-";
constexpr const char* kConverterLock = ".in-use";

void remove_stale_converter_folders() {
  std::error_code ec;
  const fs::path temp = QDir::tempPath().toStdString();
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kConverterFolderPrefix, 0) != 0 || !it->is_directory(ec) || it->is_symlink(ec)) continue;
    const int fd = ::open((it->path() / kConverterLock).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool stale = false;
    if (fd >= 0) {
      stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      ::close(fd);
    } else {
      // Killed before its lock was made: stale once it is older than any run could be.
      const auto age = fs::file_time_type::clock::now() - fs::last_write_time(it->path(), ec);
      stale = !ec && age > std::chrono::hours(1);
    }
    if (stale) fs::remove_all(it->path(), ec);
  }
}

enum class ConverterEnd { Finished, TimedOut, Stopped, NotStarted };

// Moves the PDF the converter wrote in the run's folder to `to`: renamed when both are on one file
// system, else written there atomically, so `to` is never half written. Nothing without a PDF.
void deliver_pdf(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return;
  fs::rename(from, to, ec);
  if (!ec) return;
  if (auto bytes = read_whole_file(from)) (void)write_file_atomic(to, *bytes);
}

// Runs the converter over `docx`, writing "<stem>.pdf" into `out_dir`, in a process group of its
// own; the time limit and a stop end the whole group. The converter itself writes into the run's
// folder: what it leaves when it is ended while it saves (its temporary file, its lock file and
// the PDF as far as it got) goes with that folder, and only the PDF of a converter that ended by
// itself reaches `out_dir`.
ConverterEnd run_converter(const fs::path& docx, const fs::path& out_dir, const ThumbnailOptions& options) {
  auto stopped = [&] { return options.stop && options.stop->requested(); };
  if (stopped()) return ConverterEnd::Stopped;
  const auto command = options.converter.empty() ? default_converter() : options.converter;
  remove_stale_converter_folders();
  QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/") + QLatin1String(kConverterFolderPrefix) +
                        QStringLiteral("XXXXXX"));
  if (!profile.isValid()) return ConverterEnd::NotStarted;
  const fs::path folder = profile.path().toStdString();
  struct Lock {
    int fd = -1;
    ~Lock() {
      if (fd >= 0) ::close(fd);
    }
  } lock;
  lock.fd = ::open((folder / kConverterLock).c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock.fd >= 0) (void)::flock(lock.fd, LOCK_EX);
  std::error_code ec;
  fs::create_directory(folder / "tmp", ec);
  fs::create_directory(folder / "out", ec);
  const std::string pdf_name = docx.stem().string() + ".pdf";
  QStringList args;
  for (std::size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
  // The template's own name, relative to its folder (the working directory): "./" keeps a name
  // beginning with "-" from being read as an option.
  const QString name = QStringLiteral("./") + QString::fromStdString(docx.filename().string());
  args << QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString()
       << QStringLiteral("--headless") << QStringLiteral("--convert-to") << QStringLiteral("pdf")
       << QStringLiteral("--outdir") << QString::fromStdString((folder / "out").string()) << name;
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(fs::absolute(docx).parent_path().string()));
  process.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString((folder / "tmp").string()));
  process.setProcessEnvironment(environment);
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
  process.start(QString::fromStdString(command.front()), args);
  if (!process.waitForStarted(10'000)) return ConverterEnd::NotStarted;
  const auto group = static_cast<pid_t>(process.processId());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  while (process.state() != QProcess::NotRunning && !process.waitForFinished(50)) {
    if (process.state() == QProcess::NotRunning) break;
    process.readAll();  // the output is not used; keep the buffer small
    const bool stop = stopped();
    if (stop || std::chrono::steady_clock::now() >= deadline) {
      end_group(process, group);
      return stop ? ConverterEnd::Stopped : ConverterEnd::TimedOut;
    }
  }
  // The launcher ended; nothing it started outlives it.
  if (group_has_live_member(group)) end_group(process, group);
  deliver_pdf(folder / "out" / pdf_name, out_dir / pdf_name);
  return ConverterEnd::Finished;
}

}  // namespace

std::vector<fs::path> list_cover_templates(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".docx") != 0) continue;
    if (name.rfind("~$", 0) == 0) continue;
    if (!it->is_regular_file(ec)) continue;
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.stem() < b.stem(); });
  return out;
}

std::optional<fs::path> existing_thumbnail(const fs::path& docx, const ThumbnailOptions& options) {
  std::error_code ec;
  fs::path beside = docx;
  beside.replace_extension(".png");
  if (fs::is_regular_file(beside, ec)) return beside;
  if (!options.cache_dir.empty()) {
    const fs::path cached = options.cache_dir / (docx.stem().string() + ".png");
    if (fs::is_regular_file(cached, ec)) return cached;
  }
  return std::nullopt;
}

Status docx_first_page_to_image(const fs::path& docx, const fs::path& png, const ThumbnailOptions& options) {
  const fs::path pdf = png.parent_path() / (docx.stem().string() + ".pdf");
  if (run_converter(docx, png.parent_path(), options) == ConverterEnd::Stopped)
    return Status::error(StatusCode::Cancelled, "the conversion was stopped");
  std::error_code ec;
  if (!fs::is_regular_file(pdf, ec)) {
    std::cerr << "PDF conversion failed for " << docx.string() << ", skipping thumbnail generation." << std::endl;
    return Status::error(StatusCode::NotFound, "no PDF for " + docx.string());
  }
  if (Status st = render_pdf_first_page(pdf, png, options.dpi); !st) {
    std::cerr << "Failed to convert PDF to image: " << st.message() << std::endl;
    return st;
  }
  return Status::ok();
}

std::optional<ThumbnailFailures::Stamp> ThumbnailFailures::stamp_of(const fs::path& docx) {
  std::error_code ec;
  Stamp st;
  st.size = fs::file_size(docx, ec);
  if (ec) return std::nullopt;
  st.time = fs::last_write_time(docx, ec);
  if (ec) return std::nullopt;
  return st;
}

void ThumbnailFailures::remember(const fs::path& docx) {
  auto st = stamp_of(docx);
  std::lock_guard lock(mutex_);
  if (st)
    failed_[docx] = *st;
  else
    failed_.erase(docx);
}

void ThumbnailFailures::forget(const fs::path& docx) {
  std::lock_guard lock(mutex_);
  failed_.erase(docx);
}

bool ThumbnailFailures::failed_before(const fs::path& docx) const {
  auto st = stamp_of(docx);
  std::lock_guard lock(mutex_);
  auto it = failed_.find(docx);
  return st && it != failed_.end() && it->second.size == st->size && it->second.time == st->time;
}

std::vector<CoverTemplate> generate_thumbnails_for_docx(const fs::path& folder, const ThumbnailOptions& options,
                                                        ThumbnailFailures* failures) {
  std::vector<CoverTemplate> out;
  const bool writable = folder_writable(folder);
  for (const fs::path& docx : list_cover_templates(folder)) {
    CoverTemplate t{docx, existing_thumbnail(docx, options)};
    const bool skip = (options.stop && options.stop->requested()) || (failures && failures->failed_before(docx));
    if (!t.png && !skip) {
      fs::path target_dir = writable ? folder : options.cache_dir;
      if (!target_dir.empty()) {
        std::error_code ec;
        fs::create_directories(target_dir, ec);
        const fs::path png = target_dir / (docx.stem().string() + ".png");
        const Status made = docx_first_page_to_image(docx, png, options);
        if (made) {
          t.png = png;
          if (failures) failures->forget(docx);
        } else if (failures && made.code() != StatusCode::Cancelled) {
          failures->remember(docx);
        }
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

ThumbnailMaker::~ThumbnailMaker() { shutdown(); }

void ThumbnailMaker::request(const fs::path& folder, const ThumbnailOptions& options, Done done) {
  std::lock_guard lock(mutex_);
  if (shut_down_) return;
  if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
  queue_.push_back({folder, options, std::move(done), std::make_shared<ConversionStop>()});
  wake_.notify_one();
}

void ThumbnailMaker::cancel() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  if (running_) running_->request();
  idle_.notify_all();
}

void ThumbnailMaker::shutdown() {
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    queue_.clear();
    if (running_) running_->request();
  }
  wake_.notify_all();
  idle_.notify_all();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void ThumbnailMaker::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return shut_down_ || (queue_.empty() && !busy_); });
}

void ThumbnailMaker::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return shut_down_ || !queue_.empty(); });
    if (shut_down_) break;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_ = job.stop;
    busy_ = true;
    lock.unlock();
    job.options.stop = job.stop;
    std::vector<CoverTemplate> made = generate_thumbnails_for_docx(job.folder, job.options, &failures_);
    if (!job.stop->requested() && job.done) job.done(std::move(made));
    lock.lock();
    running_.reset();
    busy_ = false;
    idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

}  // namespace kestrin::word_export

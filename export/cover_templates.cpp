#include "export/cover_templates.hpp"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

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

// Runs the converter over `docx`, writing "<stem>.pdf" into `out_dir`. True when it ended in time.
bool run_converter(const fs::path& docx, const fs::path& out_dir, const ThumbnailOptions& options) {
  const auto command = options.converter.empty() ? default_converter() : options.converter;
  QTemporaryDir profile;
  if (!profile.isValid()) return false;
  QStringList args;
  for (std::size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
  // The template's own name, relative to its folder (the working directory): "./" keeps a name
  // beginning with "-" from being read as an option.
  const QString name = QStringLiteral("./") + QString::fromStdString(docx.filename().string());
  args << QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString()
       << QStringLiteral("--headless") << QStringLiteral("--convert-to") << QStringLiteral("pdf")
       << QStringLiteral("--outdir") << QString::fromStdString(fs::absolute(out_dir).string()) << name;
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(fs::absolute(docx).parent_path().string()));
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QString::fromStdString(command.front()), args);
  if (!process.waitForStarted(10'000)) return false;
  if (!process.waitForFinished(options.timeout_ms)) {
    process.kill();
    process.waitForFinished(5'000);
    return false;
  }
  return true;
}

Status render_first_page(const fs::path& pdf, const fs::path& png, int dpi) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  if (!doc || doc->is_locked() || doc->pages() < 1)
    return Status::error(StatusCode::Invalid, "cannot read " + pdf.string());
  std::unique_ptr<poppler::page> page(doc->create_page(0));
  if (!page) return Status::error(StatusCode::Invalid, "no first page in " + pdf.string());
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  poppler::image image = renderer.render_page(page.get(), dpi, dpi);
  if (!image.is_valid()) return Status::error(StatusCode::Invalid, "rendering failed");
  // Written beside its target and renamed: a half-written PNG never counts as a thumbnail.
  fs::path temp = png;
  temp += ".part";
  if (!image.save(temp.string(), "png", dpi)) {
    std::error_code ec;
    fs::remove(temp, ec);
    return Status::error(StatusCode::Io, "cannot write " + png.string());
  }
  std::error_code ec;
  fs::rename(temp, png, ec);
  if (ec) return Status::error(StatusCode::Io, "cannot write " + png.string() + ": " + ec.message());
  return Status::ok();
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
  run_converter(docx, png.parent_path(), options);
  std::error_code ec;
  if (!fs::is_regular_file(pdf, ec)) {
    std::cerr << "PDF conversion failed for " << docx.string() << ", skipping thumbnail generation." << std::endl;
    return Status::error(StatusCode::NotFound, "no PDF for " + docx.string());
  }
  if (Status st = render_first_page(pdf, png, options.dpi); !st) {
    std::cerr << "Failed to convert PDF to image: " << st.message() << std::endl;
    return st;
  }
  return Status::ok();
}

std::vector<CoverTemplate> generate_thumbnails_for_docx(const fs::path& folder, const ThumbnailOptions& options) {
  std::vector<CoverTemplate> out;
  const bool writable = folder_writable(folder);
  for (const fs::path& docx : list_cover_templates(folder)) {
    CoverTemplate t{docx, existing_thumbnail(docx, options)};
    if (!t.png) {
      fs::path target_dir = writable ? folder : options.cache_dir;
      if (!target_dir.empty()) {
        std::error_code ec;
        fs::create_directories(target_dir, ec);
        const fs::path png = target_dir / (docx.stem().string() + ".png");
        if (docx_first_page_to_image(docx, png, options)) t.png = png;
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace kestrin::word_export

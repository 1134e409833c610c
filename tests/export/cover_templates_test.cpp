// Cover templates and thumbnails: the folder listing, a stand-in converter (success, nothing
// written, past the time limit, a name beginning with "-"), the cache, and one real LibreOffice run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>

#include "export/cover_templates.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

namespace kestrin::word_export {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// A stand-in for LibreOffice: records its arguments, then writes "<stem>.pdf" into --outdir
// (mode "pdf"), writes nothing ("none"), or sleeps past any limit ("sleep").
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
  sleep) sleep 30 ;;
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
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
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

TEST(CoverThumbnails, RealLibreOfficeRenderOfTheDefaultCover) {
  TempDir dir;
  fs::copy_file(test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx", dir / "bookcover01.docx");
  const auto made = generate_thumbnails_for_docx(dir.path(), ThumbnailOptions{});
  ASSERT_EQ(made.size(), 1u);
  ASSERT_TRUE(made[0].png) << "LibreOffice and poppler made the thumbnail";
  const QImage image(QString::fromStdString(made[0].png->string()));
  EXPECT_NEAR(image.width(), 1654, 2) << "A4 at 200 dpi";
  EXPECT_NEAR(image.height(), 2339, 2);
}

}  // namespace
}  // namespace kestrin::word_export

// The cost of one Word export (workbook read, layout, answer key, grid, save) at 1,000 items
// (200 passages x 5 regular types) and 10,000 items, reported in one run as:
//  - the time against the deflate floor of the export's own document.xml (aim: within 4x);
//  - its growth from 1,000 to 10,000 items (aim: near 10x; quadratic appends show far above);
//  - the same export with the default cover merged in front, against the export without it, in
//    time and in peak resident memory (aim: within 1.5x of both), each export in a process of its
//    own forked from one heap, best of 3;
//  - at 1,000 items, python-docx building the same paragraphs, runs and tables (context ratio).
//
// --short: 100 and 1,000 items, one round, no python-docx (for the test command).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_process.hpp"
#include "bench/export_workbook.hpp"
#include "export/cover_merge.hpp"
#include "export/export_request.hpp"
#include "platform/atomic_file.hpp"
#include "platform/xlsx/detail.hpp"
#include "platform/xlsx/workbook.hpp"
#include "tests/support/test_support.hpp"

namespace {

using namespace kestrin;

template <typename F>
double best_of(int rounds, F f) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

std::string document_xml(const std::filesystem::path& docx) {
  xlsx::detail::ZipReader zip;
  auto bytes = read_whole_file(docx);
  if (!bytes || !zip.open(*bytes, {})) return {};
  auto at = zip.find("word/document.xml");
  std::string xml;
  if (!at || !zip.read(*at, xml, 1ull << 30)) return {};
  return xml;
}

double deflate_seconds(const std::string& data, int rounds) {
  std::vector<unsigned char> out(compressBound(static_cast<uLong>(data.size())));
  return best_of(rounds, [&] {
    uLongf size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
  });
}

struct Measure {
  int items = 0;
  double seconds = 0, deflate = 0;
  std::size_t xml_bytes = 0;
  std::filesystem::path docx;
};

word_export::ConverterHooks quiet_hooks() {
  Logger& quiet = Logger::get("export-bench");
  quiet.set_console(false);
  word_export::ConverterHooks hooks;
  hooks.logger = &quiet;
  hooks.random = [] { return 0.25; };
  return hooks;
}

Measure measure(const std::filesystem::path& dir, int passages, int rounds) {
  word_export::ExportRequest request = bench::make_export_workbook(dir, passages);
  word_export::ConverterHooks hooks = quiet_hooks();
  Measure m;
  m.items = passages * 5;
  m.docx = request.output_path;
  m.seconds = best_of(rounds, [&] {
    Status s = word_export::convert_to_word(request, hooks);
    if (!s) std::fprintf(stderr, "export failed: %s\n", s.message().c_str());
  });
  const std::string xml = document_xml(request.output_path);
  m.xml_bytes = xml.size();
  m.deflate = deflate_seconds(xml, rounds);
  return m;
}

// One export without a cover and the same with the shipped default cover: time and peak memory.
// Each export runs in a process forked from this one after the workbook is made, so both start
// from the same heap (in one process, whichever runs second reuses what the first freed, and its
// peak says more about the order than about the export).
struct CoverMeasure {
  int items = 0;
  double plain_seconds = 0, cover_seconds = 0;
  double plain_peak = 0, cover_peak = 0;  // MiB above what the process held before the export
};

CoverMeasure measure_cover(const std::filesystem::path& dir, int passages, int rounds) {
  word_export::ExportRequest request = bench::make_export_workbook(dir, passages);
  request.program_dir = test::source_dir();
  word_export::ConverterHooks hooks = quiet_hooks();
  const std::filesystem::path program_dir = request.program_dir;
  Logger& log = *hooks.logger;
  hooks.merge_cover = [&](const docx::Document& body, const word_export::ExportStyleOptions& style) {
    return word_export::merge_cover_for_export(body, style, program_dir, log);
  };
  CoverMeasure m;
  m.items = passages * 5;
  for (bool cover : {false, true}) {
    request.apply_option = cover;
    double seconds = 1e30, peak = 1e30;
    for (int i = 0; i < rounds; ++i) {
      const std::vector<double> run = bench::in_child(2, [&] {
        bench::reset_peak_rss();
        const double before = bench::peak_rss_mib();
        const auto t0 = std::chrono::steady_clock::now();
        Status s = word_export::convert_to_word(request, hooks);
        if (!s) std::fprintf(stderr, "export failed: %s\n", s.message().c_str());
        return std::vector<double>{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                                   bench::peak_rss_mib() - before};
      });
      if (run.empty()) {
        std::fprintf(stderr, "the export's process failed\n");
        continue;
      }
      seconds = std::min(seconds, run[0]);
      peak = std::min(peak, run[1]);
    }
    (cover ? m.cover_seconds : m.plain_seconds) = seconds;
    (cover ? m.cover_peak : m.plain_peak) = peak;
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  test::TempDir dir;
  const int rounds = quick ? 1 : 3;
  const Measure small = measure(dir.path(), quick ? 20 : 200, rounds);
  const Measure large = measure(dir.path(), quick ? 200 : 2000, rounds);
  for (const Measure* m : {&small, &large})
    std::printf("export of %d items: %.1f ms (document.xml %.1f MiB, deflate floor %.1f ms, %.1fx the floor)\n",
                m->items, m->seconds * 1e3, double(m->xml_bytes) / (1 << 20), m->deflate * 1e3,
                m->seconds / m->deflate);
  std::printf("growth %d -> %d items: %.1fx the time for %.0fx the items\n", small.items, large.items,
              large.seconds / small.seconds, double(large.items) / small.items);
  const CoverMeasure cover = measure_cover(dir.path(), quick ? 200 : 2000, 3);
  std::printf(
      "export of %d items with the default cover: %.1f ms against %.1f ms without (%.2fx the time), "
      "peak memory +%.0f MiB against +%.0f MiB (%.2fx)\n",
      cover.items, cover.cover_seconds * 1e3, cover.plain_seconds * 1e3, cover.cover_seconds / cover.plain_seconds,
      cover.cover_peak, cover.plain_peak, cover.cover_peak / std::max(cover.plain_peak, 1.0));
  if (!quick) {
    auto r = test::run_command({test::kSystemPython, (test::source_dir() / "bench/export_docx_anchor.py").string(),
                                small.docx.string(), (dir / "anchor.docx").string(), "2"});
    if (r.exit_code == 0) {
      const double py = std::stod(r.out);
      std::printf("python-docx building the same body of %d items: %.0f ms, %.1fx ours\n", small.items, py * 1e3,
                  py / small.seconds);
    } else {
      std::fprintf(stderr, "python-docx anchor failed: %s\n", r.err.c_str());
    }
  }
  return 0;
}

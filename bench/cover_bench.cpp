// The cover merge over covers built to stress each of its walks, measured against the cover's own
// parse (opening the template with the cover's bounds) as the floor. Each shape is the shipped
// default cover with its body or style table grown to n items:
//  - answers: n paragraphs reading "정답" (each is restyled to Heading_ans);
//  - styles: n styles whose ids are "blank", "blank1", ... (the added style "blank" needs a free id);
//  - placeholders: n "School" paragraphs holding the school placeholder (each is filled);
//  - crossed: n paragraphs naming a style that does not exist, over 3n styles without an id;
//  - attributes: one style with n attributes in front of every other, and n/35 paragraphs in a
//    style behind it.
// For each shape the merge at n/4 and at n: its time, its ratio to the parse (aim: within 3x), its
// ratio to the parse and the deflate of the two parts it rewrites (the work any writer of the
// merged package does; where the written XML is large beside the parse, the deflate alone passes
// twice the parse) and the growth exponent from n/4 to n (aim: near 1; a walk per item shows 2).
// Each round of a parse or a merge runs in a process of its own forked from one heap, best of 3.
// Then a cover nested n deep in one paragraph, which must be refused at once, not crash.
//
// --short: n a tenth as large, one round (for the test command).
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_clock.hpp"
#include "bench/bench_process.hpp"
#include "export/cover_merge.hpp"
#include "export/doc_format.hpp"
#include "platform/atomic_file.hpp"
#include "platform/docx/docx_document.hpp"
#include "platform/docx/docx_package.hpp"
#include "platform/xlsx/detail.hpp"
#include "tests/support/test_support.hpp"

namespace {

using namespace kestrin;
namespace xd = kestrin::xlsx::detail;

struct CoverParts {
  std::string document, styles;
};

// The shipped default cover's document.xml and styles.xml.
CoverParts shipped_parts(const std::string& bytes) {
  xd::ZipReader zip;
  CoverParts parts;
  if (!zip.open(bytes, {})) return parts;
  if (auto at = zip.find("word/document.xml")) (void)zip.read(*at, parts.document, 64ull << 20);
  if (auto at = zip.find("word/styles.xml")) (void)zip.read(*at, parts.styles, 64ull << 20);
  return parts;
}

// The shipped cover with its two parts replaced, written to `out`.
void write_cover(const std::string& shipped, const CoverParts& parts, const std::filesystem::path& out) {
  xd::ZipReader zip;
  (void)zip.open(shipped, {});
  std::vector<xd::OutEntry> entries;
  for (const auto& e : zip.entries()) {
    xd::OutEntry o;
    o.name = e.name;
    if (e.part == "word/document.xml") {
      o.data = &parts.document;
    } else if (e.part == "word/styles.xml") {
      o.data = &parts.styles;
    } else {
      o.copy = true;
      o.source_index = e.index;
    }
    entries.push_back(std::move(o));
  }
  std::string bytes;
  (void)xd::write_zip(&zip, entries, bytes);
  (void)write_file_atomic(out, bytes);
}

// Text put before the cover's last paragraph, and before the end of its style table.
void grow_body(CoverParts& p, const std::string& more) {
  const std::size_t body_end = p.document.rfind("<w:sectPr");
  const std::size_t last_p = p.document.rfind("<w:p>", body_end);
  p.document.insert(last_p, more);
}
void grow_styles(CoverParts& p, const std::string& more, bool in_front) {
  if (in_front) {
    const std::size_t first = p.styles.find("<w:style ");
    p.styles.insert(first, more);
  } else {
    p.styles.insert(p.styles.rfind("</w:styles>"), more);
  }
}

struct Shape {
  const char* name;
  std::size_t n;  // full size
  std::function<void(CoverParts&, std::size_t)> grow;
};

std::vector<Shape> shapes() {
  auto repeat = [](std::size_t n, const std::function<std::string(std::size_t)>& item) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += item(i);
    return out;
  };
  return {
      {"answers", 200'000,
       [=](CoverParts& p, std::size_t n) {
         grow_body(p, repeat(n, [](std::size_t) { return std::string("<w:p><w:r><w:t>정답</w:t></w:r></w:p>"); }));
       }},
      {"styles", 230'000,
       [=](CoverParts& p, std::size_t n) {
         grow_styles(p,
                     repeat(n,
                            [](std::size_t i) {
                              return "<w:style w:styleId=\"blank" + (i ? std::to_string(i) : std::string()) + "\"/>";
                            }),
                     false);
       }},
      {"placeholders", 75'000,
       [=](CoverParts& p, std::size_t n) {
         grow_body(p, repeat(n, [](std::size_t) {
                     return std::string("<w:p><w:pPr><w:pStyle w:val=\"School\"/></w:pPr><w:r><w:t>") +
                            word_export::kSchoolPlaceholder + "</w:t></w:r></w:p>";
                   }));
       }},
      {"crossed", 120'000,
       [=](CoverParts& p, std::size_t n) {
         grow_body(p, repeat(n, [](std::size_t) {
                     return std::string("<w:p><w:pPr><w:pStyle w:val=\"none\"/></w:pPr></w:p>");
                   }));
         grow_styles(p, repeat(3 * n, [](std::size_t) { return std::string("<w:style/>"); }), false);
       }},
      {"attributes", 700'000,
       [=](CoverParts& p, std::size_t n) {
         std::string wide = "<w:style w:type=\"paragraph\"";
         for (std::size_t i = 0; i < n; ++i) wide += " a" + std::to_string(i) + "=\"\"";
         wide += " w:styleId=\"wide\"><w:name w:val=\"wide\"/></w:style>";
         grow_styles(p, wide, true);
         grow_body(p, repeat(n / 35, [](std::size_t) {
                     return std::string("<w:p><w:pPr><w:pStyle w:val=\"Week\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>");
                   }));
       }},
  };
}

template <typename F>
double best_of(int rounds, F f) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const double t0 = bench::wall_now();
    f();
    best = std::min(best, bench::wall_now() - t0);
  }
  return best;
}

// A small export body: a section title, an item and the answer part.
docx::Document small_body() {
  docx::Document doc;
  word_export::define_styles(doc, word_export::ExportStyleOptions{}, app_logger());
  doc.add_paragraph("Heading 1", "1. 빈칸추론_Normal");
  doc.add_paragraph("Heading_num", "101");
  doc.add_paragraph("Normal_modified", "Life is a journey.");
  doc.add_paragraph().add_run().add_page_break();
  doc.add_paragraph("Heading 1", "정답 및 해설");
  doc.add_paragraph("Heading_ans", "1. 빈칸추론_Normal 정답");
  return doc;
}

struct Timing {
  double parse = 0, merge = 0;
  double deflate = 0;  // of the merged document.xml and styles.xml, as the package stores them
  bool merged = false;
  std::string error;
};

// Deflating the merged package's two rewritten parts at the level it stores them with: work no
// writer of that package can skip, beside the parse.
double deflate_of_written_parts(const std::string& package, int rounds) {
  const CoverParts parts = shipped_parts(package);
  return best_of(rounds, [&] {
    for (const std::string* part : {&parts.document, &parts.styles}) {
      std::vector<unsigned char> out(compressBound(static_cast<uLong>(part->size())));
      uLongf size = static_cast<uLongf>(out.size());
      compress2(out.data(), &size, reinterpret_cast<const Bytef*>(part->data()), static_cast<uLong>(part->size()), 6);
    }
  });
}

// Each round of the parse and of the merge runs in a process forked from this one (see
// bench_process.hpp), so neither takes over memory the other left; the best round of each.
Timing time_cover(const std::filesystem::path& cover, int rounds) {
  Timing t;
  t.parse = t.merge = t.deflate = 1e30;
  const docx::Document body = small_body();
  word_export::ExportStyleOptions style;
  style.book_cover_path = cover.string();
  for (int i = 0; i < rounds; ++i) {
    const std::vector<double> parse = bench::in_child(1, [&] {
      const double t0 = bench::wall_now();
      (void)docx::DocxPackage::open(cover, docx::DocxLimits::cover_template());
      return std::vector<double>{bench::wall_now() - t0};
    });
    const std::vector<double> merge = bench::in_child(2, [&] {
      const double t0 = bench::wall_now();
      auto merged = word_export::merge_cover_for_export(body, style, cover.parent_path(), app_logger());
      const double seconds = bench::wall_now() - t0;
      return std::vector<double>{seconds, merged ? deflate_of_written_parts(*merged, 1) : -1.0};
    });
    if (parse.empty() || merge.empty()) {
      t.error = "a measuring process failed";
      return t;
    }
    t.parse = std::min(t.parse, parse[0]);
    t.merge = std::min(t.merge, merge[0]);
    t.merged = merge[1] >= 0;
    if (t.merged) t.deflate = std::min(t.deflate, merge[1]);
  }
  if (!t.merged) {
    auto merged = word_export::merge_cover_for_export(body, style, cover.parent_path(), app_logger());
    t.error = merged ? "" : merged.message();
    t.deflate = 0;
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  const int rounds = quick ? 1 : 3;
  app_logger().set_console(false);
  test::TempDir dir;
  const std::string shipped =
      read_whole_file(test::source_dir() / "assets" / "bookcovers" / "bookcover01.docx").value_or(std::string());
  const CoverParts base = shipped_parts(shipped);
  if (base.document.empty() || base.styles.empty()) {
    std::fprintf(stderr, "cannot read the shipped cover\n");
    return 1;
  }
  for (const Shape& shape : shapes()) {
    const std::size_t large = quick ? shape.n / 10 : shape.n, small = large / 4;
    Timing at[2];
    for (int i = 0; i < 2; ++i) {
      CoverParts parts = base;
      shape.grow(parts, i ? large : small);
      const auto file = dir / (std::string(shape.name) + std::to_string(i) + ".docx");
      write_cover(shipped, parts, file);
      at[i] = time_cover(file, rounds);
      std::printf(
          "%-12s n=%-7zu merge %8.1f ms, its parse %7.1f ms: %.2fx the parse; deflating what it writes %6.1f ms: "
          "%.2fx the parse and that%s%s\n",
          shape.name, i ? large : small, at[i].merge * 1e3, at[i].parse * 1e3, at[i].merge / at[i].parse,
          at[i].deflate * 1e3, at[i].merge / (at[i].parse + at[i].deflate),
          at[i].merged ? "" : ", refused: ", at[i].error.c_str());
    }
    std::printf("%-12s growth %zu -> %zu: exponent %.2f\n", shape.name, small, large,
                std::log(at[1].merge / at[0].merge) / std::log(double(large) / double(small)));
  }
  // A paragraph nested n deep: refused by the bounds, not a stack overflow.
  {
    const std::size_t depth = quick ? 10'000 : 100'000;
    CoverParts parts = base;
    std::string deep = "<w:p>";
    for (std::size_t i = 0; i < depth; ++i) deep += "<w:smartTag>";
    deep += "<w:r><w:t>x</w:t></w:r>";
    for (std::size_t i = 0; i < depth; ++i) deep += "</w:smartTag>";
    deep += "</w:p>";
    grow_body(parts, deep);
    const auto file = dir / "deep.docx";
    write_cover(shipped, parts, file);
    const Timing t = time_cover(file, rounds);
    std::printf("deep         %zu levels: %s in %.1f ms%s%s\n", depth, t.merged ? "merged" : "refused", t.merge * 1e3,
                t.merged ? "" : ": ", t.error.c_str());
  }
  return 0;
}

// Answers over a route's size limit, through the engine of each loader: a failure of its own, the
// loader's error text for an unreadable answer, and a log line that names the route and the limit.
#include <gtest/gtest.h>

#include <functional>

#include "intake/past_exam_sets.hpp"
#include "intake/variant_sets.hpp"
#include "intake/workbook_downloads.hpp"
#include "log_capture.hpp"
#include "shell_fixture.hpp"

namespace kestrin::test {
namespace {

using namespace kestrin::intake;

class DownloadLimits : public ShellFixture {};

TEST_F(DownloadLimits, AnAnswerOverTheLimitIsTooLargeInEveryLoader) {
  BackendRoutes small = backend_routes();
  small.max_workbook_bytes = 256;  // every workbook of the stand-in is larger
  CandidateFilter whole;
  whole.prefix = QStringLiteral("24-03-고1");
  // The loaders return different types, so each row reduces its result to this pair for the shared
  // checks.
  struct Outcome {
    DownloadFailure failure;
    QString shown;
  };
  struct Case {
    const char* loader;
    // Kept as a function so that the request runs inside the loop, after its log capture has
    // begun.
    std::function<Outcome()> run;
    QString shown;
    const char* route;
  };
  const std::vector<Case> cases{
      {"passage loader",
       [&] {
         const SheetRows rows = fetch_yearly_queue(small, QStringLiteral("2024"));
         return Outcome{rows.failure, passage_load_error_text(rows.failure)};
       },
       QStringLiteral("엑셀 파일을 불러오는 중 오류가 발생했습니다. 관리자에게 문의하세요."),
       "/get_excel_file/2024.xlsx"},
      {"question loader, fetch",
       [&] {
         const CandidateFetch f = fetch_candidates(small, QStringLiteral("2024"), whole);
         return Outcome{f.failure, fetch_failure_text(f.failure)};
       },
       QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."), "/get_excel_file/2024.xlsx"},
      {"question loader, import",
       [&] {
         // A collection reports trouble through its warnings, so the failure is filled in here and
         // the row rests on the first warning and the log line. An empty list gives an empty text,
         // which fails the comparison instead of reading past the end.
         const Collection c = collect_chosen(small, {QStringLiteral("24-03-고1-18")});
         EXPECT_TRUE(c.questions.empty());
         return Outcome{DownloadFailure::TooLarge, c.warnings.empty() ? QString() : c.warnings[0].text};
       },
       QStringLiteral("2024.xlsx 파일을 읽는 중 오류가 발생했습니다."), "/get_excel_file/2024.xlsx"},
      {"variant set loader",
       [&] {
         const Download d = fetch_variant_set(small, QStringLiteral("23-3-g1.xlsx"));
         // No part of the oversized answer may be handed on as a body.
         EXPECT_TRUE(d.body.empty());
         return Outcome{d.failure, variant_fetch_error_text(d.failure, QStringLiteral("23-3-g1.xlsx"))};
       },
       QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."), "/get_excel_file_kestrin/23-3-g1.xlsx"},
  };
  for (const auto& c : cases) {
    // A new capture for each row, so the log holds the lines of one loader.
    LogCapture log;
    const Outcome got = c.run();
    EXPECT_EQ(got.failure, DownloadFailure::TooLarge) << c.loader;
    EXPECT_EQ(got.shown, c.shown) << c.loader;
    const std::string line = std::string("●[오류] 응답이 너무 큽니다 (") + c.route + ", 256 바이트 초과)";
    // Comparing the whole list also fails on a second line, such as a general error logged after
    // this one.
    EXPECT_EQ(log.messages(), std::vector<std::string>{line}) << c.loader;
  }
}

TEST_F(DownloadLimits, AnEndlessYearlyWorkbookEndsAtTheLimit) {
  BackendRoutes endless = backend_routes();
  // Only the base address changes. The route in the log line stays "/get_excel_file/2024.xlsx",
  // without the "/limits/endless" part.
  endless.base_url = standin->base_url() + "/limits/endless";
  LogCapture log;
  const SheetRows rows = fetch_yearly_queue(endless, QStringLiteral("2024"));
  EXPECT_EQ(rows.failure, DownloadFailure::TooLarge);
  EXPECT_EQ(passage_load_error_text(rows.failure),
            QStringLiteral("엑셀 파일을 불러오는 중 오류가 발생했습니다. 관리자에게 문의하세요."));
  // The number is read from the routes, so the test still holds when the normal limit changes.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"●[오류] 응답이 너무 큽니다 (/get_excel_file/2024.xlsx, " +
                                                     std::to_string(endless.max_workbook_bytes) + " 바이트 초과)"});
}

}  // namespace
}  // namespace kestrin::test

// The cost of "정답 채우기" on a copied paper whose passage runs over many lines, against its anchor
// in the same run: the same lines joined into one paragraph by QStringList::join, the least any
// join can cost. The passage grows from 5,000 to 80,000 lines (a few hyphenated words among them);
// the growth exponent is log(t_last / t_first) / log(lines_last / lines_first), 1 for linear. The
// best of alternated rounds (the machine's load only ever adds), CPU time of the process.
//
// --short: 2,000 to 8,000 lines and fewer rounds, for the test command.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_clock.hpp"
#include "intake/answer_fill.hpp"
#include "intake/text_util.hpp"

namespace {

using namespace kestrin;
using kestrin::bench::cpu_now;

QStringList passage_lines(int n) {
  QStringList out{QStringLiteral("18. 다음 빈칸에 들어갈 말로 가장 적절한 것은?")};
  for (int i = 0; i < n; ++i)
    out << (i % 50 == 0   ? QStringLiteral("the river ran on and the children were embar-")
            : i % 50 == 1 ? QStringLiteral("rassed that nobody came to the old mill")
                          : QStringLiteral("people who travel often say that it matters"));
  out << QStringLiteral("more than ________ in the end.") << QStringLiteral("① comfort") << QStringLiteral("② money")
      << QStringLiteral("정답 ①");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  const std::vector<int> sizes = quick ? std::vector<int>{2000, 8000} : std::vector<int>{5000, 20000, 80000};
  const int rounds = quick ? 2 : 3;
  intake::AnswerFillSettings settings;
  settings.unwanted_prefixes = intake::default_unwanted_prefixes();
  settings.unwanted_phrases = intake::default_unwanted_phrases();
  std::printf("정답 채우기 on a copied passage of many lines, against joining its lines\n");
  double first_work = 0, last_work = 0, worst = 0;
  for (int n : sizes) {
    const QStringList lines = passage_lines(n);
    const QString text = lines.join(QLatin1Char('\n'));
    std::vector<double> work, anchor;
    for (int r = 0; r < rounds; ++r) {
      double c = cpu_now();
      const intake::EditOutcome o = intake::fill_answers(text, settings);
      work.push_back(cpu_now() - c);
      if (o.kind != intake::EditOutcome::Kind::Replace || o.text.count(QLatin1Char('\n')) != 1) {
        std::printf("  %d lines: the passage did not fill into one paragraph\n", n);
        return 1;
      }
      c = cpu_now();
      const QString joined = lines.join(QLatin1Char(' '));
      anchor.push_back(cpu_now() - c + (joined.isEmpty() ? 1 : 0));
    }
    const double w = *std::min_element(work.begin(), work.end());
    const double a = std::max(*std::min_element(anchor.begin(), anchor.end()), 1e-6);
    worst = std::max(worst, w / a);
    if (first_work == 0) first_work = w;
    last_work = w;
    std::printf("  %6d lines: %8.1f ms cpu, anchor %6.2f ms cpu = %6.0fx\n", n, w * 1e3, a * 1e3, w / a);
  }
  const double exponent = std::log(last_work / first_work) / std::log(double(sizes.back()) / sizes.front());
  std::printf("  growth exponent %4.2f (aim: about 1, linear)\n", exponent);
  std::fflush(stdout);
  return exponent > (quick ? 2.6 : 1.3) ? 1 : 0;
}

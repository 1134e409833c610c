#pragma once
// The names of every opener the program calls: those the registry header declares, those the
// sources pass as literals, the per-type option buttons and the loaders. The wiring test checks
// that each is installed; the appearance test opens each one.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <set>
#include <string>

#include "generation/selection/selection_keys.hpp"
#include "generation/ui/makeq/make_questions.hpp"
#include "intake/ui/load_windows.hpp"
#include "options/mocktest_composer.hpp"
#include "options/ui/mocktest_composer_window.hpp"
#include "shell/core/question_types.hpp"
#include "shell/ui/openers.hpp"
#include "test_support.hpp"

namespace kestrin::test {

inline QString opener_names_read_source(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// The names the opener registry header declares.
inline std::set<std::string> names_in_openers_header() {
  std::set<std::string> names;
  const QString text =
      opener_names_read_source(QString::fromStdString((source_dir() / "shell/ui/openers.hpp").string()));
  static const QRegularExpression declared(QStringLiteral(R"re(constexpr const char\* k\w+ = "([^"]+)")re"));
  for (auto it = declared.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1).toStdString());
  return names;
}

// The names the program's sources pass as literals to the registry or to its two callers.
inline std::set<std::string> literal_opener_names_in_sources() {
  std::set<std::string> names;
  static const QRegularExpression called(
      QStringLiteral(R"re((?:call_opener|run_opener|openers\.open)\(\s*"([^"]+)")re"));
  for (const char* folder : {"shell", "generation", "editor", "export", "options", "intake"}) {
    QDirIterator files(QString::fromStdString((source_dir() / folder).string()), {"*.cpp", "*.hpp"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString text = opener_names_read_source(files.next());
      for (auto it = called.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1).toStdString());
    }
  }
  return names;
}

// Every opener name the program calls, in the registry's order.
inline std::set<std::string> every_called_opener_name() {
  std::set<std::string> called = names_in_openers_header();
  const std::set<std::string> literals = literal_opener_names_in_sources();
  called.insert(literals.begin(), literals.end());
  // The option buttons of the make-questions window, one per type that has options.
  for (const std::string& type : 문제rows_with_options()) called.insert(option_opener_name(type));
  // The option buttons of the manual mock-test composer's rows.
  for (const std::string& type : 실모rows())
    if (options::row_option_for(type) != options::RowOption::None) called.insert(options::option_opener_for(type));
  // The loaders, reached from "Load from", and the manual mock-test launch.
  called.insert({intake::kPastQuestionLoader, intake::kVariantSetLoader, kProcessManualMocktestOpener,
                 opener::kManualMockTest, opener::kManualMockTestComposer});
  return called;
}

}  // namespace kestrin::test

// The program starts in the Korean locale: QLocale's default and the dates of Qt's file dialog,
// whatever the locale variables of the environment, and leaves the environment as it found it for
// the programs it starts; the dialog's date column opens wide enough for the Korean date and time.
// Checked in a process started as the program starts (app/korean_locale.hpp).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "test_support.hpp"

namespace {

TEST(StartLocale, TheFileDialogShowsDatesInKoreanWhateverTheEnvironmentSays) {
  kestrin::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  QFile file(folder + QStringLiteral("/문제.xlsx"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QDateTime modified(QDate(2026, 12, 16), QTime(22, 35));
  ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  file.close();
  const QString korean = QLocale(QLocale::Korean, QLocale::SouthKorea).toString(modified, QLocale::ShortFormat);

  struct Case {
    const char* what;
    const char* variable;
    const char* value;
  };
  const Case cases[] = {{"LANG", "LANG", "C.UTF-8"}, {"LC_ALL", "LC_ALL", "C.UTF-8"}, {"LC_TIME", "LC_TIME", "C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"LC_ALL", "LC_TIME", "LANG"}) env.remove(QString::fromLatin1(v));
    env.insert(QString::fromLatin1(c.variable), QString::fromLatin1(c.value));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The dialog opens as on a first use: no column widths kept from an earlier one.
    const kestrin::test::TempDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.path().string()));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QString::fromStdString((std::filesystem::path(KESTRIN_PROGRAM_DIR) / "kestrin_locale_probe").string()),
                {folder, QStringLiteral("문제.xlsx")});
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), "ko_KR");
    EXPECT_EQ(lines[1].toStdString(), korean.toStdString()) << "the date column of the file dialog";
    EXPECT_FALSE(lines[1].contains(QStringLiteral("Dec")));
    EXPECT_EQ(lines[2].toStdString(), std::string(std::string_view(c.variable) == "LC_TIME" ? c.value : "-"))
        << "LC_TIME as the environment had it";
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[3].toStdString(), "whole") << "the date and time show whole in the dialog as it opens";
  }
}

}  // namespace

// What start-up gives every window: scroll bars whose handle shows on a white text box, and Qt's
// standard buttons in Korean.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>

#include "shell/ui/look.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/qt_translations.hpp"
#include "shell_fixture.hpp"

using namespace kestrin;

class StartLook : public test::MainWindowFixture {};

namespace {

// Pixels of the image inside `area` that are clearly darker than the white around them.
int dark_pixels(const QImage& image, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 200) ++n;
  return n;
}
}  // namespace

// The warning window's white text box scrolls a long question: its bar shows a handle to drag.
TEST_F(StartLook, ALongWarningShowsAScrollBarHandleOnItsWhiteTextBox) {
  apply_application_look();
  QString long_text;
  for (int i = 1; i <= 40; ++i) long_text += QStringLiteral("%1. 선택하신 지문을 정말로 삭제하시겠습니까?\n").arg(i);
  int handle = -1;
  bool bar_shown = false;
  QImage shot;
  QTimer::singleShot(200, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    auto* text = dialog->findChild<QTextBrowser*>();
    if (text) {
      QScrollBar* bar = text->verticalScrollBar();
      bar_shown = bar->isVisible();
      const QImage image = dialog->grab().toImage();
      // The bar's length without its ends, where a style may draw arrow buttons: only a handle
      // leaves dark pixels there.
      const QRect area = QRect(bar->mapTo(dialog, QPoint(0, 0)), bar->size()).adjusted(0, 20, 0, -20);
      handle = dark_pixels(image, area);
      shot = image;
    }
    dialog->reject();
  });
  frame->warning_window(long_text, QStringLiteral("삭제"));
  ASSERT_TRUE(bar_shown) << "the text is longer than the box";
  EXPECT_GT(handle, 100) << "the scroll bar is white on white";
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    shot.save(QString::fromLocal8Bit(dir) + "/warning_scroll_bar.png");
}

// Qt's own texts read Korean once its translations are installed; the program's own stay.
TEST_F(StartLook, StandardButtonsReadKoreanAfterTheTranslationsAreInstalled) {
  QTranslator* translator = install_korean_qt_translations();
  ASSERT_NE(translator, nullptr) << "qtbase_ko.qm is installed with qt6-translations-l10n";
  QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel |
                           QDialogButtonBox::Ok);
  auto text = [&](QDialogButtonBox::StandardButton b) { return buttons.button(b)->text().remove(QLatin1Char('&')); };
  EXPECT_TRUE(text(QDialogButtonBox::Yes).startsWith(QStringLiteral("예")))
      << text(QDialogButtonBox::Yes).toStdString();
  EXPECT_TRUE(text(QDialogButtonBox::No).startsWith(QStringLiteral("아니요")))
      << text(QDialogButtonBox::No).toStdString();
  EXPECT_TRUE(text(QDialogButtonBox::Cancel).startsWith(QStringLiteral("취소")));
  EXPECT_TRUE(text(QDialogButtonBox::Ok).startsWith(QStringLiteral("확인")));
  // The program's own box titles and texts are not Qt's: they stay as written.
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("No rows selected."),
                  QMessageBox::Ok);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Warning"));
  EXPECT_EQ(box.text(), QStringLiteral("No rows selected."));
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR")) {
    QMessageBox question(QMessageBox::Question, QStringLiteral("알림"), QStringLiteral("저장하시겠습니까?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    question.show();
    QCoreApplication::processEvents();
    question.grab().save(QString::fromLocal8Bit(dir) + "/korean_question_box.png");
    QFileDialog files(nullptr, QStringLiteral("Select a Document"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.resize(700, 450);
    files.show();
    QTest::qWait(500);  // the folder's entries arrive from a worker
    files.grab().save(QString::fromLocal8Bit(dir) + "/korean_file_dialog.png");
  }
  QCoreApplication::removeTranslator(translator);
  delete translator;
  EXPECT_EQ(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text().remove('&'),
            QStringLiteral("Cancel"));
}

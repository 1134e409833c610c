// What start-up gives every window: scroll bars whose handle shows on a white text box, Qt's
// standard buttons in Korean, and text that reads on the face it is drawn on in both appearances
// (read from grabbed pixels: colours a window chose stay, text that takes the desktop's colour
// follows its face).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>
#include <string>

#include "appearance.hpp"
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

namespace kestrin::test {
namespace {

struct FaceCase {
  const char* name;
  bool dark;                // the dark appearance
  const char* frame_sheet;  // the face the window's code gives the frame the text sits in
  const char* label_sheet;  // the label's own sheet
  const char* ink;          // the ink expected, or nullptr for "whatever reads (4.5:1)"
  friend void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }
};

class TextOnFace : public ::testing::TestWithParam<FaceCase> {
 protected:
  void SetUp() override {
    apply_application_look();
    if (GetParam().dark) dark = std::make_unique<DarkPalette>(kde_dark_palette());
  }
  void TearDown() override {
    window.reset();
    dark.reset();
  }
  // A window holding a frame with `frame_sheet` and a label in it, shown.
  QLabel* show_label(const char* frame_sheet, const char* label_sheet) {
    window = std::make_unique<QWidget>();
    auto* v = new QVBoxLayout(window.get());
    frame = new QFrame(window.get());
    frame->setObjectName(QStringLiteral("panel"));
    frame->setStyleSheet(QString::fromUtf8(frame_sheet));
    auto* inner = new QVBoxLayout(frame);
    auto* label = make_label(QStringLiteral("출제할 지문번호: Normal Hard"), frame, 12, true);
    if (label_sheet) label->setStyleSheet(QString::fromUtf8(label_sheet));
    inner->addWidget(label);
    v->addWidget(frame);
    window->show();
    QCoreApplication::processEvents();
    return label;
  }
  SeenText seen(QLabel* label) {
    const QImage image = window->grab().toImage();
    return seen_text(image, QRect(label->mapTo(window.get(), QPoint(0, 0)), label->size()));
  }

  std::unique_ptr<DarkPalette> dark;
  std::unique_ptr<QWidget> window;
  QFrame* frame = nullptr;
};

TEST_P(TextOnFace, TheLabelShowsTheExpectedInkOnItsFace) {
  const FaceCase& c = GetParam();
  QLabel* label = show_label(c.frame_sheet, c.label_sheet);
  const SeenText s = seen(label);
  if (c.ink) {
    EXPECT_LT(colour_distance(s.ink, QColor(QString::fromUtf8(c.ink))), 40)
        << s.ink.name().toStdString() << " on " << s.face.name().toStdString();
  }
  EXPECT_GE(s.ratio, c.ink ? 3.0 : 4.5) << s.ink.name().toStdString() << " on " << s.face.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faces, TextOnFace,
    ::testing::Values(
        // The make-questions window's and the option windows' light panel: black in both appearances.
        FaceCase{"LightPanelLight", false, "QFrame#panel { background: #EFF3F0; }", nullptr, "#000000"},
        FaceCase{"LightPanelDark", true, "QFrame#panel { background: #EFF3F0; }", nullptr, "#000000"},
        // The passage editor's white window and its cream text box face.
        FaceCase{"WhiteDark", true, "QFrame#panel { background: #FFFFFF; }", nullptr, "#000000"},
        FaceCase{"CreamDark", true, "QFrame#panel { background: #FEF9E0; }", nullptr, "#000000"},
        // A dark green bar whose window gave its labels no colour: cream in the light appearance, the
        // desktop's light text (which reads there) in the dark one.
        FaceCase{"ForestLight", false, "QFrame#panel { background: #2B3D2D; }", nullptr, "#FEF9E0"},
        FaceCase{"ForestDark", true, "QFrame#panel { background: #2B3D2D; }", nullptr, nullptr},
        // Colours the window chose stay: cream on the bar, red on cream.
        FaceCase{"ChosenCreamOnForestDark", true, "QFrame#panel { background: #2B3D2D; }", "color: #FEF9E0;",
                 "#FEF9E0"},
        FaceCase{"ChosenRedOnCreamDark", true, "QFrame#panel { background: #FEF9E0; }", "color: #FF0000;", "#FF0000"},
        // A face the window gave the label itself.
        FaceCase{"OwnFaceDark", true, "QFrame#panel { background: #EFF3F0; }",
                 "QLabel { background: #B6C2B7; border-radius: 4px; }", "#000000"}),
    [](const auto& info) { return std::string(info.param.name); });

class TextOnFaceDark : public ::testing::Test {
 protected:
  void SetUp() override {
    apply_application_look();
    dark = std::make_unique<DarkPalette>(kde_dark_palette());
  }
  std::unique_ptr<DarkPalette> dark;
};

// A face given after the text shows (a window restyling a panel) takes the text along.
TEST_F(TextOnFaceDark, TextFollowsAFaceGivenLater) {
  QWidget window;
  auto* v = new QVBoxLayout(&window);
  auto* panel = new QFrame(&window);
  panel->setObjectName(QStringLiteral("panel"));
  auto* inner = new QVBoxLayout(panel);
  auto* label = make_label(QStringLiteral("선지 길이: Normal"), panel, 12);
  inner->addWidget(label);
  v->addWidget(panel);
  window.show();
  QCoreApplication::processEvents();
  panel->setStyleSheet(QStringLiteral("QFrame#panel { background: #EFF3F0; }"));
  QCoreApplication::processEvents();
  const SeenText s = seen_text(window.grab().toImage(), QRect(label->mapTo(&window, QPoint(0, 0)), label->size()));
  EXPECT_GE(s.ratio, 4.5) << s.ink.name().toStdString() << " on " << s.face.name().toStdString();
}

// A text box the window gives a light face (the export's passage-id box) shows its text dark, and a
// check box the window did not style shows a white box on a light face, not the desktop's dark one.
TEST_F(TextOnFaceDark, TextBoxesAndCheckBoxesOnLightFacesReadAsInTheLightAppearance) {
  QWidget window;
  window.setObjectName(QStringLiteral("win"));
  window.setStyleSheet(QStringLiteral("QWidget#win { background: #EFF3F0; }"));
  auto* v = new QVBoxLayout(&window);
  auto* box = new QPlainTextEdit(&window);
  box->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #FFFFF8; border: 1px solid #C8C8C8; }"));
  box->setPlainText(QStringLiteral("1\n2\n3"));
  auto* check = new QCheckBox(QStringLiteral("Normal"), &window);
  check->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 15px; height: 15px; }"));
  v->addWidget(box);
  v->addWidget(check);
  window.resize(300, 200);
  window.show();
  QCoreApplication::processEvents();

  const ShownColours text = shown_colours(box);
  EXPECT_EQ(text.face.name().toStdString(), "#fffff8");
  EXPECT_GE(wcag_contrast(text.ink, text.face), 4.5) << text.ink.name().toStdString();

  const QImage image = window.grab().toImage();
  QStyleOptionButton option;
  option.initFrom(check);
  const QRect mark = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
  const QColor inside = image.pixelColor(check->mapTo(&window, mark.center()));
  EXPECT_GE(qGray(inside.rgb()), 0xF0) << "indicator inside " << inside.name().toStdString();
}

}  // namespace
}  // namespace kestrin::test

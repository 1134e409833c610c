// What Open File tells the teacher about a workbook it cannot take as it is: one past the reader's
// size limit is too large (not damaged), with the limit; one whose edits no save could keep says
// so when it opens, not first at a save.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "shell/ui/main_frame.hpp"
#include "tests/platform/package_shapes.hpp"
#include "tests/platform/xlsx_test_helpers.hpp"
#include "tests/platform/xlsx_two_ways_fixture.hpp"
#include "tests/platform/zip_forge.hpp"
#include "tools_fixture.hpp"

using namespace kestrin;
using namespace kestrin::test;

namespace {

class OpenWarnings : public ToolsFixture {};

// A valid workbook whose 대기열 holds 360,000 passage rows: about 265 MiB of sheet XML.
TEST_F(OpenWarnings, AWorkbookPastTheSizeLimitIsTooLargeNotDamaged) {
  const fs::path path = dir / "large.xlsx";
  static const char* script = R"(
import sys, zipfile, openpyxl
small = sys.argv[1] + ".small.xlsx"
wb = openpyxl.Workbook()
wb.active.title = "대기열"
wb.active["A1"] = "x"
wb.save(small)
passage = ("The quick brown fox jumps over the lazy dog. " * 15)[:644]
with zipfile.ZipFile(small) as src, zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=1) as out:
    for item in src.infolist():
        if item.filename != "xl/worksheets/sheet1.xml":
            out.writestr(item, src.read(item.filename))
            continue
        with out.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(b'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
            chunk = []
            for r in range(1, 360001):
                chunk.append('<row r="%d"><c r="A%d" t="inlineStr"><is><t>24-%d</t></is></c><c r="B%d" t="inlineStr"><is><t>%s</t></is></c></row>' % (r, r, r, r, passage))
                if len(chunk) == 5000:
                    f.write("".join(chunk).encode())
                    chunk = []
            f.write("".join(chunk).encode())
            f.write(b"</sheetData></worksheet>")
)";
  const CommandResult made = run_python(script, {path.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  frame->load_file(QString::fromStdString(path.string()));
  EXPECT_FALSE(app_state().excel_file().has_value());
  EXPECT_EQ(box_texts(), QStringList{"Error | 파일이 너무 커서 열 수 없습니다.\n압축을 푼 크기가 한도를 넘습니다: "
                                     "xl/worksheets/sheet1.xml (265 MiB, 한도 256 MiB)\n(파일: " +
                                     QString::fromStdString(path.filename().string()) + ")"});
}

// Two end records, libzip's directory pointing at a damaged copy of docProps/core.xml: the file
// opens and shows its sheets, and the teacher hears at once that no save can keep an edit.
TEST_F(OpenWarnings, AWorkbookWhoseEditsCannotBeSavedSaysSoWhenItOpens) {
  using namespace xlsx::forge;
  std::string damaged_core = kCore;
  damaged_core.replace(damaged_core.find("교사"), 6, "XXXXXX");
  const std::uint32_t good_crc = forge_crc32(kCore);
  const fs::path path = dir / "two-ways.xlsx";
  ASSERT_TRUE(write_file_atomic(path, forge_two_directories(false, 6, {damaged_core, good_crc}, {kCore, good_crc}, true)));
  open(path);
  EXPECT_EQ(table_ids().front(), "대기");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("경고"));
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("이 파일은 읽을 수는 있지만, 고친 내용은 저장할 수 없습니다")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("docProps/core.xml"))) << boxes[0].text.toStdString();

  // The same package with both copies sound opens without a word.
  boxes.clear();
  const fs::path sound = dir / "sound.xlsx";
  ASSERT_TRUE(write_file_atomic(sound, forge_two_directories(false, 6, {kCore, good_crc}, {kCore, good_crc}, true)));
  open(sound);
  EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
}

// A workbook that reads two ways (a row stored twice in a type sheet; two sheets showing one part)
// says so when it opens, naming where; the row delete that would write it wrong is refused with
// the reason, and the file stays as it was.
TEST_F(OpenWarnings, AWorkbookThatReadsTwoWaysSaysWhereWhenItOpensAndRefusesTheRowDelete) {
  struct Case {
    const char* kind;
    const char* sheet;  // the sheet whose row 1 is deleted
    QString where;
  } cases[] = {
      {"row twice", "유형_Normal",
       QStringLiteral("'유형_Normal' 시트에 2행이 두 번 들어 있어, 이 시트를 고친 내용은 저장하지 않습니다.")},
      {"one part", "대기열",
       QStringLiteral("'대기열' 시트와 '유형_Normal' 시트가 파일 안의 같은 내용(xl/worksheets/sheet1.xml)을 가리켜, 한 "
                      "시트를 고치면 다른 시트도 바뀝니다.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path path = dir / (std::string(c.kind) + ".xlsx");
    xlsx::testing::make_two_ways_book(path, c.kind);
    const std::string bytes = file_bytes(path);
    boxes.clear();
    open(path);
    ASSERT_EQ(boxes.size(), 1u) << box_texts().join("\n").toStdString();
    EXPECT_EQ(boxes[0].title, QStringLiteral("경고"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("이 파일은 읽을 수는 있지만, 고친 내용은 저장할 수 없습니다")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(c.where)) << boxes[0].text.toStdString();
    show(c.sheet);
    boxes.clear();
    frame->select_rows({0}, 0);
    frame->delete_row();
    ASSERT_EQ(boxes.size(), 1u) << box_texts().join("\n").toStdString();
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("저장하지 못했습니다: "))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(c.where)) << boxes[0].text.toStdString();
    EXPECT_TRUE(file_bytes(path) == bytes) << "the refused delete wrote the file";
  }
}


// Workbooks that cannot be taken as they are say so when they open, in Korean and with what is
// wrong, and are left byte for byte as they were: a damaged later sheet, content types with a
// DOCTYPE, local headers that read two ways, and a first sheet that holds no cells (an old macro
// sheet, a dialog sheet), which would otherwise be renamed to 대기열 and saved, and then take no
// edit.
TEST_F(OpenWarnings, AWorkbookThatCannotBeTakenIsRefusedAtOpenInKoreanAndLeftAsItWas) {
  struct Case {
    const char* shape;
    QString said;
    bool damaged;  // said below the generic line of a file that is no valid workbook
  } cases[] = {
      {"bad CRC", QStringLiteral("xl/worksheets/sheet2.xml: 내용이 저장된 검사값(CRC)과 맞지 않습니다"), true},
      {"content types DOCTYPE", QStringLiteral("[Content_Types].xml: DOCTYPE은 허용되지 않습니다"), true},
      {"local CRC",
       QStringLiteral("항목 xl/worksheets/sheet2.xml의 앞머리가 압축 파일의 목록과 달라, 프로그램마다 다르게 읽을 수 "
                      "있습니다"),
       true},
      {"macro sheet first", QStringLiteral("첫 시트 'Macro1'이(가) 예전 방식의 매크로 시트라서"), false},
      {"dialog sheet first", QStringLiteral("첫 시트 'Dialog1'이(가) 예전 방식의 대화 상자 시트라서"), false},
  };
  const fs::path good = dir / "good.xlsx";
  xlsx::testing::make_two_ways_book(good, "rows out of order");
  open(good);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const fs::path path = dir / (std::string(c.shape) + ".xlsx");
    make_package_shape(path, "xlsx", c.shape);
    const std::string bytes = file_bytes(path);
    boxes.clear();
    frame->load_file(QString::fromStdString(path.string()));
    EXPECT_EQ(app_state().excel_file(), good.string()) << "the workbook open before stays open";
    ASSERT_EQ(boxes.size(), 1u) << box_texts().join("\n").toStdString();
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    QString said = boxes[0].text;
    // The box ends with the file it is about.
    const QString which = QStringLiteral("\n(파일: ") + QString::fromStdString(path.filename().string()) + QStringLiteral(")");
    EXPECT_TRUE(said.endsWith(which)) << said.toStdString();
    said.chop(which.size());  // the test's file names are English; what the box says of them is not
    if (c.damaged) {
      const QString generic = QStringLiteral("The selected file is not a valid Excel file or is corrupted.\n");
      EXPECT_TRUE(said.startsWith(generic)) << said.toStdString();
      said = said.mid(generic.size());
    } else {
      EXPECT_TRUE(said.startsWith(QStringLiteral("이 파일은 문제 통합 문서로 쓸 수 없습니다."))) << said.toStdString();
    }
    EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
    EXPECT_FALSE(holds_library_english(said.toStdString())) << said.toStdString();
    EXPECT_TRUE(file_bytes(path) == bytes) << "the refused file was written";
  }
}

// Workbooks whose local headers differ from the directory only in times or in sizes a data
// descriptor gives open as any other, and take an edit.
TEST_F(OpenWarnings, AWorkbookWithDataDescriptorsOrOtherLocalTimesOpensAndTakesEdits) {
  for (const char* shape : {"data descriptors, sizes in local headers", "local times"}) {
    SCOPED_TRACE(shape);
    const fs::path path = dir / (std::string(shape) + ".xlsx");
    make_package_shape(path, "xlsx", shape);
    boxes.clear();
    open(path);
    EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
    EXPECT_EQ(table_ids().front(), "P-1");
    show("시험");
    frame->select_rows({0}, 0);
    frame->delete_row();
    EXPECT_TRUE(boxes.empty()) << box_texts().join("\n").toStdString();
    const auto cells = xlsx::testing::openpyxl_dump(path)["cells"];
    EXPECT_EQ(cells["시험"][0][0], "P-2");
  }
}


// Screenshots for review: run under Xvfb with QT_QPA_PLATFORM=xcb and KESTRIN_PACKAGES_SHOTS set to
// a folder. The main window after opening a workbook written with data descriptors (refused
// before), and the screen with the box that refuses one whose first sheet is an old macro sheet.
TEST_F(OpenWarnings, Screenshots) {
  const char* folder = std::getenv("KESTRIN_PACKAGES_SHOTS");
  if (!folder) GTEST_SKIP() << "set KESTRIN_PACKAGES_SHOTS to write screenshots";
  const QString shots = QString::fromUtf8(folder) + "/";
  root->show_frame(MainApp::Frame::Main);
  root->resize(1100, 700);
  root->show();
  QTest::qWait(300);
  const fs::path good = dir / "streamed.xlsx";
  make_package_shape(good, "xlsx", "data descriptors, sizes in local headers");
  open(good);
  QTest::qWait(300);
  root->grab().save(shots + "streamed_opened.png");

  const fs::path macro = dir / "macro.xlsx";
  make_package_shape(macro, "xlsx", "macro sheet first");
  const std::string bytes = file_bytes(macro);
  set_message_box_handler([&](QWidget* parent, const MessageBoxRequest& r) {
    boxes.push_back(r);
    QMessageBox box(QMessageBox::Critical, r.title, r.text, QMessageBox::Ok, parent);
    box.show();
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "macro_refused.png");
    return true;
  });
  frame->load_file(QString::fromStdString(macro.string()));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(file_bytes(macro) == bytes);
}

}  // namespace

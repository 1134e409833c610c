#pragma once
// The real message box a window shows next, read as the user meets it: its text and its buttons,
// a screenshot where KESTRIN_SCREENSHOT_DIR asks for one, then Escape pressed in it.
#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

namespace kestrin::test {

struct ShownBox {
  QString text;
  QStringList buttons;
};

// Arms a one-shot reader of the next modal message box. `shot(box, dir)` saves the screenshots,
// called only when KESTRIN_SCREENSHOT_DIR is set. The caller then does what opens the box.
inline void read_next_box_then_escape(ShownBox& out,
                                      std::function<void(QMessageBox*, const QString& dir)> shot = {}) {
  QTimer::singleShot(0, [&out, shot = std::move(shot)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    out.text = box->text();
    for (QAbstractButton* b : box->buttons()) out.buttons << b->text();
    if (const QByteArray dir = qgetenv("KESTRIN_SCREENSHOT_DIR"); !dir.isEmpty() && shot) {
      for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
      shot(box, QString::fromUtf8(dir));
    }
    QTest::keyClick(box, Qt::Key_Escape);
  });
}

}  // namespace kestrin::test

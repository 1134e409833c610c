// The anchor of the first-frame benchmark: a bare Qt Widgets program that shows one QLabel, with
// the same first-frame probe as the program (app/first_frame_probe.hpp).
#include <QApplication>
#include <QLabel>

#include "app/first_frame_probe.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::install_first_frame_probe(app);
  QLabel label(QStringLiteral("Hello"));
  label.resize(400, 200);
  label.show();
  return app.exec();
}

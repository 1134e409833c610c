#pragma once
// Pasted exam text for the intake tests, written one line per string.
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace kestrin::intake {

inline QString lines(std::initializer_list<const char*> ls) {
  QStringList out;
  for (const char* l : ls) out << QString::fromUtf8(l);
  return out.join(QLatin1Char('\n'));
}

}  // namespace kestrin::intake

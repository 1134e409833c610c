#pragma once
// UTF-8 texts to and from QString, for the export rules that match with Qt's regular expressions.
#include <QString>

#include <string>
#include <string_view>

namespace kestrin::word_export {

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ss(const QString& s) { return s.toStdString(); }

}  // namespace kestrin::word_export

// Text between the application's Qt strings and the bridge's standard ones.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace zv::bridge_text {

// Both directions go through UTF-8 and keep the length, so an embedded zero character survives. An
// unpaired surrogate in a QString has no UTF-8 form and does not come back as it was.
inline std::string s(const QString& v) { return v.toStdString(); }
inline QString q(const std::string& v) { return QString::fromStdString(v); }

// Order and duplicates are kept, and an empty list gives an empty one.
inline QStringList texts(const std::vector<std::string>& values) {
  QStringList out;
  out.reserve(qsizetype(values.size()));
  for (const auto& v : values) out << q(v);
  return out;
}

inline std::vector<std::string> strings(const QStringList& values) {
  std::vector<std::string> out;
  out.reserve(std::size_t(values.size()));
  for (const QString& v : values) out.push_back(s(v));
  return out;
}

}  // namespace zv::bridge_text

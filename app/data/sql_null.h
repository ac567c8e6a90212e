// SQL parameter values that are NULL when a field has no value.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace zv {

inline QVariant sqlOrNull(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }
inline QVariant sqlOrNull(const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); }
inline QVariant sqlOrNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace zv

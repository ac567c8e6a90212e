// The name a save dialog writes to: the user's name with the chosen file
// type's extension when it carries none of that type's extensions.
#pragma once

#include <QString>
#include <QStringList>

namespace zv {

// The extensions a name filter such as "PNG (*.png)" or "照片 (*.jpg *.jpeg)"
// offers, without the dot, in their order; empty for "*" or a filter without
// globs.
QStringList saveFilterExtensions(const QString& nameFilter);

// `path` with "." and the filter's first extension added when its file name
// does not already end in one of the filter's extensions (compared without
// case). A dot inside the name ("2024.06.01") is not an extension of the type.
// Unchanged for an empty path or a filter without extensions.
QString savePathWithFilterExtension(const QString& path, const QString& nameFilter);

}  // namespace zv

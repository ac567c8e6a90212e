// The size texts of a photo in the pick screens' info strips.
#pragma once

#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zv {

// Below 1024 bytes "N B"; below 1 MiB kibibytes with one decimal under
// 10 KB and none from 10 KB on; from 1 MiB on mebibytes with two decimals.
// No size (missing or unreadable file): "—".
QString formatPickFileSize(std::optional<qint64> bytes);

// Width and height rounded and joined by "×"; "—" when either is below 1
// (pass an empty size for a photo not measured yet).
QString formatPickDimensions(QSizeF size);

}  // namespace zv

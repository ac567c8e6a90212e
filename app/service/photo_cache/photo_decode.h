// Photos decoded upright (their EXIF orientation applied) at a reduced size,
// for the worker threads of the decoded-photo cache. An orientation outside
// 1-8 counts as upright.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

namespace zv {

// The photo as shown: its stored pixel size with the sides swapped for the
// orientations that turn it a quarter (5-8). Invalid when unreadable.
QSize uprightPhotoSize(const QString& path);

// The photo decoded upright at exactly [upright] pixels (sides as shown);
// null when it cannot be read.
QImage decodeUprightAt(const QString& path, QSize upright);

// The photo decoded upright so that it covers [box] (or fits in it with
// [mode] KeepAspectRatio), never larger than the photo; null when unreadable.
QImage decodeUprightFor(const QString& path, QSize box, Qt::AspectRatioMode mode);

}  // namespace zv

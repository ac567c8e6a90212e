// Reading a photo at a smaller size. A JPEG is decoded by TurboJPEG straight
// at the smallest halving that covers the size and a PNG by libspng whole,
// then each is scaled smoothly and turned by its orientation; what those
// refuse goes to Qt's reader. Qt's readers are slower: its JPEG reader picks
// odd scales (3/8) that take as long as the whole picture, its PNG reader
// takes about 1.7 times libspng's time and scales after decoding more
// slowly than a smooth scale of the decoded picture. Other formats are
// decoded whole by Qt and scaled here. Reads the whole file: call it on a
// worker.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

namespace zv {

// The picture read by `reader` (auto-transform already chosen) at `target`,
// or at its own size when `target` is not valid.
QImage readImageScaled(QImageReader& reader, const QSize& target);

// What reader.read() gives (at the reader's scaled size, turned as it is
// told), but a print JPEG (CMYK or YCCK) read through its profile: Qt's
// reader takes its inks plainly. Any other picture costs a look at its
// header only.
QImage readImage(QImageReader& reader);

// The photo at [path], upright, at most [width] wide (never enlarged).
QImage readImageAtWidth(const QString& path, int width);

}  // namespace zv

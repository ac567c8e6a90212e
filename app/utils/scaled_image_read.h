// Reading a photo at a smaller size. A JPEG is decoded straight at the
// reduced size; for other formats Qt's reader scales after decoding, more
// slowly than a smooth scale of the decoded picture (about 75 ms more on a
// 24-megapixel PNG), so those are decoded whole and scaled here.
#pragma once

#include <QImage>
#include <QSize>

class QImageReader;

namespace zv {

// The picture read by `reader` (auto-transform already chosen) at `target`,
// or at its own size when `target` is not valid.
QImage readImageScaled(QImageReader& reader, const QSize& target);

}  // namespace zv

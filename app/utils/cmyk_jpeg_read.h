// CMYK and YCCK JPEGs (print files) read into sRGB. Qt's reader takes their
// inks plainly and ignores the print profile such a file carries, which
// lands about 24 levels off on a typical photo; here the embedded CMYK
// profile is followed through Little CMS, and a file without one is taken
// plainly (Adobe's marker says its inks are stored inverted).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class QIODevice;

#include <optional>

namespace zv {

// True when [bytes] begin a JPEG whose frame holds four channels.
bool isCmykJpeg(const QByteArray& bytes);
// The same for the JPEG [device] holds from its current position, read up
// to its frame header only (a few hundred bytes past the markers, which it
// skips unread); the position is restored. False for a device that cannot
// seek.
bool isCmykJpeg(QIODevice& device);

// The CMYK or YCCK JPEG [bytes] in sRGB (Format_RGB32), decoded at the
// smallest halving that still covers [covering] (whole when not valid), as
// stored (not turned by its orientation). None when [bytes] are no such
// JPEG or do not decode.
std::optional<QImage> decodeCmykJpeg(const QByteArray& bytes, const QSize& covering = {});

}  // namespace zv

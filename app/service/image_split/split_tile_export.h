// The image split tool's photo and tiles: the photo decoded with its EXIF
// block (through a copy without APP1 and APP2 segments when the decoder
// refuses them), and each tile written as a JPEG at quality 95 without
// chroma subsampling, with a JFIF header and the photo's EXIF block.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

struct SplitRaster {
  QImage image;     // in its stored orientation
  QByteArray exif;  // from the TIFF header on; empty when none
};

// None when no decoder takes the data.
std::optional<SplitRaster> decodeRasterForSplit(const QByteArray& bytes, const QString& path);

// Throws std::runtime_error with a Chinese text when encoding fails.
QByteArray encodeSplitTileJpeg(const SplitRaster& raster, const QRect& tile);

// Writes the tiles in order under their names in `folder`, replacing files
// of those names; blocking, for a worker. Throws std::runtime_error naming
// the file that failed. `written` hears each finished tile.
void writeSplitTiles(const SplitRaster& raster, const QList<QRect>& tiles, const QString& folder,
                     const QStringList& fileNames, const std::function<void(int)>& written = {});

}  // namespace zv

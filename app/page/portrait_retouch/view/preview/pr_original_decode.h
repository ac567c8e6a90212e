// Decoding of the original photo behind the retouch preview. Everything here
// reads files and decodes pictures: call it on a worker, never on the
// interface thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QThreadPool;

namespace zv {

inline constexpr int kPrOriginalLongSide = 2000;
// The long side of a photo's first picture, shown while its original decodes.
inline constexpr int kPrFirstPictureLongSide = 750;

// A decoded picture, or a null one with the decoder's reason.
struct PrDecodedOriginal {
  QImage image;
  QString error;
};

// The picture decoded with its long side at `maxSide` (never enlarged).
QImage decodePrImageAtLongSide(const QByteArray& bytes, int maxSide);
// The same from encoded bytes, with the decoder's reason when it fails.
PrDecodedOriginal decodePrOriginalBytes(const QByteArray& bytes, int maxSide);
// The photo file read and decoded the same way.
PrDecodedOriginal decodePrOriginalFile(const QString& path, int maxSide);

// The threads that decode originals: apart from the shared pool, so a burst
// of thumbnails never holds up the photo the user is looking at.
QThreadPool* prOriginalDecodePool();

}  // namespace zv

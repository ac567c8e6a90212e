// Face avatars of a project's cover, kept as JPEG files in
// `<project folder>/.cover_cache` as `f<faceId>_<modifiedMs>_<size>_v3.jpg`
// and made in one engine batch for all faces that lack one.
#pragma once

#include <QFuture>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace zv {

// A face of the cover: its id, photo, box in photo pixels and five landmark
// points (left eye, right eye, nose, left and right mouth corner).
struct CoverFace {
  qint64 id = 0;
  std::optional<QString> imagePath;
  QRectF box;
  std::array<std::optional<QPointF>, 5> landmarks{};
};

inline constexpr char kCoverCacheFolderName[] = ".cover_cache";
inline constexpr quint32 kCoverAvatarSize = 512;

// `<modified ms>_<size>` of the photo, or none when it cannot be read.
std::optional<QString> photoSignature(const QString& photoPath);

// One avatar path per face, none where no avatar could be had; never fails.
// Afterwards the cover folder keeps only the `.jpg` files of these faces
// (pruned in the background). Call on the event loop.
QFuture<QList<std::optional<QString>>> resolveProjectCoverAvatars(const QList<CoverFace>& faces,
                                                                  const QString& projectFolder);

}  // namespace zv

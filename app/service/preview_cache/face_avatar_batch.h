// Face avatars of many faces in one engine batch, with progress.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace zv {

// One face to crop: its photo, its box in photo pixels and the five landmark
// points (left eye, right eye, nose, left and right mouth corner) as ten
// optional coordinates x, y, ...; the avatar side in pixels, or none.
struct FaceAvatarBatchItem {
  QString imagePath;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  std::array<std::optional<double>, 10> landmarks{};
  std::optional<quint32> avatarSize;
};

using FaceAvatarProgress = std::function<void(int done, int total)>;

// The engine's side of the batch: start runs the batch with its two flags and
// reports (done, total) on the event loop; lastResult fetches the avatars of
// the finished batch.
struct FaceAvatarBatchEngine {
  std::function<QFuture<void>(const QList<FaceAvatarBatchItem>&, bool, bool, FaceAvatarProgress)> start;
  std::function<QFuture<QList<QByteArray>>()> lastResult;
};

// The engine the batch uses; by default the engine's batch through
// FaceClusterService. Tests set their own.
void setFaceAvatarBatchEngine(FaceAvatarBatchEngine engine);

// One JPEG per item, in item order. An empty list gives an empty result at
// once. Fails with StateError "头像批量数量异常: 期望 N 实际 M" when the engine
// returns another number of avatars, and with the engine's error otherwise.
QFuture<QList<QByteArray>> extractFaceAvatarsBatch(const QList<FaceAvatarBatchItem>& items, bool flag,
                                                   FaceAvatarProgress onProgress = {});

}  // namespace zv

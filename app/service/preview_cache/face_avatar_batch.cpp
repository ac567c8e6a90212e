/*
 * Turns a list of faces into one JPEG each, through the engine set in a process-wide slot or, when
 * that is incomplete, through the native service. The first route has two asynchronous steps, a
 * run and then a fetch of its avatars, joined by one promise whose future the caller holds. An
 * error in either step, or a wrong number of avatars, ends that promise with an exception.
 */
#include "service/preview_cache/face_avatar_batch.h"

#include "service/native/face_cluster_service.h"
#include "utils/data_errors.h"
#include "utils/future_chain.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>

namespace zv {

namespace {

// Returned by reference, so what the setter assigns is what later calls see, the fetch after a run
// included.
FaceAvatarBatchEngine& engine() {
  static FaceAvatarBatchEngine current;
  return current;
}

// The exception alone does not finish the future; without finish() a caller polling isFinished()
// would keep waiting.
template <typename T>
void failPromise(const std::shared_ptr<QPromise<T>>& promise, std::exception_ptr error) {
  promise->setException(error);
  promise->finish();
}

// The engine's batch through the service, whose run and take are one unit.
QFuture<QList<QByteArray>> viaService(const QList<FaceAvatarBatchItem>& items, bool upperBody,
                                      FaceAvatarProgress onProgress) {
  QList<FaceAvatarRequest> faces;
  faces.reserve(items.size());
  for (const FaceAvatarBatchItem& i : items) {
    faces.push_back(FaceAvatarRequest{i.imagePath, i.left, i.top, i.width, i.height, i.landmarks, i.avatarSize});
  }
  // An error thrown before there is a future becomes a failed future, so callers handle errors in
  // one place.
  try {
    return FaceClusterService().extractFaceAvatarsBatch(faces, upperBody, std::move(onProgress));
  } catch (...) {
    return QtFuture::makeExceptionalFuture<QList<QByteArray>>(std::current_exception());
  }
}

}  // namespace

void setFaceAvatarBatchEngine(FaceAvatarBatchEngine next) { engine() = std::move(next); }

QFuture<QList<QByteArray>> extractFaceAvatarsBatch(const QList<FaceAvatarBatchItem>& items, bool flag,
                                                   FaceAvatarProgress onProgress) {
  if (items.isEmpty()) return QtFuture::makeReadyFuture(QList<QByteArray>{});
  if (!engine().start || !engine().lastResult) return viaService(items, flag, std::move(onProgress));
  // Shared because the success and error callbacks of both steps need the same promise, and
  // QPromise can only be moved.
  auto promise = std::make_shared<QPromise<QList<QByteArray>>>();
  promise->start();
  const qsizetype expected = items.size();
  QFuture<void> run = engine().start(items, false, flag, std::move(onProgress));
  QObject* context = QCoreApplication::instance();
  whenFinished(
      context, run,
      [promise, expected, context] {
        // The fetch takes no batch argument, so it may start only once the run has finished.
        whenFinished(
            context, engine().lastResult(),
            [promise, expected](QList<QByteArray> avatars) {
              if (avatars.size() != expected) {
                failPromise(promise, std::make_exception_ptr(StateError(
                                         QStringLiteral("头像批量数量异常: 期望 ") + QString::number(expected) +
                                         QStringLiteral(" 实际 ") + QString::number(avatars.size()))));
                return;
              }
              promise->addResult(avatars);
              promise->finish();
            },
            [promise](std::exception_ptr error) { failPromise(promise, error); });
      },
      [promise](std::exception_ptr error) { failPromise(promise, error); });
  return promise->future();
}

}  // namespace zv

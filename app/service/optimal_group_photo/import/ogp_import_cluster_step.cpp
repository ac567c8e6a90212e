/*
 * Clusters prepared face results and turns the outcome into a value or a reported reason. The
 * progress stream is read to its end first, then a second call fetches the result. A cancel,
 * polled through the hooks, returns nothing and reports nothing, while failures reach
 * hooks.onFailure through the local fail helper.
 */
#include "service/optimal_group_photo/import/ogp_import_cluster_step.h"

#include "service/native/face_cluster_service.h"
#include "service/errors/error_format.h"
#include "utils/read_stream.h"

#include <algorithm>

namespace zv::ogp {

// Needs a total of at least 1, because std::clamp requires its lower bound not to exceed the
// upper; the progress reader below checks that first.
quint64 ogpClusterShownStep(quint64 current, quint64 total) { return std::clamp<quint64>(current + 1, 1, total); }

AsyncTask<std::optional<bridge::ClusterResult>> runOgpClusterStep(FaceClusterService& faces,
                                                                  std::vector<bridge::ImageFaceResult> merged,
                                                                  OgpClusterRunHooks hooks,
                                                                  std::function<QString()> noFaceReason) {
  auto fail = [&hooks](const QString& reason) {
    if (hooks.onFailure && !reason.isEmpty()) hooks.onFailure(reason);
  };
  std::optional<QString> streamError;
  bool ended = false;
  try {
    QFuture<bridge::ClusterProgress> stream = faces.clusterFromPreparedImageResults(merged);
    // Named before the await: GCC 12 destroys a co_await's temporaries twice.
    QFuture<bool> reading =
        readStream<bridge::ClusterProgress>(stream, [&hooks, stream](const bridge::ClusterProgress& p) mutable {
          if (hooks.isCancelled && hooks.isCancelled()) {
            // Copies of a QFuture share one state, so cancelling the captured copy cancels the
            // stream itself.
            stream.cancel();
            return false;
          }
          if (p.total >= 1 && hooks.onStep) hooks.onStep(ogpClusterShownStep(p.current, p.total), p.total);
          return true;
        });
    ended = co_await reading;
  } catch (const std::exception& e) {
    streamError = formatUserError(QStringLiteral("按人物整理照片失败："), e);
  }
  if (streamError) {
    fail(*streamError);
    co_return std::nullopt;
  }
  // The cancel is asked for again because it may arrive after the last progress item, when the
  // reader no longer polls.
  if (!ended || (hooks.isCancelled && hooks.isCancelled())) co_return std::nullopt;
  bridge::ClusterResult result;
  bool read = true;
  try {
    result = co_await faces.getLastClusterResult();
  } catch (const std::exception&) {
    read = false;
  }
  if (!read) {
    fail(QStringLiteral("整理结果读取失败，请稍后重试"));
    co_return std::nullopt;
  }
  if (!result.success) {
    fail(result.message ? formatUserErrorText(QString::fromStdString(*result.message))
                        : QStringLiteral("按人物整理照片失败"));
    co_return std::nullopt;
  }
  if (result.totalFaces == 0) {
    // An unset noFaceReason yields an empty text, which fail drops, so the caller gets nothing and
    // no reason.
    fail(noFaceReason ? noFaceReason() : QString());
    co_return std::nullopt;
  }
  co_return result;
}

}  // namespace zv::ogp

/*
 * Converts Qt arguments to the engine's types and starts the jigsaw calls. The PSD operations are
 * one call each. The long strip takes two, an export that reports progress and a take that fetches
 * the finished JPEG, run in that order through longJigsawQueue(), with a shared promise carrying
 * the bytes to the caller.
 */
#include "service/native/jigsaw_operations.h"

#include <QFutureWatcher>
#include <QPromise>

#include <memory>

#include "service/native/bridge_text.h"
#include "service/native/engine_call.h"
#include "service/native/engine_run_queue.h"

namespace zv::jigsaw {

using bridge_text::s;

QFuture<PsdTemplateParseResult> parsePsdTemplate(const QString& psdPath) {
  return engineCall<EngineOp::image_utils_parse_psd_template>(s(psdPath));
}

QFuture<QByteArray> exportPsdJigsawPng(const QString& psdPath, const QList<PsdJigsawPhotoItem>& items, quint32 width,
                                       quint32 height) {
  return engineCallBytes<EngineOp::image_utils_export_psd_jigsaw_png>(
      s(psdPath), std::vector<PsdJigsawPhotoItem>(items.begin(), items.end()), width, height);
}

QFuture<QByteArray> exportLongJigsawJpeg(const LongJigsawRequest& r, LongJigsawProgress onProgress) {
  auto result = std::make_shared<QPromise<QByteArray>>();
  // The queue may start the run after this function has returned, so the request and its items are
  // captured by value and not through the reference r.
  const std::vector<LongJigsawExportItem> items(r.items.begin(), r.items.end());
  const QFuture<bridge::ClusterProgress> progress = runThenTake<bridge::ClusterProgress, QByteArray>(
      longJigsawQueue(),
      [r, items] {
        return engineCall<EngineOp::image_utils_export_long_jigsaw_jpeg_with_progress>(
            items, qint32(r.mode), r.border, r.spacing, r.shadow, qint32(r.backgroundArgb), r.targetBase, r.quality,
            r.subsample);
      },
      [] { return engineCallBytes<EngineOp::image_utils_take_long_jigsaw_export_result>(); }, result);
  if (onProgress) {
    auto* watcher = new QFutureWatcher<bridge::ClusterProgress>(engine_run_queue_detail::loopContext());
    QObject::connect(watcher, &QFutureWatcherBase::resultsReadyAt, watcher, [watcher, onProgress](int from, int to) {
      // The range is half open: from 0 to 3 delivers results 0, 1 and 2.
      for (int i = from; i < to; ++i) onProgress(watcher->future().resultAt(i));
    });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    // Set after the connections, so no progress signal is emitted before somebody listens.
    watcher->setFuture(progress);
  }
  return result->future();
}

}  // namespace zv::jigsaw

/*
 * Turns the application's clustering, avatar, scene split and text recognition requests into
 * engine calls. Qt values are first converted to the engine's types, then a run and its take go as
 * one unit into the queue of the matching result slot. Clustering and scene split results are
 * parked in shared state until the take method collects them, while avatar and text batches return
 * their result directly. A take with nothing parked falls back to the engine's own slot, through
 * the same queue. Cancelling and single-image calls do not go through these queues.
 */
#include "face_cluster_service.h"

#include "engine_errors.h"
#include "text_recognition_operations.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

#include "bridge_text.h"
#include "engine_call.h"
#include "engine_run_queue.h"

namespace zv {

namespace {

using bridge::Bytes;

using namespace bridge_text;

// Absent stays absent rather than becoming 0, so the engine can still apply its own default.
std::optional<float> f32(std::optional<double> v) {
  if (!v) return std::nullopt;
  return EngineWireWriter::toF32(*v);
}

// Makes a deep copy, so the returned array does not depend on the engine's buffer.
QByteArray bytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Calls fn with every item of the stream as it arrives, on the event loop.
template <typename Item, typename Fn>
void onEachItem(QFuture<Item> stream, Fn fn) {
  auto* watcher = new QFutureWatcher<Item>(engine_run_queue_detail::loopContext());
  // The range is half open: from 2 to 5 delivers items 2, 3 and 4. One signal may cover several
  // items, hence the loop.
  QObject::connect(watcher, &QFutureWatcher<Item>::resultsReadyAt, watcher, [watcher, fn](int from, int to) {
    for (int i = from; i < to; ++i) fn(watcher->future().resultAt(i));
  });
  // The watcher frees itself once the stream is over; nobody else holds it.
  QObject::connect(watcher, &QFutureWatcher<Item>::finished, watcher, &QObject::deleteLater);
  // Set after the connections, so that a stream which already has items or has ended still
  // triggers both handlers.
  watcher->setFuture(stream);
}

bridge::FaceAvatarBatchItem toBatchItem(const FaceAvatarRequest& f) {
  bridge::FaceAvatarBatchItem item;
  item.path = s(f.imagePath);
  item.x = EngineWireWriter::toF32(f.x);
  item.y = EngineWireWriter::toF32(f.y);
  item.width = EngineWireWriter::toF32(f.width);
  item.height = EngineWireWriter::toF32(f.height);
  // Ten values as x, y pairs, so point n sits at indices 2n and 2n+1; the nose, point 2, is at 4
  // and 5. The order has to match the one documented on FaceAvatarRequest.
  const auto& l = f.landmarks;
  item.leftEyeX = f32(l[0]);
  item.leftEyeY = f32(l[1]);
  item.rightEyeX = f32(l[2]);
  item.rightEyeY = f32(l[3]);
  item.noseX = f32(l[4]);
  item.noseY = f32(l[5]);
  item.leftMouthX = f32(l[6]);
  item.leftMouthY = f32(l[7]);
  item.rightMouthX = f32(l[8]);
  item.rightMouthY = f32(l[9]);
  item.avatarSize = f.avatarSize;
  return item;
}

// Gives one list per entry in the same order, so an image without text, "[]", keeps its place as
// an empty list. Malformed JSON parses to a null document, which is not an array and throws as
// well. One bad entry fails the whole batch.
QList<QStringList> parseOcrEntries(const std::vector<std::string>& entries) {
  QList<QStringList> out;
  out.reserve(qsizetype(entries.size()));
  for (const std::string& entry : entries) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(entry));
    if (!doc.isArray()) throw EngineProtocolError(QStringLiteral("OCR 批量结果不是 JSON 数组"));
    QStringList lines;
    for (const QJsonValue& v : doc.array()) {
      if (!v.isString()) {
        throw EngineProtocolError(QStringLiteral("OCR 批量结果含非字符串元素"));
      }
      lines.push_back(v.toString());
    }
    out.push_back(lines);
  }
  return out;
}

}  // namespace

// Held behind a shared pointer, so copies of a service see the same parked results: what one copy
// takes is gone for the others.
struct FaceClusterService::Results {
  Held<ClusterResult> cluster;
  Held<QList<int>> sceneLabels;
};

FaceClusterService::FaceClusterService() : results_(std::make_shared<Results>()) {}

FaceClusterService::~FaceClusterService() = default;

namespace {

QFuture<ClusterResult> takeCluster() { return engineCall<EngineOp::get_last_cluster_result>(); }

}  // namespace

QFuture<ClusterProgress> FaceClusterService::clusterWithProgress(const QStringList& imagePaths, bool singlePerson,
                                                                 double similarityThreshold,
                                                                 const ClusterOptions& o) {
  // The closure owns converted copies of its arguments, because the queue may start it long after
  // this call has returned and the caller's lists are gone.
  auto run = [paths = strings(imagePaths), singlePerson, similarityThreshold, o] {
    return engineCall<EngineOp::batch_process_with_progress>(
        paths, similarityThreshold, singlePerson, o.enableSaliencyDetection, f32(o.saliencyThreshold),
        o.useWholeImageIfNoFace, f32(o.faceQualityThreshold), f32(o.faceDetectScoreThreshold), o.skipClustering);
  };
  // The three clustering methods use this one queue and this one held result, since they share the
  // engine's slot that takeCluster empties. A run on another queue could overwrite that slot
  // between a run and its take.
  return runThenTake<ClusterProgress, ClusterResult>(clusterResultQueue(), run, &takeCluster,
                                                     results_->cluster.replace());
}

QFuture<ClusterProgress> FaceClusterService::clusterWithTargetPersonsProgress(
    bool enableSaliencyDetection, const QStringList& imagePaths, std::optional<double> saliencyThreshold,
    const QList<QList<double>>& targetEmbeddings, double faceQualityThreshold) {
  // Converted before queuing, so the closure needs no reference to the caller's embeddings. Order
  // is kept, because a cluster names its target person by index.
  std::vector<std::vector<float>> targets;
  targets.reserve(std::size_t(targetEmbeddings.size()));
  for (const QList<double>& e : targetEmbeddings) {
    std::vector<float>& t = targets.emplace_back();
    t.reserve(std::size_t(e.size()));
    for (double v : e) t.push_back(EngineWireWriter::toF32(v));
  }
  auto run = [paths = strings(imagePaths), targets = std::move(targets), enableSaliencyDetection, saliencyThreshold,
              faceQualityThreshold] {
    constexpr double kThreshold = 0.55;
    // The arguments are positional: false switches single-person mode off, and the empty optional
    // passes no value for that option.
    return engineCall<EngineOp::batch_process_with_target_persons_progress>(
        paths, targets, kThreshold, false, std::optional<bool>(enableSaliencyDetection), f32(saliencyThreshold),
        std::optional<bool>(), f32(faceQualityThreshold));
  };
  return runThenTake<ClusterProgress, ClusterResult>(clusterResultQueue(), run, &takeCluster,
                                                     results_->cluster.replace());
}

QFuture<ClusterProgress> FaceClusterService::clusterFromPreparedImageResults(
    const std::vector<ImageFaceResult>& results) {
  auto run = [results] {
    constexpr double kThreshold = 0.6;
    return engineCall<EngineOp::cluster_from_prepared_image_results>(results, kThreshold);
  };
  return runThenTake<ClusterProgress, ClusterResult>(clusterResultQueue(), run, &takeCluster,
                                                     results_->cluster.replace());
}

QFuture<ClusterResult> FaceClusterService::getLastClusterResult() {
  // A parked result goes first and is handed over once. Its future may still be running, in which
  // case the caller waits on it, and if the run failed it carries that run's error.
  if (auto held = results_->cluster.take()) return *held;
  return queuedTake<ClusterResult>(clusterResultQueue(), &takeCluster);
}

QFuture<qint64> FaceClusterService::cancelAllFaceTasks() {
  // Not queued: it must reach the run the queue is waiting on.
  return engineCall<EngineOp::cancel_all_face_tasks>().then([](quint64 ms) { return qint64(ms); });
}

QFuture<QByteArray> FaceClusterService::extractFaceAvatar(const FaceAvatarRequest& face) {
  // Reuses the batch conversion for the coordinates and landmarks. The request's own avatarSize is
  // not read here; kSide takes its place.
  const bridge::FaceAvatarBatchItem i = toBatchItem(face);
  constexpr quint32 kSide = 256;
  return engineCallBytes<EngineOp::extract_face_avatar>(i.path, i.x, i.y, i.width, i.height, i.leftEyeX, i.leftEyeY,
                                                   i.rightEyeX, i.rightEyeY, i.noseX, i.noseY, i.leftMouthX,
                                                   i.leftMouthY, i.rightMouthX, i.rightMouthY,
                                                   std::optional<quint32>(kSide));
}

QFuture<QList<QByteArray>> FaceClusterService::extractFaceAvatarsBatch(const QList<FaceAvatarRequest>& faces,
                                                                       bool upperBody,
                                                                       std::function<void(int, int)> onProgress) {
  std::vector<bridge::FaceAvatarBatchItem> items;
  items.reserve(std::size_t(faces.size()));
  for (const FaceAvatarRequest& f : faces) items.push_back(toBatchItem(f));
  // Local to this call instead of parked in results_, because the future is returned to the caller
  // directly. Overlapping batches therefore cannot replace each other's result.
  auto result = std::make_shared<QPromise<std::vector<Bytes>>>();
  auto run = [items = std::move(items), upperBody] {
    return engineCall<EngineOp::extract_face_avatars_batch>(items, false, upperBody);
  };
  auto take = [] { return engineCall<EngineOp::get_last_face_avatar_batch_result>(); };
  QFuture<FaceAvatarBatchProgress> progress =
      runThenTake<FaceAvatarBatchProgress, std::vector<Bytes>>(avatarBatchQueue(), run, take, result);
  // Observing is optional and separate from the result, so the last progress callback may arrive
  // after the returned future has finished.
  if (onProgress) {
    onEachItem(progress, [onProgress](const FaceAvatarBatchProgress& p) { onProgress(int(p.done), int(p.total)); });
  }
  // Copies entry by entry without filtering, so an empty avatar keeps its index and still lines up
  // with its request.
  return result->future().then([](const std::vector<Bytes>& avatars) {
    QList<QByteArray> out;
    out.reserve(qsizetype(avatars.size()));
    for (const Bytes& a : avatars) out.push_back(bytes(a));
    return out;
  });
}

namespace {

QFuture<QList<int>> takeSceneLabels() {
  return engineCall<EngineOp::fc_take_scene_split_labels>().then([](const std::vector<std::int32_t>& labels) {
    return QList<int>(labels.begin(), labels.end());
  });
}

}  // namespace

QFuture<ClusterProgress> FaceClusterService::fcSceneSplitWithProgress(const QString& sceneModelPath,
                                                                      const std::optional<QString>& saliencyModelPath,
                                                                      int mode, double sensitivity,
                                                                      const QStringList& imagePaths) {
  // An absent path stays absent. Modes that need the saliency model are refused by the engine, not
  // here.
  std::optional<std::string> saliency;
  if (saliencyModelPath) saliency = s(*saliencyModelPath);
  auto run = [scene = s(sceneModelPath), saliency, mode, sensitivity, paths = strings(imagePaths)] {
    return engineCall<EngineOp::fc_scene_split_with_progress>(scene, saliency, std::int32_t(mode), sensitivity,
                                                              paths);
  };
  // Scene splits have their own queue and held result, so they neither wait for a clustering run
  // in its queue nor disturb its result.
  return runThenTake<ClusterProgress, QList<int>>(sceneSplitQueue(), run, &takeSceneLabels,
                                                  results_->sceneLabels.replace());
}

QFuture<QList<int>> FaceClusterService::fcTakeSceneSplitLabels() {
  if (auto held = results_->sceneLabels.take()) return *held;
  return queuedTake<QList<int>>(sceneSplitQueue(), &takeSceneLabels);
}

QFuture<QStringList> FaceClusterService::ocrDetect(const QString& imagePath, bool fast) {
  // The leading colons pick the free function. Without them the name would resolve to this member,
  // which would call itself forever.
  return ::ocrDetect(imagePath, fast);
}

QFuture<QList<QStringList>> FaceClusterService::ocrDetectBatch(bool fast, const QStringList& imagePaths,
                                                               std::function<void(const OcrBatchProgress&)> onProgress) {
  // Finishes without touching the queue or the engine; onProgress is not called in this case.
  if (imagePaths.isEmpty()) return QtFuture::makeReadyFuture(QList<QStringList>{});
  auto result = std::make_shared<QPromise<std::vector<std::string>>>();
  auto run = [paths = strings(imagePaths), fast] {
    return engineCall<EngineOp::ocr_detect_batch_with_progress>(paths, fast);
  };
  auto take = [] { return engineCall<EngineOp::get_last_ocr_detect_batch_result>(); };
  QFuture<OcrBatchProgress> progress =
      runThenTake<OcrBatchProgress, std::vector<std::string>>(ocrBatchQueue(), run, take, result);
  if (onProgress) onEachItem(progress, onProgress);
  // An exception thrown while parsing ends up in the returned future, so a malformed entry reaches
  // the caller the same way as an engine failure.
  return result->future().then(&parseOcrEntries);
}

}  // namespace zv

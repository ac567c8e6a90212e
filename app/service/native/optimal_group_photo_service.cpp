#include "optimal_group_photo_service.h"

#include <QFutureWatcher>

#include <cmath>

#include "engine_call.h"
#include "engine_errors.h"

namespace zv {

namespace {

QFuture<OgpImportPipelineBatchOutput> takeImportOutput() {
  return engineCall<EngineOp::ogp_take_import_pipeline_batch_result>();
}

// What a failed preview run leaves in the slot instead of pixels.
constexpr char kPreviewErrorMarker[] = "__zv_ogp_preview_error__\n";

QByteArray previewOrMarkerError(const bridge::Bytes& taken) {
  const auto* data = reinterpret_cast<const char*>(taken.data());
  const qsizetype n = qsizetype(taken.size());
  const QString head = QString::fromUtf8(data, std::min<qsizetype>(n, 256));
  const QString marker = QString::fromLatin1(kPreviewErrorMarker);
  if (!head.startsWith(marker)) return QByteArray(data, n);
  throw EngineException(QString::fromUtf8(data, n).mid(marker.size()));
}

QByteArray packedBytes(const bridge::Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

quint32 readLe32(const QByteArray& b, int at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

}  // namespace

EngineRunQueue& ogpResultSlotQueue(OgpResultSlot slot) {
  return slot == OgpResultSlot::preview ? ogpPreviewQueue() : ogpExportQueue();
}

double ogpRelayedFraction(double p) {
  if (std::isnan(p)) return 1.0;
  if (p > 1.0) p /= 100.0;
  return p <= 0.0 ? 0.0 : std::min(p, 1.0);
}

void relayOgpProgress(const QFuture<bridge::ClusterProgress>& progress, OgpProgressCallback onProgress) {
  auto* watcher = new QFutureWatcher<bridge::ClusterProgress>(engine_run_queue_detail::loopContext());
  QObject::connect(watcher, &QFutureWatcher<bridge::ClusterProgress>::resultsReadyAt, watcher,
                   [watcher, onProgress = std::move(onProgress)](int from, int to) {
                     for (int i = from; i < to; ++i) {
                       const bridge::ClusterProgress item = watcher->future().resultAt(i);
                       onProgress(ogpRelayedFraction(item.fraction), QString::fromStdString(item.message));
                     }
                   });
  QObject::connect(watcher, &QFutureWatcher<bridge::ClusterProgress>::finished, watcher, &QObject::deleteLater);
  watcher->setFuture(progress);
}

struct OptimalGroupPhotoService::Results {
  Held<OgpImportPipelineBatchOutput> importOutput;
};

OptimalGroupPhotoService::OptimalGroupPhotoService() : results_(std::make_shared<Results>()) {}

OptimalGroupPhotoService::~OptimalGroupPhotoService() = default;

QFuture<OgpImportImageProgress> OptimalGroupPhotoService::runImportPipelineBatch(
    const std::vector<OgpImportPipelineImageInput>& inputs, bool detectClosedEyes, double number) {
  auto run = [inputs, detectClosedEyes, number] {
    constexpr float kFixed = 0.9f;
    return engineCall<EngineOp::ogp_run_import_pipeline_batch_with_progress>(inputs, kFixed, detectClosedEyes,
                                                                             EngineWireWriter::toF32(number));
  };
  return runThenTake<OgpImportImageProgress, OgpImportPipelineBatchOutput>(ogpImportQueue(), run, &takeImportOutput,
                                                                           results_->importOutput.replace());
}

QFuture<OgpImportPipelineBatchOutput> OptimalGroupPhotoService::takeImportPipelineBatchResult() {
  if (auto held = results_->importOutput.take()) return *held;
  return queuedTake<OgpImportPipelineBatchOutput>(ogpImportQueue(), &takeImportOutput);
}

QFuture<quint64> OptimalGroupPhotoService::cancelImportTasks() {
  return engineCall<EngineOp::cancel_ogp_import_tasks>().then([](quint64 n) { return n; });
}

QFuture<void> OptimalGroupPhotoService::warmupImportModels() {
  return engineCall<EngineOp::ogp_warmup_import_models>();
}

QFuture<bridge::ImageFaceResult> OptimalGroupPhotoService::enrichWithLandmarks106(const bridge::ImageFaceResult& result) {
  return engineCall<EngineOp::ogp_enrich_image_face_result_with_landmarks106>(result);
}

QFuture<void> OptimalGroupPhotoService::warmPreviewBase(const QString& path) {
  return engineCall<EngineOp::optimal_group_photo_warm_preview_base>(path.toStdString()).then([](const std::string&) {});
}

QFuture<void> OptimalGroupPhotoService::clearPreviewBaseCache() {
  return engineCall<EngineOp::optimal_group_photo_clear_preview_base_cache>();
}

QFuture<QByteArray> OptimalGroupPhotoService::composeFusionTimelinePreviewWithProgress(
    const QString& basePath, OgpProgressCallback onProgress, const std::vector<OgpFusionComposeStep>& steps) {
  auto run = [base = basePath.toStdString(), steps] {
    return engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_preview_with_progress>(base, steps);
  };
  auto take = [] {
    return engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>().then(&previewOrMarkerError);
  };
  return runOgpSlotUnit<QByteArray>(OgpResultSlot::preview, run, std::move(onProgress), take);
}

QFuture<QString> OptimalGroupPhotoService::savePreviewRgbaAsJpeg(const QString& path, const QByteArray& rgba) {
  const auto refuse = [](const QString& text) {
    return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(EngineStateError(text)));
  };
  if (rgba.size() < 8) return refuse(QStringLiteral("invalid rgba data"));
  const quint32 width = readLe32(rgba, 0);
  const quint32 height = readLe32(rgba, 4);
  if (width == 0 || height == 0) return refuse(QStringLiteral("invalid preview size"));
  const quint64 expected = quint64(width) * height * 4 + 8;
  if (quint64(rgba.size()) != expected) {
    return refuse(QStringLiteral("RGBA 数据长度不匹配（%1 / %2）").arg(rgba.size()).arg(expected));
  }
  constexpr quint32 kQuality = 95;
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(rgba.constData()) + 8;
  bridge::Bytes body(pixels, pixels + (expected - 8));
  return engineCall<EngineOp::inpaint_save_preview_rgba>(std::move(body), width, height, path.toStdString(), kQuality)
      .then([](const std::string& text) { return QString::fromStdString(text); });
}

QFuture<QByteArray> OptimalGroupPhotoService::loadFusedPreviewJpegToPacked(const QString& path, quint32 width,
                                                                         quint32 height) {
  return engineCall<EngineOp::optimal_group_photo_load_fused_preview_jpeg_to_packed>(path.toStdString(), width, height)
      .then(&packedBytes);
}

}  // namespace zv

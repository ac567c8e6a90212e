#include "optimal_group_photo_service.h"

#include "bridge_text.h"
#include "engine_call.h"
#include "engine_errors.h"
#include "engine_run_queue.h"
#include "image_operations.h"
#include "utils/read_stream.h"

#include <algorithm>

namespace zv {

namespace {

QFuture<OgpImportPipelineBatchOutput> takeImportOutput() {
  return engineCall<EngineOp::ogp_take_import_pipeline_batch_result>();
}

}  // namespace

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

// ---- Exports and strokes ----

namespace {

const char kOgpExportErrorMarker[] = "__zv_ogp_export_error__\n";

double ogpExportFraction(double fraction) {
  const double f = fraction > 1 ? fraction / 100 : fraction;
  return std::clamp(f, 0.0, 1.0);
}

QFuture<void> ogpForwardExportProgress(QFuture<bridge::ClusterProgress> stream,
                                       OptimalGroupPhotoService::ExportProgress onProgress) {
  std::function<bool(const bridge::ClusterProgress&)> each = [onProgress](const bridge::ClusterProgress& p) {
    if (onProgress) onProgress(ogpExportFraction(p.fraction), QString::fromStdString(p.message));
    return true;
  };
  return readStream(stream, each).then([](bool) {});
}

QString ogpExportOutcome(const std::string& text) {
  const std::string marker(kOgpExportErrorMarker);
  if (text.rfind(marker, 0) == 0) throw EngineException(QString::fromStdString(text.substr(marker.size())));
  return QString::fromStdString(text);
}

QFuture<std::string> takeOgpExportOutcome() { return engineCall<EngineOp::take_optimal_group_photo_export_batch_result>(); }

// The PSD and the material pack leave their outcome in one engine slot:
// each run and its take go through this queue as one unit.
EngineRunQueue& ogpExportSlotQueue() {
  static EngineRunQueue q;
  return q;
}

template <typename Start>
QFuture<QString> ogpRunExportThenTake(Start start, OptimalGroupPhotoService::ExportProgress onProgress) {
  auto outcome = std::make_shared<QPromise<std::string>>();
  QFuture<bridge::ClusterProgress> progress = runThenTake<bridge::ClusterProgress, std::string>(
      ogpExportSlotQueue(), std::function<QFuture<bridge::ClusterProgress>()>(std::move(start)), &takeOgpExportOutcome,
      outcome);
  ogpForwardExportProgress(progress, std::move(onProgress));
  return outcome->future().then(&ogpExportOutcome);
}

}  // namespace

QFuture<void> OptimalGroupPhotoService::composeFusionTimelineExportToJpeg(
    const QString& basePath, const std::vector<bridge::OgpFusionComposeStep>& steps, const QString& outputPath,
    quint32 maxSide, quint32 quality, ExportProgress onProgress) {
  QFuture<bridge::ClusterProgress> stream =
      engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_export_to_jpeg_with_progress>(
          basePath.toStdString(), steps, outputPath.toStdString(), maxSide, quality);
  return ogpForwardExportProgress(stream, std::move(onProgress));
}

QFuture<QString> OptimalGroupPhotoService::exportLayeredPsd(
    const QString& basePath, const std::vector<bridge::OgpReplaceOp>& replaceOps, const QStringList& layerNames,
    const QString& outputPath, quint32 maxSide, const std::vector<bridge::OgpCloneStampStroke>& strokes,
    double previewWidth, double previewHeight, const std::vector<bridge::OgpFusionComposeStep>& steps,
    ExportProgress onProgress) {
  auto start = [base = basePath.toStdString(), replaceOps, names = bridge_text::strings(layerNames),
                out = outputPath.toStdString(), maxSide, strokes, pw = EngineWireWriter::toF32(previewWidth),
                ph = EngineWireWriter::toF32(previewHeight), steps] {
    return engineCall<EngineOp::optimal_group_photo_export_batch_psd_with_progress>(base, replaceOps, names, out,
                                                                                   maxSide, strokes, pw, ph, steps);
  };
  return ogpRunExportThenTake(std::move(start), std::move(onProgress));
}

QFuture<QString> OptimalGroupPhotoService::exportMaterialPack(
    const QString& basePath, const std::vector<bridge::OgpReplaceOp>& replaceOps, const QStringList& layerNames,
    const QString& outputFolder, quint32 maxSide, double previewWidth, double previewHeight,
    const std::vector<bridge::OgpAiInpaintPriorEdit>& priorEdits, ExportProgress onProgress) {
  auto start = [base = basePath.toStdString(), replaceOps, names = bridge_text::strings(layerNames),
                out = outputFolder.toStdString(), maxSide, pw = EngineWireWriter::toF32(previewWidth),
                ph = EngineWireWriter::toF32(previewHeight), priorEdits] {
    return engineCall<EngineOp::optimal_group_photo_export_batch_material_pack_with_progress>(base, replaceOps, names,
                                                                                             out, maxSide, pw, ph,
                                                                                             priorEdits);
  };
  return ogpRunExportThenTake(std::move(start), std::move(onProgress));
}

QFuture<QString> OptimalGroupPhotoService::cloneStampApply(const QString& inputPath, const QString& referencePath,
                                                           const std::vector<bridge::OgpCloneStampStroke>& strokes,
                                                           const QString& outputPath, int quality, double previewWidth,
                                                           double previewHeight) {
  const quint32 q = quint32(std::clamp(quality, 1, 100));
  return engineCall<EngineOp::optimal_group_photo_clone_stamp_apply>(
             inputPath.toStdString(), referencePath.toStdString(), strokes, outputPath.toStdString(), q,
             EngineWireWriter::toF32(previewWidth), EngineWireWriter::toF32(previewHeight))
      .then([](const std::string& written) { return QString::fromStdString(written); });
}

QFuture<QByteArray> OptimalGroupPhotoService::resizeImage(const QString& path, quint32 maxSide, int quality) {
  return ::resizeImage(path, maxSide, quint8(std::clamp(quality, 1, 100)));
}

QFuture<void> OptimalGroupPhotoService::clearFusionLayerCache() {
  return engineCall<EngineOp::clear_optimal_group_photo_layer_cache>();
}

QFuture<void> OptimalGroupPhotoService::copyExifToJpegFromSource(const QString& jpegPath, const QString& sourcePath) {
  return ::copyExifToJpegFromSource(sourcePath, jpegPath);
}

}  // namespace zv

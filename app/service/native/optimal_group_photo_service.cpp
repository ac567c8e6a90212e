/*
 * Offers the engine's group-photo calls as futures with Qt types, turning paths into UTF-8 strings
 * and most preview sizes into 32-bit floats on the way. Import, preview, PSD and material pack
 * runs leave their result in an engine slot shared by the whole process. For these, a run and its
 * take are queued as one unit, so that another run cannot replace the result in between. Failures
 * that arrive in a slot as marker text become an EngineException before the caller sees them. The
 * remaining calls go straight to the engine and return their result directly.
 */
#include "optimal_group_photo_service.h"

#include <QFutureWatcher>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "bridge_text.h"
#include "engine_call.h"
#include "engine_errors.h"
#include "image_operations.h"
#include "inpaint_operations.h"
#include "utils/read_stream.h"

namespace zv {

namespace {

// Empties the engine's import slot, so it may run only once per batch. It is passed both to the
// unit that follows a run and to a take without a held output.
QFuture<OgpImportPipelineBatchOutput> takeImportOutput() {
  return engineCall<EngineOp::ogp_take_import_pipeline_batch_result>();
}

// What a failed preview run leaves in the slot instead of pixels.
constexpr char kPreviewErrorMarker[] = "__zv_ogp_preview_error__\n";

// Tells pixels from a failure text in the same slot. Only the first 256 bytes are decoded for the
// test, which spares converting megabytes of pixels and is ample for the 25-character marker.
// Pixel bytes that are not valid UTF-8 merely fail to match. "__zv_ogp_preview_error__\ntimeline
// is empty" throws "timeline is empty"; used as a continuation, the throw becomes the error of the
// returned future.
QByteArray previewOrMarkerError(const QByteArray& taken) {
  const qsizetype n = taken.size();
  const QString head = QString::fromUtf8(taken.constData(), std::min<qsizetype>(n, 256));
  const QString marker = QString::fromLatin1(kPreviewErrorMarker);
  if (!head.startsWith(marker)) return taken;
  throw EngineException(QString::fromUtf8(taken.constData(), n).mid(marker.size()));
}

// Reads four bytes, lowest first: 80 0C 00 00 gives 128 + 12 * 256 = 3200. The bytes go through
// uchar so that values from 0x80 up are not sign-extended. There is no bounds check, so the caller
// must know that at + 4 bytes exist.
quint32 readLe32(const QByteArray& b, int at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

}  // namespace

// A run and its take must use the same queue, and two runs on one slot must share it too. Preview
// and export have separate queues, so neither waits for the other.
EngineRunQueue& ogpResultSlotQueue(OgpResultSlot slot) {
  return slot == OgpResultSlot::preview ? ogpPreviewQueue() : ogpExportQueue();
}

// Brings progress into 0 to 1, whether it comes as a fraction or as a percentage. 0.87 stays, 95
// becomes 0.95, 250 becomes 2.5 and is capped at 1, and negative values become 0. Exactly 1 counts
// as finished, not as one percent.
double ogpRelayedFraction(double p) {
  // Must come first: comparisons with NaN are false, so it would pass through the lines below and
  // be returned as it is.
  if (std::isnan(p)) return 1.0;
  if (p > 1.0) p /= 100.0;
  return p <= 0.0 ? 0.0 : std::min(p, 1.0);
}

// Passes progress on without holding up the caller. The watcher is a child of the loop context, so
// this must be called on that object's thread, where the callbacks then arrive. onProgress is
// called without a check and must not be empty.
void relayOgpProgress(const QFuture<bridge::ClusterProgress>& progress, OgpProgressCallback onProgress) {
  auto* watcher = new QFutureWatcher<bridge::ClusterProgress>(engine_run_queue_detail::loopContext());
  QObject::connect(watcher, &QFutureWatcher<bridge::ClusterProgress>::resultsReadyAt, watcher,
                   [watcher, onProgress = std::move(onProgress)](int from, int to) {
                     // Results may be reported in groups; the range includes from and excludes to.
                     for (int i = from; i < to; ++i) {
                       const bridge::ClusterProgress item = watcher->future().resultAt(i);
                       onProgress(ogpRelayedFraction(item.fraction), QString::fromStdString(item.message));
                     }
                   });
  // The watcher has no other owner that ends it with the stream. finished is also emitted for a
  // cancelled or failed future, so it is released in those cases too.
  QObject::connect(watcher, &QFutureWatcher<bridge::ClusterProgress>::finished, watcher, &QObject::deleteLater);
  // Set only after the connections are made, so signals for results that are already there are not
  // missed.
  watcher->setFuture(progress);
}

// Keeps this service's own import output apart from the engine's shared slot, so that two services
// do not receive each other's batch.
struct OptimalGroupPhotoService::Results {
  Held<OgpImportPipelineBatchOutput> importOutput;
};

OptimalGroupPhotoService::OptimalGroupPhotoService() : results_(std::make_shared<Results>()) {}

OptimalGroupPhotoService::~OptimalGroupPhotoService() = default;

// Queues the batch together with its take. replace() is evaluated during this call, not when the
// run gets its turn, so the place for the output is set up before the caller can ask for it.
QFuture<OgpImportImageProgress> OptimalGroupPhotoService::runImportPipelineBatch(
    const std::vector<OgpImportPipelineImageInput>& inputs, bool detectClosedEyes, double number) {
  // The inputs are captured by value because the run may start later, after the caller's list is
  // gone.
  auto run = [inputs, detectClosedEyes, number] {
    constexpr float kFixed = 0.9f;
    return engineCall<EngineOp::ogp_run_import_pipeline_batch_with_progress>(inputs, kFixed, detectClosedEyes,
                                                                             EngineWireWriter::toF32(number));
  };
  return runThenTake<OgpImportImageProgress, OgpImportPipelineBatchOutput>(ogpImportQueue(), run, &takeImportOutput,
                                                                           results_->importOutput.replace());
}

// Prefers the output held for this service's own run. What is held is itself a future, so the
// caller may ask before the batch has ended. With nothing held, the take goes through the import
// queue and so does not cut in between another run and its take.
QFuture<OgpImportPipelineBatchOutput> OptimalGroupPhotoService::takeImportPipelineBatchResult() {
  if (auto held = results_->importOutput.take()) return *held;
  return queuedTake<OgpImportPipelineBatchOutput>(ogpImportQueue(), &takeImportOutput);
}

// Sent directly and not through the import queue, where it would wait behind the very run it
// should stop. The number is 0 when nothing is running.
QFuture<quint64> OptimalGroupPhotoService::cancelImportTasks() {
  return engineCall<EngineOp::cancel_ogp_import_tasks>().then([](quint64 n) { return n; });
}

QFuture<void> OptimalGroupPhotoService::warmupImportModels() {
  return engineCall<EngineOp::ogp_warmup_import_models>();
}

QFuture<bridge::ImageFaceResult> OptimalGroupPhotoService::enrichWithLandmarks106(const bridge::ImageFaceResult& result) {
  return engineCall<EngineOp::ogp_enrich_image_face_result_with_landmarks106>(result);
}

// The engine answers with a string that is dropped here; the caller learns only when the call has
// ended or that it failed.
QFuture<void> OptimalGroupPhotoService::warmPreviewBase(const QString& path) {
  return engineCall<EngineOp::optimal_group_photo_warm_preview_base>(path.toStdString()).then([](const std::string&) {});
}

QFuture<void> OptimalGroupPhotoService::clearPreviewBaseCache() {
  return engineCall<EngineOp::optimal_group_photo_clear_preview_base_cache>();
}

// Runs the preview and takes its pixels as one unit of the preview slot. The result is packed:
// width and height in eight bytes, then four bytes per pixel. A marker in the slot becomes an
// error, so the caller never gets the text as image data.
QFuture<QByteArray> OptimalGroupPhotoService::composeFusionTimelinePreviewWithProgress(
    const QString& basePath, OgpProgressCallback onProgress, const std::vector<OgpFusionComposeStep>& steps) {
  // Path and steps are copied because the unit may have to wait for its turn in the queue.
  auto run = [base = basePath.toStdString(), steps] {
    return engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_preview_with_progress>(base, steps);
  };
  auto take = [] {
    return engineCallBytes<EngineOp::take_optimal_group_photo_preview_batch_result>().then(&previewOrMarkerError);
  };
  return runOgpSlotUnit<QByteArray>(OgpResultSlot::preview, run, std::move(onProgress), take);
}

// Takes the packed form the preview returns and checks the header against the real length before
// anything is saved. Refusals come back as failed futures, not as direct throws, so a caller
// handles them like errors from the engine.
QFuture<QString> OptimalGroupPhotoService::savePreviewRgbaAsJpeg(const QString& path, const QByteArray& rgba) {
  const auto refuse = [](const QString& text) {
    return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(EngineStateError(text)));
  };
  // Must stand before the two reads below, which do not check the length themselves.
  if (rgba.size() < 8) return refuse(QStringLiteral("invalid rgba data"));
  const quint32 width = readLe32(rgba, 0);
  const quint32 height = readLe32(rgba, 4);
  if (width == 0 || height == 0) return refuse(QStringLiteral("invalid preview size"));
  // Widened before multiplying, since 65536 * 65536 would wrap to 0 in 32 bits. For 3200 x 2000
  // the result is 25,600,008, with the 8 standing for the header.
  const quint64 expected = quint64(width) * height * 4 + 8;
  if (quint64(rgba.size()) != expected) {
    return refuse(QStringLiteral("RGBA 数据长度不匹配（%1 / %2）").arg(rgba.size()).arg(expected));
  }
  constexpr quint32 kQuality = 95;
  // The buffer is handed on whole, header included; the final 8 is the header's length, where the
  // pixels begin.
  return inpaintSavePreviewRgba(rgba, width, height, path, kQuality, 8);
}

// The size returned may be smaller than the one requested, for example 3000 x 2250 for 4000 x
// 3000, so the caller must read it from the packed header.
QFuture<QByteArray> OptimalGroupPhotoService::loadFusedPreviewJpegToPacked(const QString& path, quint32 width,
                                                                         quint32 height) {
  return engineCallBytes<EngineOp::optimal_group_photo_load_fused_preview_jpeg_to_packed>(path.toStdString(), width,
                                                                                         height);
}

// ---- Exports and strokes ----

namespace {

const char kOgpExportErrorMarker[] = "__zv_ogp_export_error__\n";

// Completes when the stream has ended; its items go to onProgress as they come.
QFuture<void> ogpForwardExportProgress(QFuture<bridge::ClusterProgress> stream, OgpProgressCallback onProgress) {
  // The callback may be empty here: the stream is still read to its end, only without reports.
  std::function<bool(const bridge::ClusterProgress&)> each = [onProgress](const bridge::ClusterProgress& p) {
    if (onProgress) onProgress(ogpRelayedFraction(p.fraction), QString::fromStdString(p.message));
    return true;
  };
  return readStream(stream, each).then([](bool) {});
}

// A plain outcome such as "ok" is returned unchanged. A text that begins with the marker is thrown
// without it: "__zv_ogp_export_error__\nops is empty" gives "ops is empty".
QString ogpExportOutcome(const std::string& text) {
  const std::string marker(kOgpExportErrorMarker);
  if (text.rfind(marker, 0) == 0) throw EngineException(QString::fromStdString(text.substr(marker.size())));
  return QString::fromStdString(text);
}

// The PSD and the material pack leave their outcome in the export slot:
// each run and its take are one unit of that slot's queue.
QFuture<QString> ogpRunExportThenTake(std::function<QFuture<bridge::ClusterProgress>()> start,
                                      OgpProgressCallback onProgress) {
  std::function<QFuture<std::string>()> take = [] {
    return engineCall<EngineOp::take_optimal_group_photo_export_batch_result>();
  };
  // The marker is examined after the unit has taken the text, so a failed export does not leave
  // its message in the slot for the next one.
  return runOgpSlotUnit<std::string>(OgpResultSlot::exportBatch, std::move(start), std::move(onProgress), take)
      .then(&ogpExportOutcome);
}

}  // namespace

// Starts at once and uses no slot queue, because nothing is taken afterwards: the returned future
// ends with the stream. A maxSide of 0 exports at full size.
QFuture<void> OptimalGroupPhotoService::composeFusionTimelineExportToJpeg(
    const QString& basePath, const std::vector<bridge::OgpFusionComposeStep>& steps, const QString& outputPath,
    quint32 maxSide, quint32 quality, ExportProgress onProgress) {
  QFuture<bridge::ClusterProgress> stream =
      engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_export_to_jpeg_with_progress>(
          basePath.toStdString(), steps, outputPath.toStdString(), maxSide, quality);
  return ogpForwardExportProgress(stream, std::move(onProgress));
}

// The outcome text comes from the export slot, so this waits for other exports on the same queue
// before it starts.
QFuture<QString> OptimalGroupPhotoService::exportLayeredPsd(
    const QString& basePath, const std::vector<bridge::OgpReplaceOp>& replaceOps, const QStringList& layerNames,
    const QString& outputPath, quint32 maxSide, const std::vector<bridge::OgpCloneStampStroke>& strokes,
    double previewWidth, double previewHeight, const std::vector<bridge::OgpFusionComposeStep>& steps,
    ExportProgress onProgress) {
  // All arguments are captured by value and converted now, since start may be called long after
  // this method has returned and its reference parameters are gone.
  auto start = [base = basePath.toStdString(), replaceOps, names = bridge_text::strings(layerNames),
                out = outputPath.toStdString(), maxSide, strokes, pw = EngineWireWriter::toF32(previewWidth),
                ph = EngineWireWriter::toF32(previewHeight), steps] {
    return engineCall<EngineOp::optimal_group_photo_export_batch_psd_with_progress>(base, replaceOps, names, out,
                                                                                   maxSide, strokes, pw, ph, steps);
  };
  return ogpRunExportThenTake(std::move(start), std::move(onProgress));
}

// Shares the export slot and queue with the PSD export, so the two never run between each other's
// start and take. It writes to a folder and carries earlier AI edits in place of strokes and
// steps.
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
  // Clamped while still a signed int: 0 becomes 1 and 150 becomes 100. If -5 were converted first,
  // it would turn into a huge unsigned number and end up as 100.
  const quint32 q = quint32(std::clamp(quality, 1, 100));
  return engineCall<EngineOp::optimal_group_photo_clone_stamp_apply>(
             inputPath.toStdString(), referencePath.toStdString(), strokes, outputPath.toStdString(), q,
             EngineWireWriter::toF32(previewWidth), EngineWireWriter::toF32(previewHeight))
      .then([](const std::string& written) { return QString::fromStdString(written); });
}

// The clamp must come before the narrowing to eight bits, where 300 would wrap to 44. The leading
// :: selects the free function; without it the name would find this method and call itself.
QFuture<QByteArray> OptimalGroupPhotoService::resizeImage(const QString& path, quint32 maxSide, int quality) {
  return ::resizeImage(path, maxSide, quint8(std::clamp(quality, 1, 100)));
}

// Besides the layers, this drops preview and packed export results that have not been taken yet.
// The decoded preview base stays and has its own call, clearPreviewBaseCache.
QFuture<void> OptimalGroupPhotoService::clearFusionLayerCache() {
  return engineCall<EngineOp::clear_optimal_group_photo_layer_cache>();
}

// The argument order is reversed between the two functions: the JPEG comes first here, the source
// first in the free function. Both are strings, so the compiler would not notice a mix-up.
QFuture<void> OptimalGroupPhotoService::copyExifToJpegFromSource(const QString& jpegPath, const QString& sourcePath) {
  return ::copyExifToJpegFromSource(sourcePath, jpegPath);
}

namespace {

// Written from the caller's bytes straight into the call, with no copy on
// the event loop first (a reference photo may be tens of megabytes).
std::string_view ogpAiBytes(const QByteArray& b) { return std::string_view(b.constData(), std::size_t(b.size())); }
// Copies the bytes, so the returned array owns its data and stays valid after the engine's buffer
// is gone.
QByteArray ogpAiQBytes(const bridge::Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

}  // namespace

// The rectangle is passed on as doubles, unlike the preview sizes elsewhere in this class, which
// are narrowed to 32-bit floats.
QFuture<bridge::OgpAiInpaintUploadResult> OptimalGroupPhotoService::prepareAiInpaintUpload(
    const QByteArray& canvas, double left, double top, double width, double height, quint32 maxLongSide,
    bool gptMode) {
  return engineCall<EngineOp::optimal_group_photo_prepare_ai_inpaint_upload>(ogpAiBytes(canvas), left, top, width,
                                                                              height, maxLongSide, gptMode);
}

// gptMode comes before maxLongSide here, while prepareAiInpaintUpload has them the other way
// round. A bool and an integer convert into each other silently, so the order needs care in calls.
QFuture<QByteArray> OptimalGroupPhotoService::prepareAiInpaintReference(const QByteArray& fileBytes, bool gptMode,
                                                                       quint32 maxLongSide) {
  return engineCall<EngineOp::optimal_group_photo_prepare_ai_inpaint_reference>(ogpAiBytes(fileBytes), gptMode,
                                                                                 maxLongSide)
      .then([](const bridge::Bytes& b) { return ogpAiQBytes(b); });
}

// The edited canvas is the direct answer of the call and passes through no shared slot, so no
// queue is needed.
QFuture<QByteArray> OptimalGroupPhotoService::applyPriorAiEditsOnPacked(
    const QByteArray& canvas, const std::vector<bridge::OgpAiInpaintPriorEdit>& edits, quint32 width,
    quint32 height) {
  return engineCall<EngineOp::optimal_group_photo_apply_prior_ai_edits_on_packed>(ogpAiBytes(canvas), edits, width,
                                                                                  height)
      .then([](const bridge::Bytes& b) { return ogpAiQBytes(b); });
}

// The working size is given in whole pixels and the preview size in floating point; the two are
// separate pairs and must not be swapped.
QFuture<bridge::OgpInpaintFusionRoiResult> OptimalGroupPhotoService::prepareInpaintFusionRoi(
    const QString& basePath, const QString& originalPath, quint32 workWidth, quint32 workHeight, double previewWidth,
    double previewHeight, const bridge::OgpRectF& roi, const std::vector<bridge::OgpReplaceOp>& replaceOps,
    const std::vector<bridge::OgpCloneStampStroke>& strokes) {
  return engineCall<EngineOp::optimal_group_photo_prepare_inpaint_fusion_roi>(
      basePath.toStdString(), originalPath.toStdString(), workWidth, workHeight, EngineWireWriter::toF32(previewWidth),
      EngineWireWriter::toF32(previewHeight), roi, replaceOps, strokes);
}

}  // namespace zv

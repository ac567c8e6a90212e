/*
 * Turns each retouch request into an engine call and the engine's bytes and strings into Qt types.
 * Exports, session openings and preview updates first wait for the model pack; thumbnails,
 * releases, dimensions and cache trimming go straight to the engine. Sessions live in the engine
 * under an id the caller chooses, so a session has to be opened before it is updated or saved, and
 * the caller has to release it.
 */
#include "service/portrait_retouch/portrait_retouching_service.h"

#include <string>
#include <utility>
#include <vector>

#include "data/portrait_retouch/pr_adjust_state.h"
#include "data/portrait_retouch/pr_retouch_params.h"
#include "service/model/async_task.h"
#include "service/model/model_init_manager.h"
#include "service/native/engine_call.h"
#include "service/native/image_operations.h"
#include "service/portrait_retouch/pr_preview_support.h"

namespace zv {

namespace {

const QString kRetouchPack = QStringLiteral("portrait_retouch");
constexpr quint32 kPreviewMaxSide = kPrPreviewMaxDimension;
// A seventh of the preview's pixels: its colour stages run in a frame or two.
constexpr quint32 kQuickPreviewMaxSide = kPrQuickPreviewMaxDimension;
constexpr quint32 kThumbnailMaxSide = 300;
// The variant becomes part of the cache file names. readPrDiskCachedPreview looks for "full" and
// "realtime", so another name here would leave the saved previews unfound.
const std::string kThumbnailVariant = "full";
constexpr quint64 kCacheBudgetBytes = 524288000;  // 500 MiB
constexpr quint32 kAdjustStateMaxSide = 2000;
constexpr quint32 kAdjustStateQuality = 90;

PrPreviewBlock toBlock(const std::vector<std::uint8_t>& bytes) {
  return PrPreviewBlock(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

// The manager is borrowed, not owned: it has to outlive the calls made through this service.
PortraitRetouchingService::PortraitRetouchingService(ModelInitManager* models) : models_(models) {}

QFuture<void> PortraitRetouchingService::awaitRetouchPack() {
  // A finished future lets the callers await the pack in the same way with or without a manager.
  if (!models_) return QtFuture::makeReadyFuture();
  return models_->waitPackReady(kRetouchPack);
}

QFuture<RetouchExportWritten> PortraitRetouchingService::retouchPortraitImage(
    const QString& inputPath, const QString& outputPath, const bridge::PortraitRetouchParams& params,
    const RetouchExportOptions& options) {
  // The lambda captures nothing and takes its values as parameters, because a coroutine copies
  // parameters into its frame. Captures would stay in the temporary lambda, which is gone by the
  // time the coroutine resumes, and the caller's references may be gone as well.
  return [](QFuture<void> pack, std::string in, std::string out, bridge::PortraitRetouchParams params,
            RetouchExportOptions o) -> AsyncTask<RetouchExportWritten> {
    // A failed pack load is rethrown here, so the engine is not called and the caller's future
    // carries that failure.
    co_await pack;
    const bridge::RetouchExportResult written = co_await engineCall<EngineOp::retouch_portrait_image>(
        in, out, params, o.cropLeft, o.cropTop, o.cropRight, o.cropBottom, o.cropAngle, o.cropFlipH, o.cropFlipV,
        std::int32_t(o.cropRotation90), std::uint32_t(o.maxDimension), std::uint32_t(o.jpegQuality));
    co_return RetouchExportWritten{QString::fromStdString(written.path), QString::fromStdString(written.memoryNote)};
  }(awaitRetouchPack(), inputPath.toStdString(), outputPath.toStdString(), params, options);
}

QFuture<QString> PortraitRetouchingService::retouchFromAdjustState(const QString& inputPath, const QString& outputPath,
                                                                   const PrAdjustState& state) {
  // Its callers (a pick project's retouch pass) keep only the file.
  RetouchExportOptions options;
  options.cropLeft = state.cropLeft();
  options.cropTop = state.cropTop();
  options.cropRight = state.cropRight();
  options.cropBottom = state.cropBottom();
  options.cropAngle = state.cropAngle();
  options.cropFlipH = state.cropFlipH();
  options.cropFlipV = state.cropFlipV();
  options.cropRotation90 = qint32(state.cropRotation90());
  options.maxDimension = kAdjustStateMaxSide;
  options.jpegQuality = kAdjustStateQuality;
  // Going through the virtual retouchPortraitImage means that an override of it serves this path
  // too. A failed export throws at the inner co_await and reaches the caller.
  return [](QFuture<RetouchExportWritten> done) -> AsyncTask<QString> { co_return (co_await done).path; }(
      retouchPortraitImage(inputPath, outputPath, toEngineRetouchParams(prStateToRetouchParams(state)), options));
}

QFuture<PrPreviewBlock> PortraitRetouchingService::openSession(qint64 sessionId, const QString& imagePath,
                                                               quint32 maxSide, bool ahead) {
  // Shared by the three session openers, which differ only in the size limit and the `ahead` flag.
  // The values are parameters for the same lifetime reason as in retouchPortraitImage.
  return [](QFuture<void> pack, std::string path, qint64 id, quint32 side, bool ahead) -> AsyncTask<PrPreviewBlock> {
    co_await pack;
    // False asks for a session with analysis, so opening fails while the portrait generator or the
    // face detector is not loaded.
    constexpr bool kColourOnly = false;
    const std::vector<std::uint8_t> bytes =
        co_await engineCall<EngineOp::init_preview_session>(path, std::int64_t(id), side, kColourOnly, ahead);
    co_return toBlock(bytes);
  }(awaitRetouchPack(), imagePath.toStdString(), sessionId, maxSide, ahead);
}

QFuture<PrPreviewBlock> PortraitRetouchingService::initPreviewSession(qint64 sessionId, const QString& imagePath) {
  return openSession(sessionId, imagePath, kPreviewMaxSide);
}

// Uses the same size limit as initPreviewSession, so the session can serve the photo once it is
// shown.
QFuture<PrPreviewBlock> PortraitRetouchingService::initPreviewSessionAhead(qint64 sessionId,
                                                                          const QString& imagePath) {
  return openSession(sessionId, imagePath, kPreviewMaxSide, true);
}

// The id is passed on unchanged. PrPreviewProtocol gives the photo's id negated, which lets a
// photo's quick and full sessions be open side by side.
QFuture<PrPreviewBlock> PortraitRetouchingService::initQuickPreviewSession(qint64 sessionId,
                                                                          const QString& imagePath) {
  return openSession(sessionId, imagePath, kQuickPreviewMaxSide);
}

// Needs a session already open under this id; otherwise the future fails with the engine's message
// that the session does not exist.
QFuture<PrPreviewBlock> PortraitRetouchingService::updatePreview(qint64 sessionId,
                                                                 const bridge::PortraitRetouchParams& params) {
  return [](QFuture<void> pack, qint64 id, bridge::PortraitRetouchParams params) -> AsyncTask<PrPreviewBlock> {
    co_await pack;
    const std::vector<std::uint8_t> bytes =
        co_await engineCall<EngineOp::update_preview>(std::int64_t(id), params, false);
    co_return toBlock(bytes);
  }(awaitRetouchPack(), sessionId, params);
}

QFuture<QString> PortraitRetouchingService::savePreviewThumbnail(const QString& outputDir, qint64 sessionId) {
  // The continuation runs only on success; an engine error skips it and stays in the returned
  // future. For session 77 the path ends in 77_thumb_full.jpg, and a 77_preview_full.jpg is
  // written beside it.
  return engineCall<EngineOp::save_preview_thumbnail>(std::int64_t(sessionId), outputDir.toStdString(),
                                                      kThumbnailMaxSide, kThumbnailVariant)
      .then([](const std::string& path) { return QString::fromStdString(path); });
}

// Releasing an id with no open session succeeds, so callers need not track whether an opening got
// through.
QFuture<void> PortraitRetouchingService::releasePreviewSession(qint64 sessionId) {
  return engineCall<EngineOp::release_preview_session>(std::int64_t(sessionId));
}

QFuture<bridge::ImageDimensions> PortraitRetouchingService::getImageDimensions(const QString& path) {
  // The leading :: selects the free function. Without it the name would find this method, which
  // would call itself without end.
  return ::getImageDimensions(path);
}

QFuture<void> PortraitRetouchingService::releaseAllPreviewSessions() {
  return engineCall<EngineOp::release_all_preview_sessions>();
}

QFuture<void> PortraitRetouchingService::cleanupDiskCache(const QString& cacheDir) {
  return engineCall<EngineOp::cleanup_disk_cache>(cacheDir.toStdString(), kCacheBudgetBytes);
}

}  // namespace zv

/*
 * Binds the matting page's table of functions to the real engine, so that the controller calls
 * plain std::function members and need not know the service behind them. The lambdas that need the
 * matting service share one instance through a shared_ptr, which lives as long as any copy of the
 * table does. Calls that take pixels go through a worker thread, while calls that take file paths
 * go straight to the service. The overlay, notice and folder hooks and the database are left unset
 * here for the page to fill.
 */
#include "controller/portrait_matting/pm_detail_services.h"

#include "service/model/native_model_engine.h"
#include "service/native/image_operations.h"
#include "service/native/portrait_matting_service.h"
#include "service/portrait_matting/id_photo_sizes_loader.h"

#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

// The call copies the cut-out's pixels (10 MB for a 2000 x 1333 preview)
// into the engine's argument buffer where it is made; made from a worker,
// that copy and its page faults stay off the interface thread.
template <typename Call>
QFuture<QByteArray> callFromWorker(Call call) {
  // The call itself returns a future, so run() gives a future of a future; unwrap() flattens it,
  // and the result or exception of the inner one reaches the caller.
  return QtConcurrent::run(std::move(call)).unwrap();
}

}  // namespace

PmDetailServices defaultPmDetailServices() {
  // The service keeps its load and warm-up for the process; copies share them.
  auto service = std::make_shared<PortraitMattingService>();
  PmDetailServices s;
  s.checkModels = [service] {
    // Reduces the full check result to the one answer the page needs: whether all models are
    // there.
    return service->checkPortraitMattingModels(NativeModelEngine::instance()).then([](const ModelCheckResult& r) {
      return r.allPresent;
    });
  };
  s.ensureModelLoaded = [service] { return service->ensureModelLoaded(); };
  s.warmupEngine = [service] { return service->warmupEngine(); };
  // Asked of the class and not of an instance, so nothing is captured.
  s.warmedUp = [] { return PortraitMattingService::warmedUp(); };
  s.preview = [service](const QString& path, double edge) { return service->portraitMattingPreview(path, edge); };
  s.composite = [service](const QByteArray& rgba, quint32 w, quint32 h, const MattingBackgroundArgs& background,
                          const MattingSubjectArgs& subject) {
    // Captured by value, because the caller's references may be gone when the worker runs. For the
    // QByteArray this shares the pixels and does not copy them.
    return callFromWorker([service, rgba, w, h, background, subject] {
      return service->portraitMattingCompositePreviewFromRgba(rgba, w, h, background, subject);
    });
  };
  s.exportImage = [service](const QString& input, const QString& output, double edge, const MattingSubjectArgs& subject,
                            const MattingCropArgs& crop, const MattingBackgroundArgs& background) {
    // Only paths and small arguments cross here, no pixel buffer, so no worker is needed to make
    // the call.
    return service->portraitMattingImage(input, output, edge, subject, crop, background);
  };
  s.imageSize = [](const QString& path) {
    // Converts the engine's dimensions to the QSize the controller works with; callers treat a
    // width or height of 0 or less as unreadable.
    return getImageDimensions(path).then([](const ImageDimensions& d) { return QSize(int(d.width), int(d.height)); });
  };
  s.loadSpecs = [] { return loadIdPhotoSpecsConfig(); };
  s.renderTile = [service](const QByteArray& rgba, quint32 w, quint32 h, const MattingSubjectArgs& subject,
                           const MattingCropArgs& crop, const MattingBackgroundArgs& background, quint32 tileW,
                           quint32 tileH) {
    return callFromWorker([service, rgba, w, h, subject, crop, background, tileW, tileH] {
      return service->portraitMattingRenderIdPhotoTileJpegFromRgba(rgba, w, h, subject, crop, background, tileW, tileH);
    });
  };
  s.layoutExport = [service](const QString& input, const QString& output, double edge, const MattingSubjectArgs& subject,
                             const MattingCropArgs& crop, const MattingBackgroundArgs& background,
                             const MattingSheetArgs& sheet) {
    return service->portraitMattingLayoutExport(input, output, edge, subject, crop, background, sheet);
  };
  s.releaseEngine = [service] { return service->releaseEngine(); };
  s.track = [](const QString& event, const TrackOptions& options) {
    TrackingService::instance().track(event, QStringLiteral("portrait_matting"), options);
  };
  return s;
}

}  // namespace zv

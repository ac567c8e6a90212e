#pragma once

// The portrait-retouch feature's only way to the engine: the one-shot retouch
// of a photo into a file, the preview sessions of the editor and the trimming
// of a project's retouch cache. The service holds no state; each method maps
// to one engine operation plus its fixed values, and passes the engine's
// result or error on unchanged. Methods are virtual so tests can pass fakes.

#include <QFuture>
#include <QString>

#include "service/portrait_retouch/retouch_preview_engine.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

class ModelInitManager;
class PrAdjustState;

// The framing and output options of one export, as the sidecar stores them.
struct RetouchExportOptions {
  double cropLeft = 0;
  double cropTop = 0;
  double cropRight = 1;
  double cropBottom = 1;
  double cropAngle = 0;
  bool cropFlipH = false;
  bool cropFlipV = false;
  qint32 cropRotation90 = 0;
  quint32 maxDimension = 0;  // longer side of the output; 0 keeps the photo's
  quint32 jpegQuality = 95;
};

// What one export wrote: the file, and when its memory plan could not keep
// to the budget, the engine's words for what kept it over (empty otherwise).
struct RetouchExportWritten {
  QString path;
  QString memoryNote;
};

class PortraitRetouchingService : public RetouchPreviewEngine {
 public:
  // `models` may be null (tests, tools): then no pack wait happens.
  explicit PortraitRetouchingService(ModelInitManager* models = nullptr);
  ~PortraitRetouchingService() override = default;

  // Retouches `inputPath` with `params` (engine scale: skin whitening already
  // times 0.2) and writes `outputPath`; gives the written path and the
  // engine's memory note.
  virtual QFuture<RetouchExportWritten> retouchPortraitImage(const QString& inputPath, const QString& outputPath,
                                                             const bridge::PortraitRetouchParams& params,
                                                             const RetouchExportOptions& options);
  // The same from a sidecar state: long side 2000, quality 90.
  virtual QFuture<QString> retouchFromAdjustState(const QString& inputPath, const QString& outputPath,
                                                  const PrAdjustState& state);

  QFuture<PrPreviewBlock> initPreviewSession(qint64 sessionId, const QString& imagePath) override;
  QFuture<PrPreviewBlock> initPreviewSessionAhead(qint64 sessionId, const QString& imagePath) override;
  QFuture<PrPreviewBlock> initQuickPreviewSession(qint64 sessionId, const QString& imagePath) override;
  QFuture<PrPreviewBlock> updatePreview(qint64 sessionId, const bridge::PortraitRetouchParams& params) override;
  QFuture<QString> savePreviewThumbnail(const QString& outputDir, qint64 sessionId) override;
  QFuture<void> releasePreviewSession(qint64 sessionId) override;
  QFuture<bridge::ImageDimensions> getImageDimensions(const QString& path) override;

  virtual QFuture<void> releaseAllPreviewSessions();
  // Trims `cacheDir` to 500 MiB, oldest files first.
  virtual QFuture<void> cleanupDiskCache(const QString& cacheDir);

 private:
  QFuture<void> awaitRetouchPack();
  // A session of `maxSide` long side, analysed, after the pack is ready.
  QFuture<PrPreviewBlock> openSession(qint64 sessionId, const QString& imagePath, quint32 maxSide, bool ahead = false);

  ModelInitManager* models_;
};

}  // namespace zv

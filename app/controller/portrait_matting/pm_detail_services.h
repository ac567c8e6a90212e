#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

#include "controller/common/page_notice.h"
#include "controller/common/photo_tool_page_hooks.h"
#include "data/id_photo/id_photo_sizes.h"

#include "service/native/portrait_matting_operations.h"

namespace zv {

class AppDatabase;

using PmNoticeLevel = PageNoticeLevel;
using PmNotice = PageNotice;

// What the matting page's controller is built on: the engine through the
// matting service, and the page's overlay, bars and folder opening. The
// program fills them from the process-wide services; tests pass their own.
struct PmDetailServices : PhotoToolPageHooks {
  AppDatabase* database = nullptr;  // none: the process-wide one

  // Whether every model file is present.
  std::function<QFuture<bool>()> checkModels;
  std::function<QFuture<void>()> ensureModelLoaded;
  std::function<QFuture<void>()> warmupEngine;
  std::function<bool()> warmedUp;
  // PackedRgba of the cut-out at preview size.
  std::function<QFuture<QByteArray>(const QString& path, double edgeAdjust)> preview;
  std::function<QFuture<QByteArray>(const QByteArray& rgba, quint32 width, quint32 height,
                                    const MattingBackgroundArgs& background, const MattingSubjectArgs& subject)>
      composite;
  std::function<QFuture<QString>(const QString& input, const QString& output, double edgeAdjust,
                                 const MattingSubjectArgs& subject, const MattingCropArgs& crop,
                                 const MattingBackgroundArgs& background)>
      exportImage;
  std::function<QFuture<QSize>(const QString& path)> imageSize;
  // The ID-photo sizes; none when the backend offers none.
  std::function<QFuture<std::optional<IdPhotoSpecsConfig>>()> loadSpecs;
  // JPEG bytes of one tile from an already matted preview.
  std::function<QFuture<QByteArray>(const QByteArray& rgba, quint32 width, quint32 height,
                                    const MattingSubjectArgs& subject, const MattingCropArgs& crop,
                                    const MattingBackgroundArgs& background, quint32 tileWidth, quint32 tileHeight)>
      renderTile;
  // One printed sheet of a photo, written by the engine.
  std::function<QFuture<QString>(const QString& input, const QString& output, double edgeAdjust,
                                 const MattingSubjectArgs& subject, const MattingCropArgs& crop,
                                 const MattingBackgroundArgs& background, const MattingSheetArgs& sheet)>
      layoutExport;
  std::function<QFuture<QString>()> releaseEngine;
};

// The engine side over the process-wide matting service, engine client and
// usage tracking; the page adds its own bars and overlay.
PmDetailServices defaultPmDetailServices();

}  // namespace zv

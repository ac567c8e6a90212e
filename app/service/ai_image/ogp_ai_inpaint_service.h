// One AI region edit ("AI 重绘") of a group photo: the engine prepares the
// upload around the selection, a provider sends it to the configured image
// service, and the returned image comes back with the geometry to paste it.
// Also replays earlier edits onto a canvas and converts crop contexts
// between spaces. Holds no state of its own beyond its collaborators.
#pragma once

#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "service/ai_image/ai_image_api_settings.h"
#include "service/ai_image/ai_inpaint_crop_context.h"
#include "service/ai_image/ai_inpaint_preferences.h"
#include "service/ai_image/providers/ai_image_provider.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "zorvik/bridge/records.hpp"

namespace zv {

class OptimalGroupPhotoService;

// What the engine prepared: the context in the pixels of
// `sourcePackedRgba`, which extends the input canvas by the pads on the
// left and top.
struct AiInpaintUploadPrep {
  int canvasPadX = 0;
  int canvasPadY = 0;
  AiInpaintCropContext ctx;
  QByteArray maskPng;
  QByteArray patchJpeg;
  QByteArray sourcePackedRgba;
};

struct AiInpaintRunResult {
  int apiOutputWidth = 0;  // 0 when the returned image's size is unreadable
  int apiOutputHeight = 0;
  int canvasPadX = 0;
  int canvasPadY = 0;
  AiInpaintCropContext ctx;  // aligned to the returned image
  QByteArray patchJpeg;      // the service's bytes unchanged (JPEG, PNG or WebP)
  QByteArray sourcePackedRgba;
};

class OgpAiInpaintService {
 public:
  using ProviderFactory = std::function<std::unique_ptr<AiImageProvider>(AiImageModelPreset)>;

  // The engine's group-photo service (the real one when none is given) and
  // the maker of providers.
  explicit OgpAiInpaintService(std::shared_ptr<OptimalGroupPhotoService> engine = nullptr,
                               ProviderFactory providers = createAiImageProvider);

  // One edit of `selection` (canvas pixels) on the packed RGBA `canvas`.
  // Fails with the engine's text (size codes included), a reference
  // message, or a provider's user message.
  QFuture<AiInpaintRunResult> runInpaintPatchOnPacked(const AiImageApiConfig& config, AiInpaintGptQuality quality,
                                                      AiInpaintOutputTier tier, const QByteArray& canvas,
                                                      const QStringList& referencePaths, const RectD& selection,
                                                      const QString& instruction) const;

  QFuture<AiInpaintUploadPrep> prepareUploadFromPacked(bool gptMode, int maxLongSide, const QByteArray& canvas,
                                                       const RectD& uploadRect) const;
  QFuture<QByteArray> callApi(const AiImageApiConfig& config, std::optional<QString> aspectRatio,
                              std::optional<QString> imageSize, const QByteArray& mask, std::optional<QString> quality,
                              std::optional<QString> size, const QByteArray& patch, int maxLongSide,
                              const QStringList& referencePaths, const QString& instruction) const;
  // Each reference read (off the event loop), checked and prepared by the engine.
  QFuture<QList<AiInpaintReferenceInput>> referencesFromPaths(const QStringList& paths, int maxLongSide,
                                                              AiImageModelPreset preset) const;
  // `canvas` with the prior edits whose patch files exist pasted on, at
  // width × height; unchanged (no engine call) when none applies and it
  // already has that size.
  QFuture<QByteArray> applyPriorEditsOnPacked(const QList<ogp::OgpAiInpaintEdit>& edits, const QByteArray& canvas,
                                              const QString& projectDir, int height, int width, double originX,
                                              double originY) const;

  static AiInpaintCropContext cropContextFromEdit(const ogp::OgpAiInpaintEdit& edit);
  static AiInpaintCropContext cropContextFromEditOnSubcanvas(const ogp::OgpAiInpaintEdit& edit, double originX,
                                                             double originY);
  static AiInpaintCropContext cropContextToFullResSpace(const AiInpaintCropContext& ctx, double dx, double dy);
  static AiInpaintCropContext cropContextToPreviewSpace(const AiInpaintCropContext& ctx, double scaleX, double scaleY);
  static AiInpaintCropContext ctxAlignApiOutput(const AiInpaintCropContext& ctx, int height, int width);
  static bridge::OgpAiInpaintCropContext bridgeCtxFromApp(const AiInpaintCropContext& ctx, quint32 apiOutputWidth = 0,
                                                          quint32 apiOutputHeight = 0);
  static AiInpaintCropContext appCtxFromBridge(const bridge::OgpAiInpaintCropContext& record);

  // Width and height of a packed canvas (0 read as 1; 1 × 1 when shorter than 8 bytes).
  static QSize packedSize(const QByteArray& canvas);
  static RectD snapRectInBounds(const RectD& rect, double width, double height);
  // `rect` grown to `ratio` (≤ 0 counts as 1), centred, kept inside width × height.
  static RectD expandToAspect(const RectD& rect, double ratio, double width, double height);

 private:
  std::shared_ptr<OptimalGroupPhotoService> engine_;
  ProviderFactory providers_;
};

}  // namespace zv

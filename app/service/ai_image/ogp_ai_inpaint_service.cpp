/*
 * Runs an AI region edit as a chain of coroutines. The selection is snapped, widened to an aspect
 * ratio unless the preset is image2, and cut out by the engine; the references are then prepared,
 * the provider is called, and the image comes back with the geometry for pasting it. A second path
 * replays stored edits by resolving their patch files, shifting their contexts onto the canvas and
 * letting the engine paste them. The public methods copy their arguments into structs that the
 * coroutines own, so callers needn't keep them alive. Static helpers convert crop contexts between
 * stored, app and engine forms.
 */
#include "service/ai_image/ogp_ai_inpaint_service.h"

#include "service/ai_image/ai_image_error_text.h"
#include "service/ai_image/ai_inpaint_log.h"
#include "service/ai_image/ai_inpaint_reference_checks.h"
#include "service/ai_image/providers/ai_image_bytes.h"
#include "service/ai_image/providers/ai_image_prompts.h"
#include "service/model/async_task.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_ai_inpaint_defaults.h"

#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr double kAiMaxSide = 1048576;
// 40 * 1024 * 1024 bytes, the same limit that the error text in prepareReferences gives as 40MB;
// change both together.
constexpr qint64 kAiPreparedReferenceTotalMax = 41943040;

// Rounds before clamping, so 0.4 becomes 0 and then 1. The upper bound also keeps the result small
// enough for the int casts in cropContextFromEdit.
double clampSide(double v) { return std::clamp(std::round(v), 1.0, kAiMaxSide); }

// Outcome of one file read. A missing file has exists false, and a failed open has exists true
// with readError set. An empty file shows neither error, so it is left to the byte validation.
struct ReferenceFile {
  bool exists = false;
  QByteArray bytes;
  QString readError;
};

// Runs on a pool thread and reports a missing file or failed open through the struct;
// prepareReferences turns these into user messages.
ReferenceFile readReferenceFile(const QString& path) {
  ReferenceFile out;
  QFile file(path);
  // A directory fails isFile too, so it is reported as missing.
  if (!QFileInfo(path).isFile()) return out;
  out.exists = true;
  if (!file.open(QIODevice::ReadOnly)) {
    out.readError = file.errorString();
    return out;
  }
  out.bytes = file.readAll();
  return out;
}

// Handles the paths one after another, so the result keeps their order and the first failure ends
// the whole task. The parameters are taken by value because the coroutine can outlive the caller's
// variables; the shared pointer keeps the engine alive across the awaits.
AsyncTask<QList<AiInpaintReferenceInput>> prepareReferences(std::shared_ptr<OptimalGroupPhotoService> engine,
                                                            QStringList paths, int maxLongSide,
                                                            AiImageModelPreset preset) {
  const bool gptMode = preset == AiImageModelPreset::image2;
  QList<AiInpaintReferenceInput> out;
  qint64 total = 0;
  for (const QString& path : paths) {
    // A path ending in a slash has an empty file name, so the whole path is shown in messages
    // instead.
    const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    QFuture<ReferenceFile> reading = QtConcurrent::run(readReferenceFile, path);
    const ReferenceFile file = co_await reading;
    // Existence is tested first because a missing file leaves readError empty and would otherwise
    // go on as an empty file.
    if (!file.exists) throw AiImageError(QStringLiteral("参考图不存在：") + name);
    if (!file.readError.isEmpty()) throw AiImageError(QStringLiteral("参考图读取失败：") + name);
    // The raw bytes are checked before the engine sees them, and the validator's message reaches
    // the user unchanged.
    if (std::optional<QString> message = validateAiInpaintReferenceBytes(file.bytes, path, preset)) {
      throw AiImageError(*message);
    }
    QByteArray prepared;
    try {
      QFuture<QByteArray> preparing = engine->prepareAiInpaintReference(file.bytes, gptMode, quint32(maxLongSide));
      prepared = co_await preparing;
    } catch (...) {
      // The text has to be taken inside the handler, where std::current_exception still refers to
      // the engine's failure. A size code found in it is passed on alone, so callers can still
      // recognise it; other failures become a message naming the file.
      const QString text = aiImageErrorText(std::current_exception());
      if (std::optional<QString> code = extractOgpAiSizeErrorCode(text)) throw AiImageError(*code);
      throw AiImageError(QStringLiteral("参考图处理失败：") + name);
    }
    if (!gptMode) {
      // Counts the prepared bytes, not the file sizes, and applies to presets other than image2.
      // Two prepared images of 25 MB each pass at 25 and fail at 50, before a third is read. A
      // total of exactly the limit is accepted.
      total += prepared.size();
      if (total > kAiPreparedReferenceTotalMax) {
        throw AiImageError(QStringLiteral("参考图总体积超过 40MB，请减少张数或压缩图片"));
      }
    }
    // The type describes the engine's prepared bytes, whatever format the file on disk had.
    out << AiInpaintReferenceInput{prepared, QStringLiteral("image/jpeg")};
  }
  co_return out;
}

// Owned copy of the arguments of callApi, filled by position. Neighbouring fields share a type,
// such as aspectRatio and imageSize or quality and size, so a changed order would still compile
// while swapping values. runInpaintTask sets size and quality for image2, and aspectRatio and
// imageSize for the other presets.
struct CallApiArgs {
  AiImageApiConfig config;
  std::optional<QString> aspectRatio;
  std::optional<QString> imageSize;
  QByteArray mask;
  std::optional<QString> quality;
  std::optional<QString> size;
  QByteArray patch;
  int maxLongSide = 0;
  QStringList referencePaths;
  QString instruction;
};

// Prepares the references, builds the request and awaits the provider. A bad reference throws at
// the first await, so nothing is sent to the image service in that case.
AsyncTask<QByteArray> callApiTask(std::shared_ptr<OptimalGroupPhotoService> engine,
                                  OgpAiInpaintService::ProviderFactory factory, CallApiArgs a) {
  const AiImageModelPreset preset = a.config.preset;
  // Kept in the coroutine's frame so that the provider lives until its editRegion future has
  // finished.
  std::shared_ptr<AiImageProvider> provider(factory(preset).release());
  QFuture<QList<AiInpaintReferenceInput>> preparing = prepareReferences(engine, a.referencePaths, a.maxLongSide, preset);
  const QList<AiInpaintReferenceInput> references = co_await preparing;
  AiInpaintRequest request;
  request.config = a.config;
  request.patch = a.patch;
  request.patchMimeType = QStringLiteral("image/jpeg");
  request.mask = a.mask;
  // The prompt depends on the number of references, which is why they are prepared first. The
  // preset picks the prompt builder.
  request.prompt = preset == AiImageModelPreset::image2 ? buildGptImageEditsPrompt(a.instruction, int(references.size()))
                                                        : buildAiInpaintPrompt(a.instruction, int(references.size()));
  // The mask bytes are in the request for every preset; this flag tells the provider whether to
  // use them.
  request.useMask = preset != AiImageModelPreset::image2;
  request.references = references;
  request.size = a.size;
  request.quality = a.quality;
  request.imageSize = a.imageSize;
  request.aspectRatio = a.aspectRatio;
  QFuture<QByteArray> editing = provider->editRegion(std::move(request));
  const QByteArray image = co_await editing;
  co_return image;
}

// Owned copy of one run's input. The selection is in canvas pixels and hasn't been snapped yet.
struct RunArgs {
  AiImageApiConfig config;
  AiInpaintGptQuality quality;
  AiInpaintOutputTier tier;
  QByteArray canvas;
  QStringList referencePaths;
  RectD selection;
  QString instruction;
};

// Takes the service by value, so the copy keeps the engine and the provider factory alive even if
// the caller's object is destroyed during the run. The geometry is fixed before the upload and
// adjusted to the returned image at the end.
AsyncTask<AiInpaintRunResult> runInpaintTask(OgpAiInpaintService service, RunArgs a) {
  const bool gptMode = a.config.preset == AiImageModelPreset::image2;
  const QSize canvasSize = OgpAiInpaintService::packedSize(a.canvas);
  const double w = canvasSize.width();
  const double h = canvasSize.height();
  // Snapped before anything is derived from it, so that the aspect choice, the upload area and the
  // paste area all start from the same rectangle.
  const RectD sel = OgpAiInpaintService::snapRectInBounds(a.selection, w, h);
  RectD uploadRect = sel;
  std::optional<QString> aspectLabel;
  std::optional<QString> imageSize;
  int longSide = 0;
  const QString tierLabel = outputTierLabel(a.tier);
  // For image2 the selection itself is uploaded, the long side stays 0 and no aspect or tier is
  // requested. Other presets get a surrounding area in the chosen ratio, and the tier sets both
  // the requested image size and the long side.
  if (!gptMode) {
    const OgpGeminiAspect aspect = ogpGeminiAspectForPatch(sel.width, sel.height);
    aspectLabel = aspect.label;
    uploadRect = OgpAiInpaintService::expandToAspect(sel, aspect.ratio, w, h);
    imageSize = tierLabel;
    longSide = outputTierLongSide(a.tier);
  }
  QFuture<AiInpaintUploadPrep> preparing = service.prepareUploadFromPacked(gptMode, longSide, a.canvas, uploadRect);
  const AiInpaintUploadPrep prep = co_await preparing;
  AiInpaintCropContext ctx = prep.ctx;
  // The engine was given just the widened rectangle, so the selection is put back as the paste
  // area. Without this the added margin could be overwritten as well.
  if (!gptMode) ctx.pasteRect = sel;
  std::optional<QString> size;
  std::optional<QString> quality;
  if (gptMode) {
    // Uses the patch size the engine settled on, so it can't be set before preparation has
    // finished. A patch of 1024 by 768 gives "1024x768".
    size = QStringLiteral("%1x%2").arg(ctx.uploadPatchWidth).arg(ctx.uploadPatchHeight);
    quality = gptQualityRequestValue(a.quality);
  }
  std::optional<QString> qualityLog;
  if (gptMode) qualityLog = gptQualityLogLabel(a.quality);
  // Logged before the request, so the plan is on record even when the call fails.
  AiInpaintLog::step(QStringLiteral("上传计划"),
                     aiInpaintUploadPlanLog(ctx, prep.patchJpeg.size(), prep.maskPng.size(), qualityLog, tierLabel));
  QFuture<QByteArray> calling = service.callApi(a.config, aspectLabel, imageSize, prep.maskPng, quality, size,
                                                prep.patchJpeg, longSide, a.referencePaths, a.instruction);
  const QByteArray image = co_await calling;
  // An unreadable image gives 0 by 0, which ctxAlignApiOutput treats as no change. The run still
  // succeeds, with 0 reported as the output size. Note that the next call takes height before
  // width.
  const QSize dim = aiImageDimensionsFromBytes(image).value_or(QSize(0, 0));
  const AiInpaintCropContext aligned = OgpAiInpaintService::ctxAlignApiOutput(ctx, dim.height(), dim.width());
  AiInpaintLog::step(QStringLiteral("API 输出"),
                     QStringLiteral("crop=%1×%2 upload=%3×%4 api=%5×%6 tier=")
                             .arg(std::round(ctx.cropRect.width))
                             .arg(std::round(ctx.cropRect.height))
                             .arg(ctx.uploadPatchWidth)
                             .arg(ctx.uploadPatchHeight)
                             .arg(dim.width())
                             .arg(dim.height()) +
                         tierLabel);
  // Filled by position, with four ints in a row: output width and height, then the two pads. The
  // packed source goes along because the context's coordinates belong to it.
  co_return AiInpaintRunResult{dim.width(), dim.height(), prep.canvasPadX, prep.canvasPadY, aligned, image,
                               prep.sourcePackedRgba};
}

// Owned copy for the replay, also handed to a pool thread. Height stands before width, as in
// applyPriorEditsOnPacked. The origin is where the canvas lies within the space the edits were
// stored in.
struct PriorEditsArgs {
  QList<ogp::OgpAiInpaintEdit> edits;
  QByteArray canvas;
  QString projectDir;
  int height = 0;
  int width = 0;
  double originX = 0;
  double originY = 0;
};

// Turns stored edits into engine records, keeping their order. Edits without a patch path or whose
// path doesn't resolve are left out silently, so one lost file doesn't stop the others from being
// replayed.
std::vector<bridge::OgpAiInpaintPriorEdit> collectPriorEdits(const PriorEditsArgs& a) {
  std::vector<bridge::OgpAiInpaintPriorEdit> out;
  for (const ogp::OgpAiInpaintEdit& edit : a.edits) {
    if (edit.patchRelpath.isEmpty()) continue;
    // Only files inside the project's preview folder; a stored path cannot point elsewhere.
    const std::optional<QString> file = ogp::ogpResolvePatchFile(a.projectDir, edit.patchRelpath);
    if (!file) continue;
    out.push_back({file->toStdString(),
                   OgpAiInpaintService::bridgeCtxFromApp(
                       OgpAiInpaintService::cropContextFromEditOnSubcanvas(edit, a.originX, a.originY))});
  }
  return out;
}

// True when there is nothing to paste and nothing to resize. The length check matters because
// packedSize reports 1 by 1 for a buffer that is too short, so an empty canvas would otherwise
// pass as a valid one of that size.
bool priorEditsKeepCanvas(const std::vector<bridge::OgpAiInpaintPriorEdit>& prior, const PriorEditsArgs& a) {
  return prior.empty() && a.width > 0 && a.height > 0 && a.canvas.size() >= 8 &&
         OgpAiInpaintService::packedSize(a.canvas) == QSize(a.width, a.height);
}

// Resolves the edits, then returns the canvas untouched or asks the engine to paste. With no
// usable edit but a different target size the engine is still called, to produce the canvas at
// that size.
AsyncTask<QByteArray> applyPriorEditsTask(std::shared_ptr<OptimalGroupPhotoService> engine, PriorEditsArgs a) {
  // A photo's first edit has no patch files to look for.
  std::vector<bridge::OgpAiInpaintPriorEdit> prior;
  if (!a.edits.isEmpty()) {
    // File lookups run on the pool; the task gets its own copy of the arguments.
    QFuture<std::vector<bridge::OgpAiInpaintPriorEdit>> collecting = QtConcurrent::run(collectPriorEdits, a);
    prior = co_await collecting;
  }
  if (priorEditsKeepCanvas(prior, a)) co_return a.canvas;
  // Sizes are raised to at least 1 before the cast, since -1 would turn into 4294967295 as a
  // quint32.
  QFuture<QByteArray> applying = engine->applyPriorAiEditsOnPacked(a.canvas, prior, quint32(std::max(1, a.width)),
                                                                   quint32(std::max(1, a.height)));
  const QByteArray out = co_await applying;
  co_return out;
}

}  // namespace

// A null engine is replaced here, so the other methods can use engine_ without checking it. The
// condition is evaluated before the move, so the pointer is still intact when tested.
OgpAiInpaintService::OgpAiInpaintService(std::shared_ptr<OptimalGroupPhotoService> engine, ProviderFactory providers)
    : engine_(engine ? std::move(engine) : std::make_shared<OptimalGroupPhotoService>()),
      providers_(std::move(providers)) {}

QFuture<AiInpaintRunResult> OgpAiInpaintService::runInpaintPatchOnPacked(
    const AiImageApiConfig& config, AiInpaintGptQuality quality, AiInpaintOutputTier tier, const QByteArray& canvas,
    const QStringList& referencePaths, const RectD& selection, const QString& instruction) const {
  return runInpaintTask(*this, RunArgs{config, quality, tier, canvas, referencePaths, selection, instruction});
}

// The continuation runs when the engine call succeeds; a failure skips it and reaches the caller's
// future with the engine's error. A negative long side is sent as 0, because the cast would
// otherwise wrap it to a huge value.
QFuture<AiInpaintUploadPrep> OgpAiInpaintService::prepareUploadFromPacked(bool gptMode, int maxLongSide,
                                                                          const QByteArray& canvas,
                                                                          const RectD& r) const {
  return engine_
      ->prepareAiInpaintUpload(canvas, r.left, r.top, r.width, r.height, quint32(std::max(0, maxLongSide)), gptMode)
      .then([](const bridge::OgpAiInpaintUploadResult& res) {
        // This QByteArray constructor makes a deep copy, so the result doesn't depend on the
        // engine's record after the continuation returns.
        auto bytes = [](const bridge::Bytes& b) {
          return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
        };
        return AiInpaintUploadPrep{int(res.canvasPadX), int(res.canvasPadY), appCtxFromBridge(res.cropContext),
                                   bytes(res.maskPng), bytes(res.patchJpeg), bytes(res.sourcePackedRgba)};
      });
}

QFuture<QByteArray> OgpAiInpaintService::callApi(const AiImageApiConfig& config, std::optional<QString> aspectRatio,
                                                 std::optional<QString> imageSize, const QByteArray& mask,
                                                 std::optional<QString> quality, std::optional<QString> size,
                                                 const QByteArray& patch, int maxLongSide,
                                                 const QStringList& referencePaths, const QString& instruction) const {
  return callApiTask(engine_, providers_,
                     CallApiArgs{config, aspectRatio, imageSize, mask, quality, size, patch, maxLongSide,
                                 referencePaths, instruction});
}

// The same preparation that callApi goes through, so a caller meets the same checks, size limit
// and messages.
QFuture<QList<AiInpaintReferenceInput>> OgpAiInpaintService::referencesFromPaths(const QStringList& paths,
                                                                                 int maxLongSide,
                                                                                 AiImageModelPreset preset) const {
  return prepareReferences(engine_, paths, maxLongSide, preset);
}

QFuture<QByteArray> OgpAiInpaintService::applyPriorEditsOnPacked(const QList<ogp::OgpAiInpaintEdit>& edits,
                                                                 const QByteArray& canvas, const QString& projectDir,
                                                                 int height, int width, double originX,
                                                                 double originY) const {
  return applyPriorEditsTask(engine_, PriorEditsArgs{edits, canvas, projectDir, height, width, originX, originY});
}

// Rebuilds a whole-pixel context from a stored edit. The selection's offset from the crop is
// rounded, not its absolute position: crop left 10.4 and selection left 20.6 give 10 + round(10.2)
// = 20, whereas rounding 20.6 alone would give 21.
AiInpaintCropContext OgpAiInpaintService::cropContextFromEdit(const ogp::OgpAiInpaintEdit& e) {
  const double cropLeft = std::round(e.cropLeft);
  const double cropTop = std::round(e.cropTop);
  const double cropW = clampSide(e.cropWidth);
  const double cropH = clampSide(e.cropHeight);
  AiInpaintCropContext ctx;
  ctx.cropRect = {cropLeft, cropTop, cropW, cropH};
  ctx.pasteRect = {cropLeft + std::round(e.selectionLeft - e.cropLeft), cropTop + std::round(e.selectionTop - e.cropTop),
                   clampSide(e.selectionWidth), clampSide(e.selectionHeight)};
  ctx.uploadScale = e.uploadScale;
  // The stored patch size is used if both sides are at least 1. Otherwise both are derived from
  // the crop: 300 by 129 at scale 2 gives 600 by 258. Mixing one stored and one derived side could
  // distort the ratio.
  if (e.uploadPatchWidth >= 1 && e.uploadPatchHeight >= 1) {
    ctx.uploadPatchWidth = int(e.uploadPatchWidth);
    ctx.uploadPatchHeight = int(e.uploadPatchHeight);
  } else {
    ctx.uploadPatchWidth = int(clampSide(cropW * e.uploadScale));
    ctx.uploadPatchHeight = int(clampSide(cropH * e.uploadScale));
  }
  return ctx;
}

// Moves a stored edit into the coordinates of a canvas whose corner lies at (ox, oy). Nothing is
// rounded or clipped, so an edit starting left of that canvas gets a negative position: 50 with an
// origin of 80 becomes -30.
AiInpaintCropContext OgpAiInpaintService::cropContextFromEditOnSubcanvas(const ogp::OgpAiInpaintEdit& e, double ox,
                                                                         double oy) {
  AiInpaintCropContext ctx;
  ctx.cropRect = {e.cropLeft - ox, e.cropTop - oy, e.cropWidth, e.cropHeight};
  ctx.pasteRect = {e.selectionLeft - ox, e.selectionTop - oy, e.selectionWidth, e.selectionHeight};
  ctx.uploadScale = e.uploadScale;
  ctx.uploadPatchWidth = int(e.uploadPatchWidth);
  ctx.uploadPatchHeight = int(e.uploadPatchHeight);
  return ctx;
}

// The opposite shift: -30 moved by 80 is 50 again. Both rectangles must move together to keep the
// selection in place within the crop; the patch size counts image pixels and doesn't move.
AiInpaintCropContext OgpAiInpaintService::cropContextToFullResSpace(const AiInpaintCropContext& ctx, double dx,
                                                                    double dy) {
  AiInpaintCropContext out = ctx;
  out.cropRect.left += dx;
  out.cropRect.top += dy;
  out.pasteRect.left += dx;
  out.pasteRect.top += dy;
  return out;
}

// Scales both rectangles and snaps each to whole pixels. A factor of 0 or less counts as 1, so a
// missing scale can't collapse them. The upload scale and patch size are carried over as they
// were.
AiInpaintCropContext OgpAiInpaintService::cropContextToPreviewSpace(const AiInpaintCropContext& ctx, double sx,
                                                                    double sy) {
  const double x = sx > 0 ? sx : 1.0;
  const double y = sy > 0 ? sy : 1.0;
  auto scaled = [x, y](const RectD& r) {
    return ogpSnapRectToPixels(RectD{r.left * x, r.top * y, r.width * x, r.height * y});
  };
  AiInpaintCropContext out = ctx;
  out.cropRect = scaled(ctx.cropRect);
  out.pasteRect = scaled(ctx.pasteRect);
  return out;
}

// Records the size the service really returned, which may differ from the one uploaded. A patch
// sent as 512 by 220 and returned as 600 by 258 is noted as the latter, while the crop and paste
// areas stay, as they describe the canvas. Sizes below 1 leave the context alone.
AiInpaintCropContext OgpAiInpaintService::ctxAlignApiOutput(const AiInpaintCropContext& ctx, int height, int width) {
  if (width < 1 || height < 1 || (width == ctx.uploadPatchWidth && height == ctx.uploadPatchHeight)) return ctx;
  AiInpaintCropContext out = ctx;
  out.uploadPatchWidth = width;
  out.uploadPatchHeight = height;
  return out;
}

// Filled by position, so the order must follow the engine record. Negative patch sizes become 0
// instead of wrapping to huge unsigned values.
bridge::OgpAiInpaintCropContext OgpAiInpaintService::bridgeCtxFromApp(const AiInpaintCropContext& c,
                                                                      quint32 apiOutputWidth,
                                                                      quint32 apiOutputHeight) {
  return {c.cropRect.left,
          c.cropRect.top,
          c.cropRect.width,
          c.cropRect.height,
          c.pasteRect.left,
          c.pasteRect.top,
          c.pasteRect.width,
          c.pasteRect.height,
          c.uploadScale,
          quint32(std::max(0, c.uploadPatchWidth)),
          quint32(std::max(0, c.uploadPatchHeight)),
          apiOutputWidth,
          apiOutputHeight};
}

// Reverse of bridgeCtxFromApp, except that the record's API output size has no place in the app
// context and is dropped.
AiInpaintCropContext OgpAiInpaintService::appCtxFromBridge(const bridge::OgpAiInpaintCropContext& r) {
  return {{r.cropLeft, r.cropTop, r.cropWidth, r.cropHeight},
          {r.selectionLeft, r.selectionTop, r.selectionWidth, r.selectionHeight},
          r.uploadScale,
          int(r.uploadPatchWidth),
          int(r.uploadPatchHeight)};
}

// Reads two little-endian 32-bit numbers, width first. The uchar casts stop bytes above 127 from
// being sign-extended: 0x90 0x01 0x00 0x00 gives 144 + 256 = 400.
QSize OgpAiInpaintService::packedSize(const QByteArray& canvas) {
  if (canvas.size() < 8) return {1, 1};
  auto le32 = [&canvas](int at) {
    return quint32(uchar(canvas[at])) | (quint32(uchar(canvas[at + 1])) << 8) | (quint32(uchar(canvas[at + 2])) << 16) |
           (quint32(uchar(canvas[at + 3])) << 24);
  };
  const quint32 w = le32(0);
  const quint32 h = le32(4);
  // The upper bound keeps a damaged header within int: 0xFFFFFFFF becomes 1073741824 instead of
  // -1.
  return {int(std::clamp<quint32>(w, 1, 1u << 30)), int(std::clamp<quint32>(h, 1, 1u << 30))};
}

RectD OgpAiInpaintService::snapRectInBounds(const RectD& rect, double width, double height) {
  return ogpSnapRectToPixels(rect, width, height);
}

// Grows one side and leaves the other. At ratio 7/3 on a 400 by 300 canvas, 300 by 100 is already
// wider than asked, so the height becomes 300 / 2.333 = 128.6, rounded to 129. If the canvas is
// too small for that, the side stops at its edge and the ratio isn't reached.
RectD OgpAiInpaintService::expandToAspect(const RectD& rect, double ratio, double w, double h) {
  const double r = ratio > 0 ? ratio : 1.0;
  double nw = rect.width;
  double nh = rect.height;
  // The height test prevents a division by zero. A rectangle of height 0 takes the other branch,
  // gets width 0 there and is brought back to its own width by the clamp.
  if (rect.height > 0 && rect.width / rect.height >= r) {
    nh = rect.width / r;
  } else {
    nw = r * rect.height;
  }
  // The lower bound means the selection is never shrunk. The inner max keeps the bounds in order
  // when the rectangle is larger than the canvas, since std::clamp is undefined if the low bound
  // exceeds the high one.
  nw = std::clamp(std::round(nw), rect.width, std::max(rect.width, w));
  nh = std::clamp(std::round(nh), rect.height, std::max(rect.height, h));
  // Whole-pixel corners: a centred half pixel would otherwise be snapped
  // outward into one more row or column than the ratio asked for.
  const double left = std::round(std::clamp(rect.left + rect.width / 2 - nw / 2, 0.0, std::max(0.0, w - nw)));
  // Near an edge the grown area slides inward instead of staying centred: top 10, height 100 and
  // new height 129 give 60 - 64.5 = -4.5, clamped to 0.
  const double top = std::round(std::clamp(rect.top + rect.height / 2 - nh / 2, 0.0, std::max(0.0, h - nh)));
  return snapRectInBounds(RectD{left, top, nw, nh}, w, h);
}

}  // namespace zv

// The detail controller's AI region edit: the form, its setters and the run
// that fuses the region, sends it out, checks and stores the answer as an
// undoable edit and recomposes the photo.
#include "controller/optimal_group_photo/ogp_ai_inpaint_run.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/ai_image/ai_image_api_provider.h"
#include "service/ai_image/ai_image_error_text.h"
#include "service/ai_image/ai_inpaint_log.h"
#include "service/ai_image/ai_inpaint_patch_check.h"
#include "service/ai_image/ai_inpaint_reference_checks.h"
#include "service/ai_image/ogp_ai_inpaint_service.h"
#include "service/errors/error_format.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_ai_inpaint_defaults.h"
#include "service/optimal_group_photo/ogp_ai_inpaint_working_rect.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/data_errors.h"
#include "utils/worker_result_context.h"

namespace zv::ogp {

namespace {

constexpr const char* kAiInpaintPixelDataMessage =
    "图片处理失败：底图像素数据异常，请重新导入或先执行人脸融合后再试";

RectD aiRunRectFromQt(const QRectF& r) { return {r.left(), r.top(), r.width(), r.height()}; }
QRectF aiRunRectToQt(const RectD& r) { return QRectF(r.left, r.top, r.width, r.height); }

// The preview size of a W × H working base and its scales, sizes that are
// not positive counting as 1.
struct AiRunScales {
  double previewW = 1;
  double previewH = 1;
  // Preview pixels per working base pixel: a 4000 wide base with a 1000 wide preview gives 0.25.
  double sx = 1;
  double sy = 1;
};

AiRunScales aiRunScalesFor(const OgpLogicalSize& size) {
  const QSizeF preview = ogpPreviewContentSize(size.width, size.height);
  AiRunScales s;
  // A side of zero or less becomes 1, so each scale is a positive finite number and can be divided
  // by.
  s.previewW = preview.width() > 0 ? preview.width() : 1.0;
  s.previewH = preview.height() > 0 ? preview.height() : 1.0;
  s.sx = s.previewW / double(size.width > 0 ? size.width : 1);
  s.sy = s.previewH / double(size.height > 0 ? size.height : 1);
  return s;
}

// Malformed pixel data of the base surfaces as a range or index error.
bool aiRunIsPixelDataError(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the type behind an exception_ptr is found out. The pointer must not be
    // null; the caller asks only after a failure was caught.
    std::rethrow_exception(error);
  } catch (const std::out_of_range&) {
    return true;
  } catch (const std::range_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// A single rejection is shown alone without a heading. Five give a heading with the number 5, the
// first three texts and an ellipsis line; three give the heading and all three texts.
QString ogpAiInpaintReferenceRejectionText(const QStringList& rejections) {
  if (rejections.isEmpty()) return {};
  if (rejections.size() == 1) return rejections.first();
  QString text = QString::number(rejections.size()) + QStringLiteral(" 张参考图未添加：\n") +
                 rejections.mid(0, 3).join(QLatin1Char('\n'));
  if (rejections.size() > 3) text += QStringLiteral("\n…");
  return text;
}

void OgpProjectDetailController::initAiInpaintState() {
  // A service set beforehand is kept; otherwise one is built on the group photo service.
  if (!services_.aiInpaint) services_.aiInpaint = std::make_shared<OgpAiInpaintService>(services_.groupPhoto);
  // Without the storage (tests of other parts) the defaults stay.
  try {
    // One try covers the three loads in order: if the second throws, the tier just loaded stays
    // while quality and prompt history keep their defaults.
    ai_inpaint_.outputTier = loadAiInpaintOutputTier();
    ai_inpaint_.gptQuality = loadAiInpaintGptQuality();
    ai_inpaint_.promptHistory = AiInpaintPromptHistory::load();
  } catch (const std::exception& e) {
    AiInpaintLog::info(QStringLiteral("读取 AI 重绘设置失败: ") + errorText(e));
  }
  // The returned future is dropped, so the API settings arrive later and show up through
  // changed().
  reloadAiImageApiSettings();
}

QFuture<void> OgpProjectDetailController::reloadAiImageApiSettings() {
  // The load can outlast the controller; self is null by then and the callback drops the settings.
  QPointer<OgpProjectDetailController> self(this);
  return AiImageApiSettings::load()
      .then(workerResultContext(),
            [self](const AiImageApiSettings& settings) {
              if (!self) return;
              self->ai_inpaint_.apiSettings = settings;
              emit self->changed();
            })
      .onFailed(workerResultContext(), [](const std::exception& e) {
        // A failed load leaves the settings held so far in place, and the returned future still
        // finishes normally.
        AiInpaintLog::info(QStringLiteral("读取 API 设置失败: ") + errorText(e));
      });
}

AiImageApiConfig OgpProjectDetailController::aiInpaintApiConfig() const {
  // Built anew from the current settings and preset at each call; a run therefore keeps its own
  // copy for its whole length.
  return AiImageApiConfig::fromSettings(ai_inpaint_.apiSettings, ai_inpaint_.modelPreset);
}

RectD OgpProjectDetailController::normalizeAiInpaintPreviewSelection(const OgpImageModel& image,
                                                                     const RectD& rect) const {
  const AiRunScales s = aiRunScalesFor(logicalSizeFor(image));
  // The scales go in as x, y but the preview size as height, width; swapping the last two would
  // still compile.
  return ogpNormalizePreviewSelectionRect(rect, s.sx, s.sy, s.previewH, s.previewW);
}

void OgpProjectDetailController::setAiInpaintSelection(std::optional<QRectF> rect) {
  // A run reads the selection after its first waits and later writes the paste area into it, so
  // the user cannot move it meanwhile.
  if (ai_inpaint_.running) return;
  const std::optional<OgpImageModel> image = selectedImage();
  if (!image || !rect) {
    // Without an image there is no size to normalise against, so the rect is kept as given. Its
    // image id is then empty, and aiInpaintSelectionForCurrentImage() does not return it.
    ai_inpaint_.selection = rect;
    ai_inpaint_.selectionImageId = image ? std::optional<qint64>(image->id) : std::nullopt;
  } else {
    ai_inpaint_.selection = aiRunRectToQt(normalizeAiInpaintPreviewSelection(*image, aiRunRectFromQt(*rect)));
    ai_inpaint_.selectionImageId = image->id;
  }
  emit changed();
}

std::optional<QRectF> OgpProjectDetailController::aiInpaintSelectionForCurrentImage() const {
  const std::optional<OgpImageModel> image = selectedImage();
  // A selection drawn on one image stays stored while another is selected, but counts only for its
  // own. An empty id equals no image id.
  if (!image || ai_inpaint_.selectionImageId != image->id) return std::nullopt;
  return ai_inpaint_.selection;
}

void OgpProjectDetailController::setAiInpaintModelPreset(AiImageModelPreset preset) {
  ai_inpaint_.modelPreset = preset;
  const std::optional<OgpImageModel> image = selectedImage();
  // Only a selection of the current image is normalised again; one that belongs to another image
  // stays as it is.
  if (const std::optional<QRectF> selection = aiInpaintSelectionForCurrentImage(); image && selection) {
    ai_inpaint_.selection = aiRunRectToQt(normalizeAiInpaintPreviewSelection(*image, aiRunRectFromQt(*selection)));
  }
  emit changed();
}

void OgpProjectDetailController::setAiInpaintOutputTier(AiInpaintOutputTier tier) {
  if (tier == ai_inpaint_.outputTier) return;
  // The value in memory changes before the save, so a failed write only costs the setting its
  // persistence; the choice still counts for the next run.
  ai_inpaint_.outputTier = tier;
  try {
    saveAiInpaintOutputTier(tier);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 保存输出尺寸失败: ") + errorText(e);
  }
  emit changed();
}

void OgpProjectDetailController::setAiInpaintGptQuality(AiInpaintGptQuality quality) {
  // Choosing the same quality again neither writes to the storage nor notifies.
  if (quality == ai_inpaint_.gptQuality) return;
  ai_inpaint_.gptQuality = quality;
  try {
    saveAiInpaintGptQuality(quality);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 保存输出质量失败: ") + errorText(e);
  }
  emit changed();
}

void OgpProjectDetailController::toggleAiInpaintPromptFavorite(const QString& prompt) {
  ai_inpaint_.promptHistory.toggleFavorite(prompt);
  try {
    // If saving fails, the toggled favourite still holds in memory and listeners are told about
    // it.
    ai_inpaint_.promptHistory.save();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 保存常用提示词失败: ") + errorText(e);
  }
  emit changed();
}

QFuture<void> OgpProjectDetailController::addAiInpaintReferencePaths(QStringList paths) {
  const int held = int(ai_inpaint_.referencePaths.size());
  if (paths.isEmpty() || held >= kAiInpaintMaxReferences) return QtFuture::makeReadyFuture();
  // The coroutine lambda takes its data as parameters, which are copied into the coroutine frame.
  // Captures would live in the temporary lambda, which is gone once this statement ends, while the
  // coroutine may still be waiting for the filter.
  return [](QPointer<OgpProjectDetailController> self, QStringList paths, int freePlaces,
            AiImageModelPreset preset) -> AsyncTask<void> {
    QFuture<AiInpaintReferenceFilterResult> filtering = filterAiInpaintReferencePaths(paths, freePlaces, preset);
    const AiInpaintReferenceFilterResult result = co_await filtering;
    if (!self) co_return;
    // Rejections are reported even when other paths were accepted, and before the early return for
    // an empty accepted list.
    if (!result.rejected.isEmpty() && self->services_.showNotice) {
      self->services_.showNotice({OgpNotice::Severity::warning, QStringLiteral("提示"),
                                  ogpAiInpaintReferenceRejectionText(result.rejected), kOgpAiInpaintNoticeMs});
    }
    if (result.accepted.isEmpty()) co_return;
    QStringList& held = self->ai_inpaint_.referencePaths;
    for (const QString& path : result.accepted) {
      // The list may have grown while the files were filtered, so the limit and duplicates are
      // checked again for each path against the live list, not against the free places counted at
      // the start.
      if (held.size() >= kAiInpaintMaxReferences) break;
      if (!held.contains(path)) held << path;
    }
    emit self->changed();
  }(this, std::move(paths), kAiInpaintMaxReferences - held, ai_inpaint_.modelPreset);
}

void OgpProjectDetailController::removeAiInpaintReferencePathAt(int index) {
  // An index outside the list, such as -1 or the list's size, is ignored without a notification.
  if (index < 0 || index >= ai_inpaint_.referencePaths.size()) return;
  QStringList kept = ai_inpaint_.referencePaths;
  kept.removeAt(index);
  ai_inpaint_.referencePaths = kept;
  emit changed();
}

// Tier, quality and model preset stay as chosen. No signal is sent from here; runAiInpaintTask
// emits changed() when it finishes.
void OgpProjectDetailController::clearAiInpaintFormAfterSuccess() {
  ai_inpaint_.selection.reset();
  ai_inpaint_.selectionImageId.reset();
  ai_inpaint_.referencePaths.clear();
  ++ai_inpaint_.formResetSeq;
}

// Cancelling only sets a flag and frees the form at once. The run goes on to its next check of the
// flag and returns there without an error, so an answer that still arrives is dropped. A new run
// may start before the old one has ended.
void OgpProjectDetailController::cancelAiInpaint() {
  if (ai_inpaint_marks_) ai_inpaint_marks_->cancelled = true;
  ai_inpaint_.running = false;
  AiInpaintLog::info(QStringLiteral("用户取消"));
  emit changed();
}

QFuture<void> OgpProjectDetailController::runAiInpaint(const QString& prompt) { return runAiInpaintTask(prompt); }

// Checks the form, runs the steps, and on failure removes a stored edit and reports the error. The
// prompt is taken by value because the coroutine frame must own it across the waits, while
// runAiInpaint gets just a reference.
AsyncTask<void> OgpProjectDetailController::runAiInpaintTask(QString prompt) {
  // Each wait may outlive the controller, so self is tested after it before members are touched.
  QPointer<OgpProjectDetailController> self(this);
  if (ai_inpaint_.running) co_return;
  const std::optional<OgpImageModel> image = selectedImage();
  if (!image) co_return;
  auto warn = [this](const QString& text, int durationMs = 0) {
    if (services_.showNotice) services_.showNotice({OgpNotice::Severity::warning, QStringLiteral("提示"), text, durationMs});
  };
  // The checks go selection, API configuration, prompt, reference files; the first one that fails
  // gives the only warning.
  if (!aiInpaintSelectionForCurrentImage()) {
    warn(QStringLiteral("请先在照片上框选区域"));
    co_return;
  }
  // A snapshot of the form: tier, quality, references or preset changed during the run have no
  // effect on it. The selection is not part of it; the steps read that from the form.
  OgpAiInpaintRunInput input;
  input.imageId = image->id;
  input.config = aiInpaintApiConfig();
  if (!input.config.isConfigured()) {
    warn(QStringLiteral("请先完成API的配置"));
    co_return;
  }
  input.prompt = prompt.trimmed();
  if (input.prompt.isEmpty()) {
    warn(QStringLiteral("请输入提示词"));
    co_return;
  }
  input.referencePaths = ai_inpaint_.referencePaths;
  input.tier = ai_inpaint_.outputTier;
  input.quality = ai_inpaint_.gptQuality;
  if (!input.referencePaths.isEmpty()) {
    QFuture<std::optional<QString>> validating =
        validateAiInpaintReferencePathList(input.referencePaths, input.config.preset);
    const std::optional<QString> problem = co_await validating;
    if (!self) co_return;
    if (problem) {
      warn(*problem);
      co_return;
    }
    // Another run may have started while the files were checked.
    if (ai_inpaint_.running) co_return;
  }

  // Shared by this task, its steps and the controller. cancelAiInpaint() reaches the run through
  // the member, and comparing the pointers at the end tells whether the run is still the current
  // one.
  auto marks = std::make_shared<OgpAiInpaintRunMarks>();
  ai_inpaint_marks_ = marks;
  // No wait lies between the last test of running and this line, so two calls on the same thread
  // cannot both get past it.
  ai_inpaint_.running = true;
  emit changed();
  // co_await is not allowed inside a catch block, so the exception is kept here and the cleanup,
  // which has to wait for the database, runs after the handler.
  std::exception_ptr failure;
  try {
    co_await runAiInpaintSteps(input, marks);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    AiInpaintLog::error(QStringLiteral("流程"),
                        aiImageErrorText(failure).isEmpty() ? errorText(failure) : aiImageErrorText(failure));
    // The id is set only once the insert has returned. A failure before that, such as a refused
    // API call, has nothing to remove.
    if (marks->storedEditId) {
      // Best effort: the run's own half-stored edit goes with its patch.
      try {
        const qint64 id = *marks->storedEditId;
        QFuture<std::optional<OgpAiInpaintEdit>> reading = OgpAiInpaintEditRepository(db_).editById(id);
        const std::optional<OgpAiInpaintEdit> stored = co_await reading;
        if (stored) {
          QFuture<void> removing = OgpAiInpaintEditRepository(db_).removeEditsWithPatches({*stored}, project_.path);
          co_await removing;
        }
        // The steps may already have pushed the edit onto the history and marked the image as
        // edited, so both are brought up to date after the removal.
        if (self) {
          QFuture<void> rebuilding = rebuildEditHistory(input.imageId);
          co_await rebuilding;
        }
        if (self) {
          QFuture<void> flags = refreshImageEditFlags(input.imageId);
          co_await flags;
        }
      } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("OGP AI 重绘清理失败: ") + errorText(e);
      }
      if (!self) co_return;
    }
    // An error that comes after a cancel is logged and cleaned up but not shown.
    if (!marks->cancelled && services_.showNotice) {
      const auto bar = [this](const QString& text) {
        services_.showNotice({OgpNotice::Severity::error, QStringLiteral("AI 重绘失败"), text, kOgpAiInpaintNoticeMs});
      };
      // Range and index errors get a fixed text about the base image, since the API error wording
      // would point the user to the wrong cause.
      if (aiRunIsPixelDataError(failure)) {
        bar(QString::fromUtf8(kAiInpaintPixelDataMessage));
      } else {
        // The provider is resolved from the run's own configuration, not from the preset selected
        // by now.
        const std::optional<AiImageApiProvider> provider =
            resolveAiImageApiProvider(input.config.preset, input.config.baseUrl);
        const QString text = friendlyAiImageApiError(failure, provider);
        // Size constraint errors go to their dialog if one is set; without it they fall back to
        // the notice like other errors.
        if (isAiImageSizeConstraintError(failure) && services_.showAiSizeConstraintDialog) {
          services_.showAiSizeConstraintDialog(text);
        } else {
          bar(text);
        }
      }
    }
  }
  // A cancelled run already gave busy up, maybe to a newer run.
  if (ai_inpaint_marks_ == marks) {
    ai_inpaint_marks_.reset();
    ai_inpaint_.running = false;
  }
  emit changed();
}

// Gathers what the photo is composed of, plans and fuses the region, sends it out, then stores and
// shows the answer. A cancel or a destroyed controller ends it by a plain return, a failure by an
// exception that runAiInpaintTask handles. Rects appear in three spaces: preview (the form's
// selection), working base pixels (the plan and the stored crop) and relative to the region (the
// service call).
AsyncTask<void> OgpProjectDetailController::runAiInpaintSteps(OgpAiInpaintRunInput input,
                                                              std::shared_ptr<OgpAiInpaintRunMarks> marks) {
  QPointer<OgpProjectDetailController> self(this);
  const qint64 imageId = input.imageId;
  QFuture<std::optional<OgpImageModel>> resolving = resolveImage(imageId);
  const std::optional<OgpImageModel> image = co_await resolving;
  if (!self || marks->cancelled) co_return;
  // Thrown instead of returned so that the user is told; a plain return here would look like a
  // cancelled run.
  if (!image) throw StateError(QStringLiteral("图片不存在"));
  QFuture<bool> bakedAsk = imageUsesBakedFaces(imageId);
  const bool baked = co_await bakedAsk;
  if (!self) co_return;
  // The lambda captures two values and not this, so the read does not depend on the controller
  // staying alive.
  auto reading = db_.read([imageId, baked](SqliteConnection& c) {
    return std::pair{OgpReplacementRepository::pairsForImageOrdered(c, imageId, baked),
                     OgpAiInpaintEditRepository::editsForImageOrdered(c, imageId)};
  });
  const auto [pairs, aiEdits] = co_await reading;
  if (!self) co_return;
  QFuture<OgpLogicalSize> sizing = ensureWorkBaseLogical(*image);
  const OgpLogicalSize size = co_await sizing;
  if (!self) co_return;
  // The stored size, with 800 × 600 where it is missing, is only compared and logged. The geometry
  // below uses the size of the working base.
  const qint64 storedW = image->width.value_or(800);
  const qint64 storedH = image->height.value_or(600);
  if (size.width != storedW || size.height != storedH) {
    AiInpaintLog::info(QStringLiteral("workBase logical=%1×%2 db=%3×%4").arg(size.width).arg(size.height).arg(storedW).arg(storedH));
  }
  const AiRunScales scales = aiRunScalesFor(size);
  RectD selection = aiRunRectFromQt(ai_inpaint_.selection.value_or(QRectF()));
  if (ai_inpaint_.selectionImageId == imageId && ai_inpaint_.selection) {
    // The rect was normalised with the size known when it was drawn. The size has just been
    // settled, so it is normalised once more, and the form is updated only if the result differs.
    const RectD normalized = normalizeAiInpaintPreviewSelection(*image, selection);
    if (!(normalized == selection)) {
      selection = normalized;
      ai_inpaint_.selection = aiRunRectToQt(normalized);
      emit changed();
    }
  }
  const QString basePath = workBaseAbsPathFor(*image);

  QList<OgpInpaintFaceReplaceContext> contexts;
  for (const OgpReplacementPair& pair : pairs) {
    QFuture<std::optional<OgpFaceModel>> targeting = resolveTargetFaceForPair(pair);
    const std::optional<OgpFaceModel> target = co_await targeting;
    if (!self) co_return;
    // A pair whose target face cannot be found is left out, and the run goes on with the others.
    if (!target) continue;
    std::optional<OgpFaceModel> source;
    // Expression fusion gets no source lookup. In the other modes a source that is not found
    // leaves the field empty, but the pair stays in.
    if (pair.weights.fusionMode != kOgpFusionExpression) {
      QFuture<std::optional<OgpFaceModel>> sourcing = resolveSourceFaceForPair(pair);
      source = co_await sourcing;
      if (!self) co_return;
    }
    contexts << OgpInpaintFaceReplaceContext{pair, *target, source};
  }
  // cloneStampStrokesFor() returns its list without waiting, so the strokes must have been loaded
  // before.
  QFuture<void> strokesLoaded = ensureCloneStampStrokesLoaded(imageId);
  co_await strokesLoaded;
  if (!self) co_return;
  const QList<OgpCloneStampStroke> strokes = cloneStampStrokesFor(imageId);

  const double w = double(size.width);
  const double h = double(size.height);
  // Takes base and preview sizes both as height, width. The selection goes in as preview units and
  // comes back as snappedSelection in base pixels.
  const OgpInpaintWorkingRectPlan plan =
      buildOgpInpaintWorkingRectPlan(contexts, h, w, aiEdits, selection, strokes, scales.previewH, scales.previewW);
  // The ops are built from the plan's pairs, not from all contexts gathered above.
  QFuture<std::vector<bridge::OgpReplaceOp>> building = buildReplaceOpsForPairs(plan.pairs);
  const std::vector<bridge::OgpReplaceOp> ops = co_await building;
  if (!self) co_return;
  // The region is snapped to whole pixels first; here width comes before height, unlike in the
  // plan call.
  const RectD roi = ogpSnapRectToPixels(plan.workingRect, w, h);
  std::vector<bridge::OgpCloneStampStroke> wireStrokes;
  for (const OgpCloneStampStroke& s : plan.strokes) wireStrokes.push_back(s.toBridge());
  const bridge::OgpRectF roiF{float(roi.left), float(roi.top), float(roi.width), float(roi.height)};
  QFuture<bridge::OgpInpaintFusionRoiResult> fusing = services_.groupPhoto->prepareInpaintFusionRoi(
      basePath, basePath, quint32(size.width), quint32(size.height), scales.previewW, scales.previewH, roiF, ops,
      wireStrokes);
  const bridge::OgpInpaintFusionRoiResult region = co_await fusing;
  // A cancel noticed here or after the replay means that nothing is sent to the API.
  if (!self || marks->cancelled) co_return;

  QString planLog = QStringLiteral("imageId=%1 roi=%2×%3 origin=(%4,%5) jpegRoi=%6 ops=%7 outputSize=%8")
                        .arg(imageId)
                        .arg(region.width)
                        .arg(region.height)
                        .arg(region.originX)
                        .arg(region.originY)
                        .arg(region.jpegRoi ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(ops.size())
                        .arg(outputTierLabel(input.tier));
  if (input.config.preset == AiImageModelPreset::image2) {
    planLog += QStringLiteral(" outputQuality=") + gptQualityLogLabel(input.quality);
  }
  AiInpaintLog::info(planLog);

  // This constructor copies the bytes, so the array does not depend on the lifetime of the
  // region's buffer.
  const QByteArray regionPixels(reinterpret_cast<const char*>(region.roiPackedRgba.data()),
                                qsizetype(region.roiPackedRgba.size()));
  // The offsets come from the region that was returned, not from the one asked for, so they fit
  // the pixels actually held.
  const double ox = region.originX;
  const double oy = region.originY;
  // Earlier AI edits are laid over the fused pixels before sending, so the new edit builds on
  // them. The size goes in as height, width.
  QFuture<QByteArray> replaying = services_.aiInpaint->applyPriorEditsOnPacked(
      plan.priorEdits, regionPixels, project_.path, int(region.height), int(region.width), ox, oy);
  const QByteArray canvas = co_await replaying;
  if (!self || marks->cancelled) co_return;
  // With a region origin of 1000, a selection starting at base pixel 1200 starts at 200 in the
  // canvas.
  const RectD relative{plan.snappedSelection.left - ox, plan.snappedSelection.top - oy, plan.snappedSelection.width,
                       plan.snappedSelection.height};
  QFuture<AiInpaintRunResult> calling = services_.aiInpaint->runInpaintPatchOnPacked(
      input.config, input.quality, input.tier, canvas, input.referencePaths, relative, input.prompt);
  const AiInpaintRunResult answer = co_await calling;
  if (!self || marks->cancelled) co_return;
  // Stored and decoded again with every redraw: only a real image of sane size.
  if (const std::optional<QString> problem = aiInpaintPatchProblem(answer.patchJpeg)) throw AiImageError(*problem);

  // The answer's context counts from the canvas with its padding, so the padding comes off the
  // origin: with origin 1000 and padding 16 the offset is 984, and position 216 in the padded
  // canvas is base pixel 1200.
  const AiInpaintCropContext full =
      OgpAiInpaintService::cropContextToFullResSpace(answer.ctx, ox - answer.canvasPadX, oy - answer.canvasPadY);
  const AiInpaintCropContext preview = OgpAiInpaintService::cropContextToPreviewSpace(full, scales.sx, scales.sy);
  AiInpaintLog::step(QStringLiteral("贴回"), aiInpaintPastePlanLog(preview, scales.sx, scales.sy));
  // From here the form shows the area to be pasted. It stays selected if a later step fails and is
  // cleared only on success.
  ai_inpaint_.selection = aiRunRectToQt(preview.pasteRect);
  ai_inpaint_.selectionImageId = imageId;

  // Loaded before the insert, so that pushEditOp() below adds to a history that is already there.
  QFuture<void> history = ensureEditHistoryLoaded(imageId);
  co_await history;
  if (!self) co_return;
  QFuture<int> allocating = allocateEditSeqForImage(imageId);
  const int seq = co_await allocating;
  // The last check for a cancel. Once the insert has begun, the edit is carried through to the
  // end.
  if (!self || marks->cancelled) co_return;
  OgpAiInpaintInsert insert;
  insert.projectId = project_.id;
  insert.imageId = imageId;
  insert.blendSeq = seq;
  // The crop is stored in base pixels, not in preview units. Negative output sizes become 0, since
  // -1 cast to quint32 would be 4294967295.
  insert.crop = OgpAiInpaintService::bridgeCtxFromApp(full, quint32(std::max(0, answer.apiOutputWidth)),
                                                      quint32(std::max(0, answer.apiOutputHeight)));
  insert.patchBytes = answer.patchJpeg;
  insert.projectFolder = project_.path;
  insert.prompt = input.prompt;
  insert.referencePaths = input.referencePaths;
  QFuture<qint64> storing = OgpAiInpaintEditRepository(db_).insert(insert);
  const qint64 editId = co_await storing;
  // Noted as soon as the row exists, so that an exception in any step below lets runAiInpaintTask
  // find and remove it.
  marks->storedEditId = editId;
  if (!self) co_return;
  // Read back so that the history holds the edit as the database has it. If no row is found
  // nothing is pushed, yet the photo is still recomposed.
  QFuture<std::optional<OgpAiInpaintEdit>> readingBack = OgpAiInpaintEditRepository(db_).editById(editId);
  const std::optional<OgpAiInpaintEdit> stored = co_await readingBack;
  if (!self) co_return;
  if (stored) pushEditOp(imageId, OgpAiInpaintEditOp{*stored});

  image_ids_with_ai_edits_.insert(imageId);
  // If recomposing throws, the success notice, the prompt record and the form reset are skipped,
  // and the caller removes the edit.
  co_await regenerateAfterEdit(imageId, {});
  if (!self) co_return;
  emitProjectUpdated();
  notice(OgpNotice::Severity::success, QStringLiteral("完成"), QStringLiteral("AI 重绘完成"));
  ai_inpaint_.promptHistory.recordUsed(input.prompt);
  // Caught here because an exception leaving this method would make the caller delete the finished
  // edit over a failed prompt save.
  try {
    ai_inpaint_.promptHistory.save();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 保存提示词失败: ") + errorText(e);
  }
  clearAiInpaintFormAfterSuccess();
}

}  // namespace zv::ogp

// The detail controller's engine warm-ups and expression-editor crops.
#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "service/errors/error_format.h"
#include "service/model/model_init_manager.h"
#include "service/native/ogp_face_edit_previews.h"
#include "service/native/optimal_group_photo_service.h"
#include "utils/data_errors.h"

namespace zv::ogp {

// The waitPackReady hook in services_ takes precedence over the ModelInitManager singleton.
// Without a hook, a pack that is already loaded gives a finished future, so an awaiting caller has
// nothing to wait for.
QFuture<void> OgpProjectDetailController::waitLivePortrait() {
  const QString pack = QStringLiteral("live_portrait");
  if (services_.waitPackReady) return services_.waitPackReady(pack);
  ModelInitManager& models = ModelInitManager::instance();
  return models.isPackLoaded(pack) ? QtFuture::makeReadyFuture() : models.waitPackReady(pack);
}

// True makes warmLandmarks prepare the preview base of the face's photo before the landmarks.
// runFaceEdit makes the same call to learn whether the expression model works.
QFuture<void> OgpProjectDetailController::warmSmartReplaceTargetFace(OgpFaceModel face) {
  return warmLandmarks(std::move(face), true);
}

// A donor only lends its face, so the preview base step is skipped.
QFuture<void> OgpProjectDetailController::warmSmartReplaceDonorFace(OgpFaceModel face) {
  return warmLandmarks(std::move(face), false);
}

// A failure derived from std::exception is not passed on to the awaiting caller: its text is kept
// in expression_warm_failure_, where runFaceEdit picks it up for its notice. A completed try
// reports through noteExpressionModel instead.
AsyncTask<void> OgpProjectDetailController::warmLandmarks(OgpFaceModel face, bool onPreviewBase) {
  QPointer<OgpProjectDetailController> self(this);
  std::exception_ptr failure;
  try {
    QFuture<std::optional<OgpImageModel>> resolving = resolveImage(face.imageId);
    const std::optional<OgpImageModel> image = co_await resolving;
    // The controller may have been destroyed during the wait, so self is tested before members are
    // used. An image that cannot be resolved ends the warm-up quietly, with no failure text.
    if (!self || !image) co_return;
    const QString path = workBaseAbsPathFor(*image);
    if (onPreviewBase) {
      QFuture<void> warming = services_.groupPhoto->warmPreviewBase(path);
      co_await warming;
      if (!self) co_return;
    }
    QFuture<void> pack = waitLivePortrait();
    co_await pack;
    if (!self) co_return;
    // Tested after the waits, just before the engine needs the file, so a missing picture is
    // reported with its path.
    if (!QFileInfo::exists(path)) throw StateError(QStringLiteral("预热底图不存在: ") + path);
    QFuture<bool> landmarks = services_.facePreviews->warmLpLandmarks(ogpFaceToDetection(face), path, onPreviewBase);
    const bool keepsPixels = co_await landmarks;
    if (!self) co_return;
    noteExpressionModel(keepsPixels);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) {
    expression_warm_failure_ = formatUserError(failure);
    qWarning().noquote() << (onPreviewBase ? QStringLiteral("OGP 预热目标脸 landmark: ")
                                           : QStringLiteral("OGP 预热供体脸 landmark: ")) +
                                errorText(failure);
  }
}

// The answer has three states: unset until a try completes, then true when the model leaves the
// photo unchanged, or false. An unset optional equals neither bool, so the first answer emits the
// signal; false followed by false does not, false followed by true does.
void OgpProjectDetailController::noteExpressionModel(bool keepsPixels) {
  expression_warm_failure_.reset();
  if (expression_keeps_pixels_ == keepsPixels) return;
  expression_keeps_pixels_ = keepsPixels;
  emit expressionModelChecked();
}

// The lambda captures nothing and takes its inputs as parameters, because the coroutine frame
// keeps parameters while captures would die with the temporary lambda. Unlike
// expressionEditCropPreview, it does not wait for the model pack.
QFuture<std::optional<QByteArray>> OgpProjectDetailController::expressionEditSourceCropPreview(OgpFaceModel face,
                                                                                                double cropFactor) {
  return [](QPointer<OgpProjectDetailController> self, OgpFaceModel face,
            double cropFactor) -> AsyncTask<std::optional<QByteArray>> {
    QFuture<std::optional<OgpImageModel>> resolving = self->resolveImage(face.imageId);
    const std::optional<OgpImageModel> image = co_await resolving;
    if (!self || !image) co_return std::nullopt;
    QFuture<QByteArray> rendering = self->services_.facePreviews->sourceCropPreview(
        self->workBaseAbsPathFor(*image), ogpFaceToDetection(face), cropFactor);
    co_return co_await rendering;
  }(this, std::move(face), cropFactor);
}

QFuture<std::optional<QByteArray>> OgpProjectDetailController::expressionEditCropPreview(
    OgpFaceModel face, OgpExpressionControls controls, double faceSharpenAmount) {
  return [](QPointer<OgpProjectDetailController> self, OgpFaceModel face, OgpExpressionControls controls,
            double sharpen) -> AsyncTask<std::optional<QByteArray>> {
    QFuture<void> pack = self->waitLivePortrait();
    co_await pack;
    if (!self) co_return std::nullopt;
    QFuture<std::optional<OgpImageModel>> resolving = self->resolveImage(face.imageId);
    const std::optional<OgpImageModel> image = co_await resolving;
    if (!self || !image) co_return std::nullopt;
    // Sharpening is limited to 0 through 1 here, so 1.4 is rendered as 1.0 and -0.2 as 0.0.
    QFuture<QByteArray> rendering = self->services_.facePreviews->cropPreview(
        self->workBaseAbsPathFor(*image), ogpFaceToDetection(face), controls, std::clamp(sharpen, 0.0, 1.0));
    co_return co_await rendering;
  }(this, std::move(face), controls, faceSharpenAmount);
}

}  // namespace zv::ogp

#include "page/component/common/intake_model_area.h"

#include <QPointer>

#include "page/component/model_download/photo_tool_intake.h"

namespace zv {

FeatureModelArea* newIntakeModelArea(FeatureModelArea::Texts texts,
                                     std::function<QFuture<ModelCheckResult>()> checkModels,
                                     PhotoToolIntake* intake, ModelDownloadService* downloads) {
  QPointer<PhotoToolIntake> guarded(intake);
  return new FeatureModelArea(
      std::move(texts),
      {[checkModels = std::move(checkModels)] {
         return checkModels().then([](const ModelCheckResult& r) { return r.missing; });
       },
       [guarded] {
         if (guarded) guarded->handleModelsDownloadComplete();
       },
       [intake](const QPoint& at) { intake->showImportMenu(at); }},
      downloads);
}

}  // namespace zv

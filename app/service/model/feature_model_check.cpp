#include "service/model/feature_model_check.h"

#include "service/model/async_task.h"
#include "service/model/embedded_model_check.h"
#include "service/model/model_paths.h"

namespace zv {

QFuture<ModelCheckResult> checkFeatureModels(QList<ModelGroup> groups, ModelEngine& engine) {
  return [](QList<ModelGroup> groups, ModelEngine& engine) -> AsyncTask<ModelCheckResult> {
    ModelFileMap missing;
    for (const ModelGroup& group : groups) {
      missing.merge(co_await ModelPaths::checkModelFiles(group.addresses(), group.subFolder));
    }
    ModelCheckResult result;
    result.missing = co_await subtractEmbeddedSatisfied(missing, engine);
    result.allPresent = result.missing.isEmpty();
    co_return result;
  }(std::move(groups), engine);
}

QFuture<ModelCheckResult> checkFaceRestorationModels(bool withFaceParsing, ModelEngine& engine) {
  QList<ModelGroup> groups{Models::codeFormer(), Models::antelopeV2()};
  if (withFaceParsing) groups << Models::faceParsing();
  return checkFeatureModels(groups, engine);
}

QFuture<ModelCheckResult> checkInpaintModels(ModelEngine& engine) {
  return checkFeatureModels({Models::lamaInpaint()}, engine);
}

QFuture<ModelCheckResult> checkSuperResolutionModels(ModelEngine& engine) {
  return checkFeatureModels({Models::realEsrGan()}, engine);
}

QFuture<ModelCheckResult> checkPortraitMattingModels(ModelEngine& engine) {
  return checkFeatureModels({Models::birefnetPortrait()}, engine);
}

}  // namespace zv

// The model check each feature runs before it offers a download: its
// catalogue groups checked on disk, then what the bundle holds removed.
#pragma once

#include "service/model/model_catalogue.h"
#include "service/model/model_check_result.h"
#include "service/model/model_engine.h"

#include <QFuture>
#include <QList>

namespace zv {

QFuture<ModelCheckResult> checkFeatureModels(QList<ModelGroup> groups, ModelEngine& engine);

// codeformer, antelopev2 and, when face parsing is wanted, face_parsing.
QFuture<ModelCheckResult> checkFaceRestorationModels(bool withFaceParsing, ModelEngine& engine);
QFuture<ModelCheckResult> checkInpaintModels(ModelEngine& engine);
QFuture<ModelCheckResult> checkSuperResolutionModels(ModelEngine& engine);
QFuture<ModelCheckResult> checkPortraitMattingModels(ModelEngine& engine);

}  // namespace zv

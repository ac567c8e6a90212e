// The model area of a tool dialog whose photos come in through a
// PhotoToolIntake: the files [checkModels] finds missing, a finished
// download handed to the intake, and the intake's import menu at the add
// tile.
#pragma once

#include <QFuture>

#include <functional>

#include "page/component/model_download/feature_model_area.h"
#include "service/model/model_check_result.h"

namespace zv {

class ModelDownloadService;
class PhotoToolIntake;

FeatureModelArea* newIntakeModelArea(FeatureModelArea::Texts texts,
                                     std::function<QFuture<ModelCheckResult>()> checkModels,
                                     PhotoToolIntake* intake, ModelDownloadService* downloads);

}  // namespace zv

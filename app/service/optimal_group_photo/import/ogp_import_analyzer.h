#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "service/model/async_task.h"
#include "service/optimal_group_photo/import/ogp_import_plan.h"
#include "service/optimal_group_photo/import/ogp_import_types.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class OptimalGroupPhotoService;
}

namespace zv::ogp {

struct OgpImageAnalyzeResult {
  QHash<QString, bridge::ImageFaceResult> imageResultsByPath;  // normalised path
  QHash<QString, bridge::OgpEyeBatchOutput> eyeResultsByPath;
  QSet<QString> analyzedPaths;
};

// Runs the plan's photos through the engine's import pipeline in one batch,
// the progress going to the session's controller. None when the engine
// failed (the reason is on the progress) or the session was cancelled.
AsyncTask<std::optional<OgpImageAnalyzeResult>> analyzeOgpImport(OptimalGroupPhotoService& engine,
                                                                 const OgpImportPlan& plan,
                                                                 const OgpImageImportSession& session,
                                                                 QHash<QString, QString> sourcePathByWorking);

// One analysis result per photo of the project, for clustering: stored
// faces of the photos an incremental import does not analyse again.
std::vector<bridge::ImageFaceResult> mergeOgpResultsForCluster(const OgpImageAnalyzeResult& analysed,
                                                               const OgpImportPlan& plan);

}  // namespace zv::ogp

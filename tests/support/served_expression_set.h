// The expression model set as the online service's stand-in serves it to a
// user: the set-up's made appearance and generator (they give the crop back),
// the small motion and stitching networks, and the note in the landmark
// network's place; written into a folder the engine loads it from.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "online_service/stand_in_models.h"

namespace zv::testing_support {

// The seven files in `dir`; empty when the set-up made no expression
// networks (they would be the small ones, which move the face).
inline QString writeServedExpressionSet(const QString& dir) {
  standin::StandInModelFiles files;
  if (!files.prepare(standin::defaultModelCacheDir(), standin::defaultModelScript(), nullptr)) return {};
  if (files.serveMadeModels(standin::defaultMadeModelsDir()).contains(QStringLiteral("live_portrait/generator_fix_grid.onnx")))
    return {};
  QDir().mkpath(dir + QStringLiteral("/live_portrait"));
  for (const char* name : {"appearance_feature_extractor.onnx", "motion_extractor.onnx", "generator_fix_grid.onnx",
                           "stitching.onnx", "stitching_eye.onnx", "stitching_lip.onnx", "landmark.onnx"}) {
    const QString relative = QStringLiteral("live_portrait/") + QLatin1String(name);
    const auto bytes = files.fileFor(relative);
    QFile out(QDir(dir).filePath(relative));
    if (!bytes || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(*bytes) != bytes->size()) return {};
  }
  return dir + QStringLiteral("/live_portrait");
}

}  // namespace zv::testing_support

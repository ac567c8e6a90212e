/*
 * Decides whether a project's watermark is set to draw a picture that can't be found. The tests on
 * the rules need no disk, and the file lookup is kept apart so the project check can run it on a
 * worker thread after both rows are read.
 */
#include "controller/pick_photo/pp_watermark_picture_check.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include <optional>

#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "service/model/async_task.h"
#include "utils/app_paths.h"

namespace zv {

namespace {

bool namesPicture(const PpPickRules& rules) { return rules.wmImageFile && !rules.wmImageFile->isEmpty(); }

}  // namespace

// As the thumbnail route reads the switch.
bool ppWatermarkDrawsPicture(const PpPickRules& rules) { return rules.wmEnabled > 0 && rules.wmType == 1; }

// A folder bearing the picture's name doesn't count as found.
bool ppWatermarkNamedPictureFound(const PpPickRules& rules, const QString& folder) {
  return namesPicture(rules) && QFileInfo(QDir(folder).filePath(*rules.wmImageFile)).isFile();
}

// For callers that already hold the lookup's result. A bare string literal as second argument
// would choose this overload, not the folder one.
bool ppWatermarkPictureMissing(const PpPickRules& rules, bool namedPictureFound) {
  return ppWatermarkDrawsPicture(rules) && (!namesPicture(rules) || !namedPictureFound);
}

bool ppWatermarkPictureMissing(const PpPickRules& rules, const QString& folder) {
  // The disk is touched only when the rules draw a picture.
  return ppWatermarkDrawsPicture(rules) && !ppWatermarkNamedPictureFound(rules, folder);
}

namespace {

AsyncTask<bool> projectPictureMissing(qint64 projectId) {
  QFuture<std::optional<PpProject>> readProject = PpProjectRepository().getProject(projectId);
  // Both reads are started before either is awaited, so they can overlap.
  QFuture<std::optional<PpProjectSettings>> readSettings = PpSettingsRepository().getProjectSettings(projectId);
  const std::optional<PpProject> project = co_await readProject;
  const std::optional<PpProjectSettings> settings = co_await readSettings;
  // Without a project or settings row there is nothing to judge, so no picture is reported
  // missing.
  if (!project || !settings) co_return false;
  QFuture<bool> tested = QtConcurrent::run([rules = PpPickRules(*settings), id = project->id, name = project->name] {
    return ppWatermarkPictureMissing(rules, AppPaths::getPpProjectWatermarkDir(id, name));
  });
  co_return co_await tested;
}

}  // namespace

QFuture<bool> ppProjectWatermarkPictureMissing(qint64 projectId) { return projectPictureMissing(projectId); }

}  // namespace zv

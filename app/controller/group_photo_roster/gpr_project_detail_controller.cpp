// The roster detail controller's state, queries, reload and progress.
#include "controller/group_photo_roster/gpr_project_detail_controller.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "data/database.h"
#include "service/errors/ai_engine_error.h"
#include "utils/data_errors.h"
#include "service/native/face_cluster_service.h"
#include "utils/event_bus.h"
#include "utils/safe_directory_walk.h"

namespace zv {

GprProjectDetailController::GprProjectDetailController(GprProject project, GprDetailServices services,
                                                       QObject* parent)
    : QObject(parent),
      project_(std::move(project)),
      project_repository_(services.database ? GprProjectRepository(*services.database) : GprProjectRepository()),
      store_repository_(services.database ? GprStoreRepository(*services.database) : GprStoreRepository()),
      services_(std::move(services)),
      faces_(services_.faces ? services_.faces : std::make_shared<FaceClusterService>()) {}

GprProjectDetailController::~GprProjectDetailController() = default;

bool GprProjectDetailController::idImageHasGroupFaceMatch(qint64 idImageId) const {
  return groupFaceBoundToIdImage(idImageId).has_value();
}

// Returns the first face bound to the person. A face without a person holds no value and so equals
// no id.
std::optional<GprGroupFace> GprProjectDetailController::groupFaceBoundToIdImage(qint64 idImageId) const {
  for (const GprGroupFace& f : group_faces_) {
    if (f.idImageId == idImageId) return f;
  }
  return std::nullopt;
}

bool GprProjectDetailController::hasAnyIdImageMatchedToGroupFace() const {
  return std::any_of(id_images_.begin(), id_images_.end(),
                     [this](const GprIdImage& i) { return idImageHasGroupFaceMatch(i.id); });
}

// One face with a seat row is enough; persons and names play no part.
bool GprProjectDetailController::canExportRoster() const {
  return std::any_of(group_faces_.begin(), group_faces_.end(),
                     [](const GprGroupFace& f) { return f.gridRow.has_value(); });
}

// A person created from a face by createIdImageTask is stored without a path, so an empty path
// counts as made from the group photo. Otherwise only the file name decides:
// from_group_face_12.jpg is one, whatever its folder.
bool GprProjectDetailController::idStoredPathIsSynthesizedPortraitFromGroup(const QString& storedPath) {
  if (storedPath.trimmed().isEmpty()) return true;
  return QFileInfo(storedPath).fileName().startsWith(QStringLiteral("from_group_face_"));
}

QStringList GprProjectDetailController::collectImagePathsInDirectory(const QString& folder) {
  QStringList out;
  // A missing folder, or a path that is a file, gives an empty list rather than an error.
  if (!QFileInfo(folder).isDir()) return out;
  safeDirectoryWalk(folder, [&out](const WalkEntry& e) {
    // Returning true keeps the walk going, so other entries are skipped without ending it.
    if (e.kind != WalkEntry::Kind::File) return true;
    const QString suffix = QFileInfo(e.path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png")) {
      out.push_back(e.path);
    }
    return true;
  });
  // Plain, case-sensitive text order, the same on each run: 10.jpg comes before 2.jpg, and B.jpg
  // before a.jpg.
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
  return out;
}

QFuture<void> GprProjectDetailController::refreshAll() { return loadAllTask(false); }

// The flags are raised before the service is called, so loops that look at them stop even if that
// call throws. clearIdImagesTask watches clear_stop_requested_ between two deletions.
void GprProjectDetailController::cancelPipeline() {
  cancel_requested_ = true;
  clear_stop_requested_ = true;
  // Waiting for the engine is the stream's affair; the answer is not needed.
  try {
    faces_->cancelAllFaceTasks();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("取消人脸任务失败: ") + errorText(e);
  }
}

// The detailed text goes to the log and the user gets the mapped message. A null error, or one not
// derived from std::exception, ends in the general text at the bottom.
QString GprProjectDetailController::userErrorText(const std::exception_ptr& error, const QString& prefix) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning().noquote() << prefix + errorText(e);
    return aiEngineUserMessage(e, prefix);
  } catch (...) {
  }
  return prefix + QStringLiteral("未知错误");
}

bool GprProjectDetailController::ensureEngines() {
  // A missing hook counts as not ready. The refusal is told to the user here, so callers can
  // simply return.
  if (services_.enginesReady && services_.enginesReady()) return true;
  inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("模型尚未初始化，请稍后再试"));
  return false;
}

void GprProjectDetailController::inform(GprNotice::Severity severity, const QString& title, const QString& content) {
  emit notice(GprNotice{severity, title, content});
}

void GprProjectDetailController::emitProgress(const QString& text, bool running, double progress) {
  // The project's id travels with the event, so a listener can tell whose run it is. Values
  // outside 0 to 1 are clamped.
  bus().emitEvent(QString::fromLatin1(events::kGprProgress),
                  GprProgressEvent{project_.id, std::clamp(progress, 0.0, 1.0), text, running});
}

// Places a step's own progress inside its part of the whole run: 0.5 within 0.2 to 0.6 gives 0.2 +
// 0.4 * 0.5 = 0.4.
double GprProjectDetailController::mapProgressSpan(double local, double start, double end) {
  return start + (end - start) * std::clamp(local, 0.0, 1.0);
}

void GprProjectDetailController::emitPhaseProgress(const QString& text, double local, double start, double end) {
  emitProgress(text, true, mapProgressSpan(local, start, end));
}

double GprProjectDetailController::normalizedItemFraction(double fraction) {
  // Accepts both scales: 45 becomes 0.45, while exactly 1 is taken as complete and not as one
  // percent. 250 becomes 2.5 and is clamped to 1, and a negative value ends at 0.
  const double f = fraction > 1 ? fraction / 100.0 : fraction;
  return std::clamp(f, 0.0, 1.0);
}

QString GprProjectDetailController::batchItemText(const std::string& stage, const std::string& message,
                                                  double fraction) {
  // A message that is not blank wins over the texts chosen by stage.
  const QString text = QString::fromStdString(message).trimmed();
  if (!text.isEmpty()) return text;
  if (stage == "completed") return QStringLiteral("处理检测数据…");
  if (stage == "clustering") {
    // While clustering, 0.5 shows the grouping text and 0.95 the summing-up text.
    return fraction >= 0.91 ? QStringLiteral("正在汇总检测结果…") : QStringLiteral("正在整理人脸分组…");
  }
  return QStringLiteral("正在检测合影人脸…");
}

}  // namespace zv

#include "moc_gpr_project_detail_controller.cpp"

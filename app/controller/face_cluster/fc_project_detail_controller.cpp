#include "controller/face_cluster/fc_project_detail_controller.h"

#include "controller/face_cluster/fc_detail_internal.h"
#include "controller/face_cluster/fc_engine_port.h"
#include "controller/face_cluster/fc_stream.h"
#include "data/database.h"
#include "service/errors/ai_engine_error.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

namespace zv::fc {

QString withoutPaths(QString text, const QStringList& knownPaths) {
  for (const QString& path : knownPaths) {
    if (!path.isEmpty()) text.replace(path, QStringLiteral("<path>"));
  }
  static const QRegularExpression kAbsolute(QStringLiteral(R"((?<![\w.])(?:[A-Za-z]:[\\/]|/)[^\s"'<>|]*[\\/][^\s"'<>|]+)"));
  text.replace(kAbsolute, QStringLiteral("<path>"));
  return text;
}

namespace {

AppDatabase& databaseOf(const FcDetailServices& s) { return s.database ? *s.database : AppDatabase::instance(); }

}  // namespace

FcProjectDetailController::FcProjectDetailController(Project project, FcDetailServices services, QObject* parent)
    : QObject(parent), project_(std::move(project)), services_(std::move(services)), impl_(std::make_unique<Impl>()) {
  AppDatabase& db = databaseOf(services_);
  impl_->projects = std::make_unique<ProjectRepository>(db);
  impl_->images = std::make_unique<ImageRepository>(db);
  impl_->scenes = std::make_unique<FcSceneRepository>(db);
  impl_->targets = std::make_unique<TargetPersonRepository>(db);
  impl_->clusters = std::make_unique<ClusterRepository>(db);
  is_file_name_auto_named_ = project_.isFileNameAutoNamed;
}

FcProjectDetailController::~FcProjectDetailController() {
  bus().off(events::kFcImagesImported, images_imported_);
  bus().off(events::kFcImagesDeleted, images_deleted_);
  bus().off(events::kFcTargetPersonsUpdated, target_persons_updated_);
}

void FcProjectDetailController::setViewHooks(FcDetailViewHooks hooks) { hooks_ = std::move(hooks); }

bool FcProjectDetailController::enginesInitialized() const {
  return services_.enginesInitialized && services_.enginesInitialized();
}

bool FcProjectDetailController::shown() const { return !hooks_.isShown || hooks_.isShown(); }

QFuture<void> FcProjectDetailController::settle(int ms) const {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(std::max(0, ms), this, [promise] { promise->finish(); });
  return promise->future();
}

void FcProjectDetailController::inform(FcNotice::Severity severity, const QString& title, const QString& content) {
  emit notice(FcNotice{severity, title, content});
}

void FcProjectDetailController::onInit() {
  const qint64 id = project_.id;
  auto forThisProject = [id](const std::any& payload) {
    return payload.type() == typeid(qint64) ? std::any_cast<qint64>(payload) == id
           : payload.type() == typeid(int) ? std::any_cast<int>(payload) == id
                                            : false;
  };
  images_imported_ = bus().on(events::kFcImagesImported, [this, forThisProject](const std::any& p) {
    if (forThisProject(p)) refreshProject();
  });
  images_deleted_ = bus().on(events::kFcImagesDeleted, [this, forThisProject](const std::any& p) {
    if (forThisProject(p)) refreshProject();
  });
  target_persons_updated_ = bus().on(events::kFcTargetPersonsUpdated, [this, forThisProject](const std::any& p) {
    if (!forThisProject(p)) return;
    [](FcProjectDetailController* self) -> AsyncTask<void> {
      co_await self->loadTargetPersonCount();
      emit self->changed();
    }(this);
  });
  QTimer::singleShot(services_.initialLoadDelayMs, this, [this] { initData(); });
}

QFuture<void> FcProjectDetailController::onClose() {
  return [](FcProjectDetailController* self) -> AsyncTask<void> {
    if (self->is_clustering_) self->cancelClustering();
    if (self->is_importing_target_persons_) self->cancelImportTargetPerson();
    if (!self->export_cancelled_) self->cancelExport();
    if (!self->ocr_naming_cancelled_) self->cancelOcrAutoNaming();
    co_await self->settle(300);
    if (self->services_.engine) {
      bool failed = false;
      try {
        co_await self->services_.engine->cancelAllFaceTasks();
      } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[fc] 取消人脸任务失败: ") + errorText(e);
        failed = true;
      }
      if (failed) co_await self->settle(500);
    }
    bus().off(events::kFcImagesImported, self->images_imported_);
    bus().off(events::kFcImagesDeleted, self->images_deleted_);
    bus().off(events::kFcTargetPersonsUpdated, self->target_persons_updated_);
    self->images_imported_ = self->images_deleted_ = self->target_persons_updated_ = 0;
  }(this);
}

QFuture<void> FcProjectDetailController::initData() {
  return [](FcProjectDetailController* self) -> AsyncTask<void> {
    if (std::optional<Project> p = co_await self->impl_->projects->getProject(self->project_.id)) {
      self->project_ = *p;
      self->is_file_name_auto_named_ = p->isFileNameAutoNamed;
    }
    co_await self->refreshProject();
    co_await self->loadTargetPersonCount();
    self->is_loading_ = false;
    emit self->changed();
  }(this);
}

QFuture<void> FcProjectDetailController::refreshProject() {
  // One refresh after another, in the order asked: the reads of two
  // overlapping refreshes may settle in either order, and the older one's
  // rows would then replace the newer one's (photos gone, count still 2).
  refresh_chain_ = [](QPointer<FcProjectDetailController> alive, QFuture<void> previous) -> AsyncTask<void> {
    try {
      co_await previous;
    } catch (...) {
      // An earlier refresh's failure belongs to its own caller.
    }
    // The wait for the one before may outlast the page.
    FcProjectDetailController* self = alive.data();
    if (!self) co_return;
    std::optional<Project> p = co_await self->impl_->projects->getProject(self->project_.id);
    if (!p) co_return;
    self->project_ = *p;
    self->is_file_name_auto_named_ = p->isFileNameAutoNamed;
    self->images_ = co_await self->impl_->images->getProjectImages(self->project_.id);
    co_await self->loadTargetPersonCount();
    emit self->changed();
  }(QPointer(this), refresh_chain_);
  return refresh_chain_;
}

AsyncTask<void> FcProjectDetailController::loadTargetPersonCount() {
  target_person_count_ = co_await impl_->targets->getProjectTargetPersonCount(project_.id);
}

bool FcProjectDetailController::ensureModelsAndEnginesReady() {
  if (enginesInitialized()) return true;
  inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("模型尚未初始化，请稍后再试"));
  return false;
}

AsyncTask<void> FcProjectDetailController::setFileNameAutoNamedFlag(bool flag) {
  co_await impl_->projects->updateFileNameAutoNamedFlag(project_.id, flag);
  is_file_name_auto_named_ = flag;
  project_ = project_.copyWith(std::nullopt, std::nullopt, std::nullopt, flag);
  emit changed();
}

void FcProjectDetailController::clearNamedCoverFiles() {
  const QString folder = QDir(project_.path).filePath(QStringLiteral("named_covers"));
  if (!project_.path.isEmpty() && QFileInfo(folder).isDir()) QDir(folder).removeRecursively();
}

void FcProjectDetailController::cancelClustering() {
  clustering_cancelled_ = true;
  if (services_.engine) services_.engine->cancelAllFaceTasks();
}

void FcProjectDetailController::cancelImportTargetPerson() {
  import_cancelled_ = true;
  if (services_.engine) services_.engine->cancelAllFaceTasks();
}

void FcProjectDetailController::cancelExport() { export_cancelled_ = true; }

void FcProjectDetailController::cancelOcrAutoNaming() {
  ocr_naming_cancelled_ = true;
  if (services_.engine) services_.engine->cancelAllFaceTasks();
}

void FcProjectDetailController::emitProgress() {
  bus().emitEvent(events::kFcClusterProgress,
                  FcClusterProgressEvent{project_.id, clustering_progress_, clustering_status_, is_clustering_});
}

void FcProjectDetailController::emitImportProgress() {
  bus().emitEvent(events::kFcTargetPersonImportProgress,
                  FcTargetPersonImportProgressEvent{project_.id, import_progress_, import_status_,
                                                    is_importing_target_persons_});
}

void FcProjectDetailController::emitExportProgress(const QString& message, bool isRunning, double progress) {
  bus().emitEvent(events::kFcExportProgress, FcExportProgressEvent{project_.id, progress, message, isRunning});
}

void FcProjectDetailController::emitOcrProgress(int current, int total, const QString& message, bool isRunning) {
  bus().emitEvent(events::kFcOcrAutoNameProgress,
                  FcOcrAutoNameProgressEvent{project_.id, current, total, message, isRunning});
}

QFuture<void> FcProjectDetailController::resetClustering() { return runReset(); }

AsyncTask<void> FcProjectDetailController::runReset() {
  std::exception_ptr failure;
  try {
    co_await impl_->clusters->resetClustering(project_.id);
    co_await setFileNameAutoNamedFlag(false);
    clearNamedCoverFiles();
    co_await refreshProject();
    bus().emitEvent(events::kFcProjectUpdated, project_.id);
    inform(FcNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("已清除所有人物数据，可以重新开始分片"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      if (isAiEngineInferenceFailed(e) && services_.trackAiEngineError) {
        services_.trackAiEngineError(DataError(withoutPaths(errorText(e))));
      }
      inform(FcNotice::Severity::Error, QStringLiteral("错误"), aiEngineUserMessage(e, QStringLiteral("重新分片失败: ")));
      qWarning().noquote() << QStringLiteral("重新分片错误: ") + errorText(e);
    }
  }
}

}  // namespace zv::fc

#include "moc_fc_project_detail_controller.cpp"

/*
 * Keeps the photo selection of one project and runs its deletes and imports. Picked files, a
 * picked folder and dropped paths all lead to importImages, which checks the files in small
 * parallel batches, stores the readable ones, updates the project's counts, announces the import
 * and then starts filling in missing photo sizes. cancelImport shares only a flag with that
 * coroutine, which looks at it between steps. The loading display is reached through optional
 * hooks, and messages go out as notice().
 */
#include "controller/face_cluster/fc_uncluster_controller.h"
#include "service/errors/error_format.h"

#include "controller/face_cluster/fc_engine_port.h"
#include "controller/photo_import/photo_import_entry.h"
#include "data/database.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"
#include "utils/import_path_filter.h"
#include "utils/photo_file_check.h"

#include <QDebug>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>

namespace zv::fc {

namespace {

QFuture<void> pause(QObject* context, int ms) {
  // QPromise can only be moved, so shared ownership lets the timer's lambda hold it until it
  // fires. The wait does not block the thread.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(ms, context, [promise] { promise->finish(); });
  return promise->future();
}

}  // namespace

FcUnclusterController::FcUnclusterController(Project project, FcFaceEngine* engine, AppDatabase* database,
                                             QObject* parent)
    : QObject(parent), project_(std::move(project)), engine_(engine) {
  // A null database selects the application's shared instance. The engine pointer may be null as
  // well; only the filling in of photo sizes uses it.
  AppDatabase& db = database ? *database : AppDatabase::instance();
  projects_repo_ = std::make_unique<ProjectRepository>(db);
  images_repo_ = std::make_unique<ImageRepository>(db);
}

FcUnclusterController::~FcUnclusterController() = default;

void FcUnclusterController::setViewHooks(FcUnclusterViewHooks hooks) { hooks_ = std::move(hooks); }

void FcUnclusterController::toggleSelection(qint64 imageId, int index, const QList<ImageModel>& images,
                                            bool isCtrlPressed, bool isShiftPressed) {
  // Shift adds the range to the selection already there: anchor 5 and index 2 add rows 2 to 5. An
  // anchor beyond a list that has since shrunk is ignored, and the click counts as a Ctrl or plain
  // one.
  if (isShiftPressed && image_anchor_ && *image_anchor_ < images.size()) {
    const int from = std::min(*image_anchor_, index);
    const int to = std::min(int(images.size()) - 1, std::max(*image_anchor_, index));
    for (int i = std::max(0, from); i <= to; ++i) selected_image_ids_.insert(images[i].id);
  } else if (isCtrlPressed) {
    // remove() reports whether the id was there, which makes this one line a toggle.
    if (!selected_image_ids_.remove(imageId)) selected_image_ids_.insert(imageId);
  } else {
    selected_image_ids_ = {imageId};
  }
  // Moves on Shift clicks too, so the next range starts from this click.
  image_anchor_ = index;
  emit changed();
}

void FcUnclusterController::selectAllImages(const QList<ImageModel>& images) {
  selected_image_ids_.clear();
  for (const ImageModel& m : images) selected_image_ids_.insert(m.id);
  // An empty list leaves the anchor as it was.
  if (!images.isEmpty()) image_anchor_ = int(images.size()) - 1;
  emit changed();
}

void FcUnclusterController::clearSelection() {
  selected_image_ids_.clear();
  image_anchor_.reset();
  emit changed();
}

// Stops nothing by itself: the import notices the flag at its next check. The loading display is
// released here at once, which is why importImages leaves it alone after a cancel.
void FcUnclusterController::cancelImport() {
  import_cancelled_ = true;
  if (hooks_.releaseLoading) hooks_.releaseLoading();
}

QFuture<void> FcUnclusterController::deleteSelectedImages(QList<ImageModel> images) { return runDelete(images); }

AsyncTask<void> FcUnclusterController::runDelete(QList<ImageModel> images) {
  if (selected_image_ids_.isEmpty()) co_return;
  QList<qint64> ids;
  for (const ImageModel& m : images) {
    // Only photos in the given list are deleted; a selected id outside it is passed over.
    if (selected_image_ids_.contains(m.id)) ids << m.id;
  }
  QString error;
  try {
    co_await images_repo_->deleteImages(ids);
    // Cleared only after the delete went through, so a failed delete keeps the selection for
    // another try.
    selected_image_ids_.clear();
    image_anchor_.reset();
    co_await projects_repo_->updateProjectStats(project_.id);
    bus().emitEvent(events::kFcImagesDeleted, project_.id);
    emit changed();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("删除照片失败: ") + errorText(e);
    error = formatUserError(e);
  }
  // A null string stands for success; the handler above fills it on failure.
  if (!error.isNull()) {
    emit notice(FcNotice{FcNotice::Severity::Error, QStringLiteral("删除失败"), QStringLiteral("删除照片时发生错误: ") + error});
  }
}

PhotoPickHooks FcUnclusterController::pickHooks() const { return {hooks_.pickImageFiles, hooks_.pickFolder}; }

QFuture<void> FcUnclusterController::selectPhotos() {
  return importPickedPhotos(pickHooks(), [this](QStringList files) { return QFuture<void>(importImages(files)); });
}

QFuture<void> FcUnclusterController::selectFolder() {
  return importPickedFolder(pickHooks(), kJpegPngExtensions(),
                            [this](QStringList files) { return QFuture<void>(importImages(files)); });
}

QFuture<void> FcUnclusterController::importFromDroppedImagePaths(QStringList paths) {
  return importDroppedPaths(std::move(paths), [this](QStringList files) { return QFuture<void>(importImages(files)); });
}

AsyncTask<void> FcUnclusterController::importImages(QStringList paths) {
  QStringList kept;
  for (const QString& p : paths) {
    // Files skipped by name leave without a word: they count neither in the total nor among the
    // unreadable ones.
    if (!shouldSkipFileByName(p)) kept << p;
  }
  if (kept.isEmpty()) co_return;
  const int total = int(kept.size());
  // Clears a cancel left over from an earlier import, which would otherwise end this one before
  // its first batch.
  import_cancelled_ = false;
  auto progressText = [total](int done) { return QStringLiteral("正在导入照片 (%1/%2)").arg(done).arg(total); };
  if (hooks_.showLoading) hooks_.showLoading(progressText(0), [this] { cancelImport(); });
  QString failure;
  QStringList unreadable;
  try {
    co_await pause(this, 100);
    QList<ImageInsertItem> records;
    int done = 0;
    // With 10 files the batches start at 0, 4 and 8, the last holding two. The cancel is checked
    // between batches, so checks already started are still waited for.
    for (int start = 0; start < total && !import_cancelled_; start += 4) {
      // The photo's row, or why it is none.
      using Checked = std::pair<std::optional<ImageInsertItem>, QString>;
      QList<QFuture<Checked>> running;
      for (int i = start; i < std::min(total, start + 4); ++i) {
        const QString path = kept[i];
        // Runs on a pool thread, so it captures only its own copy of the path and touches no state
        // of the controller.
        running << QtConcurrent::run([path]() -> Checked {
          // A damaged file or a text named ".jpg" is no photo to cluster.
          if (const std::optional<QString> why = photoFileDamage(path)) return {std::nullopt, *why};
          ImageInsertItem item;
          item.path = path;
          item.fileSize = QFileInfo(path).size();
          return {item, {}};
        });
      }
      // Awaited in starting order, so the rows and the unreadable names follow the order of the
      // files, whichever check ends first.
      for (qsizetype k = 0; k < running.size(); ++k) {
        // This verdict stands if the check throws: the file is then listed as unreadable and the
        // import goes on.
        Checked checked{std::nullopt, QStringLiteral("无法读取文件")};
        try {
          checked = co_await running[k];
        } catch (const std::exception& e) {
          qWarning().noquote() << QStringLiteral("处理图片失败: %1, 错误: %2").arg(kept[start + k], errorText(e));
        }
        if (checked.first) {
          records << *checked.first;
        } else {
          unreadable << QStringLiteral("%1（%2）").arg(QFileInfo(kept[start + k]).fileName(), checked.second);
        }
        ++done;
        if (hooks_.setLoadingMessage && !import_cancelled_) hooks_.setLoadingMessage(progressText(done));
      }
    }
    if (!records.isEmpty() && !import_cancelled_) {
      if (hooks_.setLoadingMessage) hooks_.setLoadingMessage(QStringLiteral("正在保存照片信息..."));
      co_await images_repo_->batchInsertImages(records, project_.id);
    }
    // The cancel is not tested here: one that arrives during the insert leaves the rows stored,
    // and the counts and the event must still follow.
    if (!records.isEmpty()) {
      if (hooks_.setLoadingMessage && !import_cancelled_) hooks_.setLoadingMessage(QStringLiteral("正在更新项目信息..."));
      co_await projects_repo_->updateProjectStats(project_.id);
      bus().emitEvent(events::kFcImagesImported, project_.id);
      // Not awaited, so the import ends without waiting for the sizes; the member holds on to the
      // running task.
      dimension_fill_ = fillMissingDimensions();
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("导入照片失败: ") + errorText(e);
    failure = formatUserError(QStringLiteral("导入照片失败: "), e);
  }
  if (!failure.isNull() && !import_cancelled_) {
    emit notice(FcNotice{FcNotice::Severity::Error, QStringLiteral("导入失败"), failure});
  } else if (!unreadable.isEmpty() && !import_cancelled_) {
    // With 10 files of which 2 are unreadable, the title reports 8 imported and 2 not.
    emit notice(FcNotice{FcNotice::Severity::Warning,
                         QStringLiteral("成功导入%1张照片，%2张无法读取").arg(total - unreadable.size()).arg(unreadable.size()),
                         unreadableFilesLine(), unreadable});
  }
  emit changed();
  if (!import_cancelled_ && hooks_.releaseLoading) hooks_.releaseLoading();
}

// Works through every photo of the project without a stored size, not just those of the last
// import. A photo whose file is missing or whose size cannot be read keeps its gap and is tried
// again after the next import.
AsyncTask<void> FcUnclusterController::fillMissingDimensions() {
  try {
    const QList<ImageModel> photos = co_await images_repo_->getImagesWithoutDimensions(project_.id);
    if (photos.isEmpty() || !engine_) co_return;
    for (const ImageModel& m : photos) {
      if (!QFileInfo(m.path).isFile()) continue;
      bool ok = true;
      bridge::ImageDimensions size;
      try {
        size = co_await engine_->imageDimensions(m.path);
      } catch (const std::exception&) {
        ok = false;
      }
      // Lies outside the inner try, so an unreadable photo is skipped while a database failure
      // ends the whole pass.
      if (ok) co_await images_repo_->updateImageDimensions(m.id, int(size.width), int(size.height));
    }
    // The same event as after the insert, sent a second time so that listeners learn of the sizes.
    bus().emitEvent(events::kFcImagesImported, project_.id);
  } catch (const std::exception& e) {
    // Only logged, since the photos themselves are already imported.
    qDebug().noquote() << QStringLiteral("[fc] 补全照片尺寸失败: ") + errorText(e);
  }
}

}  // namespace zv::fc

#include "moc_fc_uncluster_controller.cpp"

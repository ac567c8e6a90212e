// Person export (a folder per confirmed person) and avatar export.
#include "controller/face_cluster/fc_detail_internal.h"
#include "service/errors/error_format.h"
#include "controller/face_cluster/fc_engine_port.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "data/face_cluster/fc_sql.h"
#include "service/errors/ai_engine_error.h"
#include "service/export/export_file_writer.h"
#include "service/export/running_exports.h"
#include "service/preview_cache/face_avatar_batch.h"
#include "utils/data_errors.h"
#include "utils/export_name.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace zv::fc {

namespace {

std::array<std::optional<float>, 10> landmarksOf(const FaceModel& f) {
  auto v = [](const std::optional<double>& d) { return d ? std::optional<float>(float(*d)) : std::nullopt; };
  return {v(f.leftEyeX), v(f.leftEyeY), v(f.rightEyeX), v(f.rightEyeY), v(f.noseX),
          v(f.noseY),    v(f.leftMouthX), v(f.leftMouthY), v(f.rightMouthX), v(f.rightMouthY)};
}

// A photo as the export writes it: the JPEG of at most maxSize, or empty to
// copy the source (also when the resize fails).
AsyncTask<QByteArray> resizedOrEmpty(FcFaceEngine* engine, QString path, int maxSize) {
  if (maxSize <= 0 || !engine) co_return QByteArray();
  QByteArray bytes;
  try {
    QFuture<QByteArray> resized = engine->resizeImage(path, quint32(maxSize), 85);
    bytes = co_await resized;
  } catch (const std::exception&) {
    bytes.clear();
  }
  co_return bytes;
}

}  // namespace

QFuture<void> FcProjectDetailController::exportClusters(FcExportOptions options) { return runExportClusters(options); }

// Files are read and written on the export worker, one at a time: the
// window keeps turning, progress follows every file, and a cancel stops the
// run once the file being written is complete.
AsyncTask<void> FcProjectDetailController::runExportClusters(FcExportOptions o) {
  export_cancelled_ = false;
  FcFaceEngine* engine = services_.engine;
  std::exception_ptr failure;
  bool cancelled = false;
  std::optional<RunningExportScope> running;
  try {
    const QList<ClusterModel> all = co_await impl_->clusters->getProjectClusters(project_.id);
    const bool filter = o.selectedClusterIds && !o.selectedClusterIds->isEmpty();
    QList<ClusterModel> persons;
    bool anySuspected = false;
    for (const ClusterModel& c : all) {
      anySuspected = anySuspected || c.isIsolated;
      if (!c.isIsolated && (!filter || o.selectedClusterIds->contains(c.id))) persons << c;
    }
    if (persons.isEmpty()) {
      const QString text = anySuspected ? QStringLiteral("疑似分类中的人物不会参与导出") : QStringLiteral("没有人物可导出");
      emitExportProgress(text, false, 0);
      inform(FcNotice::Severity::Warning, QStringLiteral("提示"), text);
      export_cancelled_ = false;
      co_return;
    }
    QSet<qint64> groupIds;
    if (o.groupPhotoMode == 2) {
      groupIds = co_await impl_->clusters->getGroupPhotoImageIdsByClusterIds(project_.id, o.minGroupPhotoFaces,
                                                                             o.selectedClusterIds);
    }
    const bool sceneMode = o.sceneSubfolders && project_.isSceneSplit;
    FcExportSceneFolders scenes;
    if (sceneMode) scenes = co_await impl_->scenes->mapImageIdToExportSceneFolderNames(project_.id);
    auto foldersOf = [&](qint64 imageId) -> QStringList {
      if (!sceneMode) return {QString()};
      const QStringList names = scenes.byImageId.value(imageId);
      return names.isEmpty() ? QStringList{scenes.unassignedFolderName} : names;
    };
    QHash<qint64, QList<ImageModel>> photosOf;
    int total = int(groupIds.size());
    for (const ClusterModel& c : persons) {
      QList<ImageModel> photos;
      for (const ImageModel& m : co_await impl_->clusters->getClusterImages(c.id)) {
        if (!groupIds.contains(m.id)) photos << m;
      }
      for (const ImageModel& m : photos) total += int(foldersOf(m.id).size());
      photosOf.insert(c.id, photos);
    }
    if (total == 0) {
      emitExportProgress(QStringLiteral("没有可导出的照片"), false, 0);
      inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有可导出的照片"));
      export_cancelled_ = false;
      co_return;
    }
    // Quitting stops the run after its current file, as a cancel does.
    QPointer<FcProjectDetailController> self(this);
    running.emplace(QStringLiteral("人脸分片导出"), total, [self] {
      if (self) self->cancelExport();
    });
    QFuture<void> madeRoot = makeExportFolder(o.outputDir, {});
    co_await madeRoot;
    emitExportProgress(QStringLiteral("准备开始导出..."), true, 0);
    QSet<QString> used;
    QHash<qint64, QString> folderOf;
    for (const ClusterModel& c : persons) {
      const QString name = c.name ? *c.name : QStringLiteral("人物%1").arg(c.id);
      folderOf.insert(c.id, uniqueExportName(sanitizeExportName(name, QStringLiteral("人物%1").arg(c.id)), used));
    }
    auto targetName = [&](const ImageModel& m) {
      const QFileInfo info(m.path);
      return o.maxSize > 0 ? info.completeBaseName() + QStringLiteral(".jpg") : info.fileName();
    };
    auto cancelNow = [&] {
      if (!export_cancelled_) return false;
      cancelled = true;
      return true;
    };
    int done = 0;
    if (!groupIds.isEmpty()) {
      QString groupName = QStringLiteral("合照");
      for (int n = 2; used.contains(groupName); ++n) groupName = QStringLiteral("合照_%1").arg(n);
      QFuture<void> madeGroup = makeExportFolder(o.outputDir, {groupName});
      co_await madeGroup;
      int n = 0;
      for (const ImageModel& m : co_await impl_->clusters->getImagesByIds(QList<qint64>(groupIds.begin(), groupIds.end()))) {
        ++n;
        if (cancelNow()) break;
        ++done;
        ExportFileJob job;
        job.root = o.outputDir;
        job.folders = {groupName};
        job.fileName = targetName(m);
        job.source = m.path;
        job.existing = ExportFileJob::Existing::keep;
        QFuture<QByteArray> bytes = resizedOrEmpty(engine, m.path, o.maxSize);
        job.bytes = co_await bytes;
        QFuture<ExportFileOutcome> writing = writeExportFile(job);
        const ExportFileOutcome outcome = co_await writing;
        if (outcome != ExportFileOutcome::written) continue;
        running->progress(done);
        emitExportProgress(QStringLiteral("正在导出合照 第 %1 张").arg(n), true, double(done) / total);
      }
    }
    for (const ClusterModel& c : persons) {
      if (cancelled || cancelNow()) break;
      const QList<ImageModel> photos = photosOf.value(c.id);
      if (photos.isEmpty()) continue;
      const QString folderName = folderOf.value(c.id);
      QFuture<void> madeFolder = makeExportFolder(o.outputDir, {folderName});
      co_await madeFolder;
      if (o.exportAvatars) {
        ExportFileJob cover;
        cover.root = o.outputDir;
        cover.folders = {folderName};
        cover.fileName = o.useNamedAvatarAsCover ? QStringLiteral("cluster_cover_%1.jpg").arg(folderName)
                                                 : QStringLiteral("cluster_cover.jpg");
        if (o.useNamedAvatarAsCover && c.namedCoverImagePath && !c.namedCoverImagePath->isEmpty()) {
          const QString named = *c.namedCoverImagePath;
          if (QFileInfo::exists(named)) {
            try {
              const QString ext = QFileInfo(named).suffix().toLower();
              if (o.maxSize == 0 && (ext == "jpg" || ext == "jpeg")) {
                cover.source = named;
              } else if (engine) {
                quint32 side = quint32(o.maxSize);
                if (side == 0) {
                  QFuture<bridge::ImageDimensions> measuring = engine->imageDimensions(named);
                  const bridge::ImageDimensions d = co_await measuring;
                  side = std::max(d.width, d.height);
                }
                QFuture<QByteArray> resized = engine->resizeImage(named, side, 85);
                cover.bytes = co_await resized;
              }
              if (!cover.source.isEmpty() || !cover.bytes.isEmpty()) {
                QFuture<ExportFileOutcome> writing = writeExportFile(cover);
                co_await writing;
              }
            } catch (const std::exception& e) {
              qWarning().noquote() << QStringLiteral("导出命名封面失败: ") + errorText(e);
            }
          }
        } else if (c.representativeFaceId && engine) {
          const std::optional<FaceModel> face = co_await impl_->clusters->getRepresentativeFace(*c.representativeFaceId);
          if (face && face->image) {
            if (face->image->path.isEmpty()) {
              qWarning().noquote() << QStringLiteral("代表人脸缺少图片路径，跳过封面生成: clusterId=%1").arg(c.id);
            } else {
              try {
                QFuture<QByteArray> avatar =
                    engine->extractFaceAvatar(face->image->path, float(face->x), float(face->y), float(face->width),
                                              float(face->height), landmarksOf(*face), 256);
                cover.bytes = co_await avatar;
                QFuture<ExportFileOutcome> writing = writeExportFile(cover);
                co_await writing;
              } catch (const std::exception& e) {
                qWarning().noquote() << QStringLiteral("生成头像失败: ") + errorText(e);
              }
            }
          }
        }
      }
      int j = 0;
      for (const ImageModel& m : photos) {
        ++j;
        if (cancelNow()) break;
        const QStringList targets = foldersOf(m.id);
        ExportFileJob job;
        job.root = o.outputDir;
        job.fileName = targetName(m);
        job.source = m.path;
        job.existing = ExportFileJob::Existing::rename;
        QFuture<QByteArray> bytes = resizedOrEmpty(engine, m.path, o.maxSize);
        job.bytes = co_await bytes;
        for (int k = 0; k < targets.size(); ++k) {
          if (cancelNow()) break;
          job.folders = {folderName, sceneMode ? targets[k] : QString()};
          QFuture<ExportFileOutcome> writing = writeExportFile(job);
          const ExportFileOutcome outcome = co_await writing;
          if (outcome == ExportFileOutcome::sourceMissing) {
            // A photo gone since the clustering counts as done everywhere.
            done += int(targets.size()) - k;
            break;
          }
          ++done;
          running->progress(done);
          emitExportProgress(QStringLiteral("正在导出 %1 的第 %2 张照片").arg(folderName).arg(j), true,
                             double(done) / total);
        }
        if (cancelled) break;
      }
    }
    if (cancelled) {
      emitExportProgress(QStringLiteral("已取消"), false, 0);
    } else {
      emitExportProgress(QStringLiteral("导出完成"), false, 1);
      inform(FcNotice::Severity::Success, QStringLiteral("成功"),
             QStringLiteral("已导出 %1 个人物到: %2").arg(persons.size()).arg(o.outputDir));
      if (hooks_.openFolder) hooks_.openFolder(o.outputDir);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !export_cancelled_) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      emitExportProgress(formatUserError(QStringLiteral("导出失败: "), e), false, 0);
      if (isAiEngineInferenceFailed(e) && services_.trackAiEngineError) {
        services_.trackAiEngineError(DataError(withoutPaths(errorText(e))));
      }
      inform(FcNotice::Severity::Error, QStringLiteral("错误"), aiEngineUserMessage(e, QStringLiteral("导出失败: ")));
      qWarning().noquote() << QStringLiteral("导出错误: ") + errorText(e);
    }
  } else if (failure) {
    emitExportProgress(QStringLiteral("已取消"), false, 0);
  }
  export_cancelled_ = false;
}

QFuture<void> FcProjectDetailController::exportAllAvatars(QString outputDir) { return runExportAllAvatars(outputDir); }

AsyncTask<void> FcProjectDetailController::runExportAllAvatars(QString outputDir) {
  export_cancelled_ = false;
  std::exception_ptr failure;
  try {
    const QString avatarFolder = QStringLiteral("头像");
    const QString folder = QDir(outputDir).filePath(avatarFolder);
    QFuture<void> madeFolder = makeExportFolder(outputDir, {avatarFolder});
    co_await madeFolder;
    struct Entry {
      FaceModel face;
      QString name;
    };
    QList<Entry> entries;
    QSet<QString> used;
    for (const ClusterModel& c : co_await impl_->clusters->getProjectClusters(project_.id)) {
      if (c.isIsolated || !c.representativeFaceId) continue;
      const std::optional<FaceModel> face = co_await impl_->clusters->getRepresentativeFace(*c.representativeFaceId);
      if (!face || !face->image) continue;
      const QString trimmed = c.name ? c.name->trimmed() : QString();
      const QString name = trimmed.isEmpty() ? QStringLiteral("人物%1").arg(c.id) : trimmed;
      entries << Entry{*face, uniqueExportName(sanitizeExportName(name, QStringLiteral("未命名人物")), used)};
    }
    if (!entries.isEmpty()) emitExportProgress(QStringLiteral("准备导出头像..."), true, 0);
    entries.removeIf([](const Entry& e) { return e.face.image->path.isEmpty(); });
    if (entries.isEmpty()) {
      emitExportProgress(QStringLiteral("没有可导出的头像"), false, 0);
      inform(FcNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有可导出的头像"));
      export_cancelled_ = false;
      co_return;
    }
    QList<FaceAvatarBatchItem> items;
    for (const Entry& e : entries) {
      FaceAvatarBatchItem item;
      item.imagePath = e.face.image->path;
      item.left = e.face.x;
      item.top = e.face.y;
      item.width = e.face.width;
      item.height = e.face.height;
      const auto marks = landmarksOf(e.face);
      for (size_t k = 0; k < marks.size(); ++k) {
        if (marks[k]) item.landmarks[k] = double(*marks[k]);
      }
      item.avatarSize = 256;
      items << item;
    }
    auto onProgress = [this](int done, int total) {
      emitExportProgress(QStringLiteral("正在裁剪头像 %1/%2").arg(done).arg(total), true,
                         total > 0 ? done * 0.5 / total : 0);
    };
    // One awaited future, not a choice between two co_await expressions:
    // GCC 12 frees the chosen result before it is copied.
    QFuture<QList<QByteArray>> batch = services_.extractFaceAvatarsBatch
                                           ? services_.extractFaceAvatarsBatch(items, true, onProgress)
                                           : extractFaceAvatarsBatch(items, true, onProgress);
    const QList<QByteArray> avatars = co_await batch;
    const int count = int(entries.size());
    int exported = 0;
    bool cancelled = false;
    for (int i = 0; i < avatars.size() && i < count; ++i) {
      if (export_cancelled_) {
        emitExportProgress(QStringLiteral("已取消"), false, exported * 0.5 / count + 0.5);
        cancelled = true;
        break;
      }
      if (avatars[i].isEmpty()) continue;
      ExportFileJob job;
      job.root = outputDir;
      job.folders = {avatarFolder};
      job.fileName = entries[i].name + QStringLiteral(".jpg");
      job.bytes = avatars[i];
      bool written = false;
      try {
        QFuture<ExportFileOutcome> writing = writeExportFile(job);
        co_await writing;
        written = true;
      } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("导出头像失败(%1): %2").arg(entries[i].name, errorText(e));
      }
      if (written) {
        ++exported;
        emitExportProgress(QStringLiteral("已导出 %1 / %2 个头像").arg(exported).arg(count), true,
                           exported * 0.5 / count + 0.5);
      }
    }
    if (!cancelled) {
      emitExportProgress(QStringLiteral("导出完成"), false, 1);
      inform(FcNotice::Severity::Success, QStringLiteral("成功"),
             QStringLiteral("已导出 %1 / %2 个头像到: %3").arg(exported).arg(count).arg(folder));
      if (hooks_.openFolder) hooks_.openFolder(folder);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      emitExportProgress(formatUserError(QStringLiteral("导出失败: "), e), false, 0);
      inform(FcNotice::Severity::Error, QStringLiteral("错误"), formatUserError(QStringLiteral("导出头像失败: "), e));
      qWarning().noquote() << QStringLiteral("导出所有头像错误: ") + errorText(e);
    }
  }
  export_cancelled_ = false;
}

}  // namespace zv::fc

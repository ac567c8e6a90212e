#include "service/preview_cache/project_cover_avatars.h"

#include "utils/future_chain.h"
#include "service/preview_cache/face_avatar_batch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace zv {

namespace {

using Results = QList<std::optional<QString>>;

void pruneCoverFolder(const QString& folder, const QSet<QString>& keep) {
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& info : files) {
    if (info.fileName().endsWith(QStringLiteral(".jpg")) && !keep.contains(info.fileName())) {
      QFile::remove(info.filePath());
    }
  }
}

FaceAvatarBatchItem batchItem(const CoverFace& face) {
  FaceAvatarBatchItem item;
  item.imagePath = *face.imagePath;
  item.left = face.box.left();
  item.top = face.box.top();
  item.width = face.box.width();
  item.height = face.box.height();
  for (int i = 0; i < 5; ++i) {
    if (!face.landmarks[i]) continue;
    item.landmarks[2 * i] = face.landmarks[i]->x();
    item.landmarks[2 * i + 1] = face.landmarks[i]->y();
  }
  item.avatarSize = kCoverAvatarSize;
  return item;
}

}  // namespace

std::optional<QString> photoSignature(const QString& photoPath) {
  const QFileInfo info(photoPath);
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('_') + QString::number(info.size());
}

QFuture<QList<std::optional<QString>>> resolveProjectCoverAvatars(const QList<CoverFace>& faces,
                                                                  const QString& projectFolder) {
  Results results(faces.size());
  if (faces.isEmpty() || projectFolder.isEmpty()) return QtFuture::makeReadyFuture(results);
  const QString folder = QDir(projectFolder).filePath(QString::fromLatin1(kCoverCacheFolderName));
  if (!QDir().mkpath(folder)) return QtFuture::makeReadyFuture(results);

  QSet<QString> keep;
  QList<FaceAvatarBatchItem> items;
  QList<QPair<int, QString>> queued;  // face position, target file
  for (int i = 0; i < faces.size(); ++i) {
    const CoverFace& face = faces[i];
    if (!face.imagePath || face.imagePath->isEmpty() || !(face.box.width() > 0) || !(face.box.height() > 0)) continue;
    const std::optional<QString> signature = photoSignature(*face.imagePath);
    if (!signature) continue;
    const QString name = QStringLiteral("f%1_%2_v3.jpg").arg(face.id).arg(*signature);
    keep.insert(name);
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)) {
      results[i] = path;
    } else {
      items << batchItem(face);
      queued << qMakePair(i, path);
    }
  }

  auto promise = std::make_shared<QPromise<Results>>();
  promise->start();
  auto finish = [promise, folder, keep](const Results& done) {
    // Not awaited: the caller needs only the paths, and the pruning runs to
    // its end on the pool whether or not anyone holds its future.
    const QFuture<void> pruning = QtConcurrent::run([folder, keep] { pruneCoverFolder(folder, keep); });
    Q_UNUSED(pruning);
    promise->addResult(done);
    promise->finish();
  };
  if (items.isEmpty()) {
    finish(results);
    return promise->future();
  }
  whenFinished(
      QCoreApplication::instance(), extractFaceAvatarsBatch(items, false),
      [results, queued, finish](QList<QByteArray> avatars) mutable {
        for (int k = 0; k < avatars.size() && k < queued.size(); ++k) {
          if (avatars[k].isEmpty()) continue;
          QFile file(queued[k].second);
          if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(avatars[k]) == avatars[k].size()) {
            results[queued[k].first] = queued[k].second;
          } else {
            // A partial file would be taken for a good avatar next time.
            file.remove();
          }
        }
        finish(results);
      },
      [results, finish](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          qDebug().noquote() << QStringLiteral("封面头像生成失败: ") + QString::fromUtf8(e.what());
        } catch (...) {
          qDebug().noquote() << QStringLiteral("封面头像生成失败");
        }
        finish(results);
      });
  return promise->future();
}

}  // namespace zv

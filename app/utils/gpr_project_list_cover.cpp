/*
 * Finds the cover image for a photo in its project folder, or has one made and stores it there.
 * The photo's modification time and size form the cover's file name, so a changed photo misses the
 * old cover and leads to a new one. File checks and writing run on worker threads, while the
 * thumbnail maker is called on the application's thread. Failures end as an empty result, not as
 * an exception in the returned future.
 */
#include "utils/gpr_project_list_cover.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

// No path means the photo could not be stamped; a path with exists false is where a new cover
// belongs.
struct CoverLookup {
  std::optional<QString> path;
  bool exists = false;
};

QFuture<std::optional<QString>> noCover() { return QtFuture::makeReadyFuture(std::optional<QString>()); }

void logCoverFailure(const QString& text) { qDebug().noquote() << QStringLiteral("GPR 列表封面生成失败: ") + text; }

}  // namespace

std::optional<QString> gprCoverSourceSignature(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return std::nullopt;
  const QDateTime modified = info.lastModified();
  if (!modified.isValid()) return std::nullopt;
  // A photo of 5120 bytes modified at 1000 ms gives "1000_5120". A replacement with the same time
  // and size would count as unchanged.
  return QStringLiteral("%1_%2").arg(modified.toMSecsSinceEpoch()).arg(info.size());
}

void pruneStaleGprListCovers(const QString& projectFolder, const QString& keptName) {
  const QFileInfoList entries = QDir(projectFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& e : entries) {
    const QString name = e.fileName();
    if (name.startsWith(QLatin1String("list_cover_")) && name.endsWith(QLatin1String(".jpg")) && name != keptName) {
      QFile::remove(e.absoluteFilePath());
    }
  }
}

QFuture<std::optional<QString>> resolveGprProjectListCover(const QString& source, const QString& projectFolder,
                                                           const GprCoverThumbnailMaker& makeThumbnail) {
  // These cases finish at once, without touching the disk.
  if (source.isEmpty() || projectFolder.isEmpty() || !makeThumbnail) return noCover();
  // File status off the event loop; the engine is asked on it.
  return QtConcurrent::run([source, projectFolder] {
           CoverLookup l;
           const std::optional<QString> signature = gprCoverSourceSignature(source);
           if (!signature) return l;
           l.path = QDir(projectFolder).filePath(QStringLiteral("list_cover_") + *signature + QStringLiteral(".jpg"));
           l.exists = QFileInfo::exists(*l.path);
           return l;
         })
      .then(QCoreApplication::instance(),
            [source, projectFolder, makeThumbnail](CoverLookup l) -> QFuture<std::optional<QString>> {
              // Either there is nothing to make a cover from, or the cover is already there; the
              // maker is skipped in both cases.
              if (!l.path || l.exists) return QtFuture::makeReadyFuture(l.path);
              QFuture<QByteArray> made;
              try {
                // The maker can fail by throwing here or through its future; the handlers chained
                // below see only the second kind.
                made = makeThumbnail(source);
              } catch (const std::exception& e) {
                logCoverFailure(QString::fromUtf8(e.what()));
                return noCover();
              }
              const QString coverPath = *l.path;
              return made
                  .then(QtFuture::Launch::Async,
                        [coverPath, projectFolder](const QByteArray& bytes) -> std::optional<QString> {
                          if (bytes.isEmpty()) return std::nullopt;
                          // Whole or not at all: a later look-up trusts any file of that name.
                          QSaveFile file(coverPath);
                          // QSaveFile writes to a temporary file, and commit puts it under the
                          // final name. A short write returns before commit, so no partial cover
                          // appears.
                          if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                            logCoverFailure(QStringLiteral("无法写入 ") + coverPath);
                            return std::nullopt;
                          }
                          // Pruning starts only once the new cover is in place. Its future is
                          // dropped, so the caller gets the path without waiting for old files to
                          // go.
                          const QString kept = QFileInfo(coverPath).fileName();
                          (void)QtConcurrent::run([projectFolder, kept] { pruneStaleGprListCovers(projectFolder, kept); });
                          return coverPath;
                        })
                  .onFailed([](const std::exception& e) -> std::optional<QString> {
                    logCoverFailure(QString::fromUtf8(e.what()));
                    return std::nullopt;
                  })
                  .onFailed([]() -> std::optional<QString> {
                    // Reached by exceptions that do not derive from std::exception.
                    logCoverFailure(QStringLiteral("未知错误"));
                    return std::nullopt;
                  });
            })
      .unwrap();
}

}  // namespace zv

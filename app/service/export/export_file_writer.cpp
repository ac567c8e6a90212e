/*
 * Writes export files on a shared pool, building the target path part by part and refusing one
 * that leaves the root before the disk is changed. writeExportFile queues a job whose body is
 * writeExportFileNow; makeExportFolder uses the same pool and path check. Content comes from
 * memory or is copied in chunks from the source, and goes through a QSaveFile, so the target
 * changes at commit(). Failures are thrown as FileSystemError and reach the caller through the
 * future.
 */
#include "service/export/export_file_writer.h"

#include "utils/application_pool.h"
#include "utils/data_errors.h"
#include "utils/export_name.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

constexpr qint64 kCopyChunk = qint64(4) << 20;

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// filePath() returns an absolute `name` unchanged and keeps ".." parts, so the joined path is
// checked and not `name` alone.
QString under(const QString& root, const QString& folder, const QString& name) {
  const QString path = QDir(folder).filePath(name);
  if (!isStrictlyInside(root, path)) throw FileSystemError(QStringLiteral("导出路径超出导出目录: ") + name);
  return path;
}

// Why a write failed, in the user's words.
QString writeFailureReason(const QString& folder, const QFileDevice& file) {
  if (!QFileInfo(folder).isWritable()) return QStringLiteral("文件夹不可写入");
  if (file.error() == QFileDevice::ResourceError) return QStringLiteral("磁盘空间不足");
  return QStringLiteral("写入失败");
}

[[noreturn]] void failWrite(const QString& target, const QString& folder, const QFileDevice& file) {
  throw FileSystemError(QStringLiteral("无法写入文件: %1（%2）").arg(shown(target), writeFailureReason(folder, file)));
}

QThreadPool* exportPool() {
  static QThreadPool* pool = [] {
    QThreadPool* p = makeApplicationPool(2);
    // A negative timeout keeps idle threads alive between exports.
    p->setExpiryTimeout(-1);
    return p;
  }();
  return pool;
}

QString folderOf(const QString& root, const QStringList& folders) {
  QString folder = root;
  for (const QString& part : folders) {
    // Checked at each step down. With no part left after skipping, the result is root itself.
    if (!part.isEmpty()) folder = under(root, folder, part);
  }
  return folder;
}

void makeFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("无法创建目录: ") + shown(folder));
}

}  // namespace

ExportFileOutcome writeExportFileNow(const ExportFileJob& job) {
  const QString folder = folderOf(job.root, job.folders);
  QString target = under(job.root, folder, job.fileName);
  // Stands before mkpath so that a missing source leaves no empty folder behind.
  if (job.bytes.isEmpty() && !QFileInfo::exists(job.source)) return ExportFileOutcome::sourceMissing;
  if (!QDir().mkpath(folder)) {
    throw FileSystemError(QStringLiteral("无法写入文件: %1（文件夹无法创建）").arg(shown(target)));
  }
  if (QFileInfo::exists(target)) {
    if (job.existing == ExportFileJob::Existing::keep) return ExportFileOutcome::keptExisting;
    if (job.existing == ExportFileJob::Existing::rename) {
      const QFileInfo t(target);
      const QString suffix = t.suffix().isEmpty() ? QString() : QStringLiteral(".") + t.suffix();
      // "a.jpg" becomes "a_1700000000000.jpg"; "a.b.jpg" keeps "a.b" as its base.
      target = under(job.root, folder,
                     QStringLiteral("%1_%2%3").arg(t.completeBaseName()).arg(QDateTime::currentMSecsSinceEpoch()).arg(suffix));
    }
  }
  // A throw before commit() drops the temporary file and leaves an existing target as it was.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) failWrite(target, folder, out);
  if (!job.bytes.isEmpty()) {
    if (out.write(job.bytes) != job.bytes.size()) failWrite(target, folder, out);
  } else {
    QFile in(job.source);
    if (!in.open(QIODevice::ReadOnly)) {
      throw FileSystemError(QStringLiteral("无法读取文件: ") + shown(job.source));
    }
    QByteArray chunk;
    // An empty source never enters the loop and is written as an empty file.
    while (!in.atEnd()) {
      chunk = in.read(kCopyChunk);
      // read() gives an empty array on failure as well as at the end, so error() tells them apart.
      if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
        throw FileSystemError(QStringLiteral("无法读取文件: ") + shown(job.source));
      }
      if (out.write(chunk) != chunk.size()) failWrite(target, folder, out);
    }
  }
  if (!out.commit()) failWrite(target, folder, out);
  return ExportFileOutcome::written;
}

QFuture<ExportFileOutcome> writeExportFile(ExportFileJob job) {
  // The closure owns the job, since the worker may run after the caller's scope has ended.
  return QtConcurrent::run(exportPool(), [job = std::move(job)] { return writeExportFileNow(job); });
}

QFuture<void> makeExportFolder(QString root, QStringList folders) {
  return QtConcurrent::run(exportPool(), [root = std::move(root), folders = std::move(folders)] {
    makeFolder(folderOf(root, folders));
  });
}

}  // namespace zv

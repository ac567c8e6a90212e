/*
 * Turns sidecar reads, saves and deletes into jobs on one serial queue keyed by the sidecar path,
 * which is what puts a load behind the saves asked for earlier on the same photo. Each job carries
 * its own copies of the path, state and writer it needs, and the caller gets a future for it. A
 * failed read yields the default state, while save and remove throw inside the job and the error
 * travels in the future.
 */
#include "data/portrait_retouch/xmp_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "data/portrait_retouch/pr_sidecar_format.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

PrAdjustState readSidecar(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return PrAdjustState::defaults();
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return PrAdjustState::defaults();
  // Stateless makes a UTF-8 sequence cut off at the end of the bytes count as an error instead of
  // being held back for more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return PrAdjustState::defaults();
  return parsePrSidecar(text);
}

}  // namespace

XmpUtil& XmpUtil::instance() {
  static XmpUtil store;
  // After main the statics a write uses (the field tables, Qt's own) go in
  // an order no running write follows, so the queued writes (the user's
  // last edits) finish while the application object goes.
  static const bool finishedAtExit = [] {
    qAddPostRoutine([] { XmpUtil::instance().finishWrites(); });
    return true;
  }();
  Q_UNUSED(finishedAtExit);
  return store;
}

XmpUtil::XmpUtil(Writer writer) : writer_(writer ? std::move(writer) : Writer(&XmpUtil::writeAtomically)) {
  pool_.setMaxThreadCount(4);
}

void XmpUtil::finishWrites() { pool_.waitForDone(); }

QString XmpUtil::xmpDir(const QString& projectPath) { return QDir(projectPath).filePath(QStringLiteral("xmp")); }

QString XmpUtil::xmpPath(const QString& projectPath, qint64 imageId) {
  return QDir(xmpDir(projectPath)).filePath(QString::number(imageId) + QStringLiteral(".xmp"));
}

void XmpUtil::writeAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw FileSystemError(QStringLiteral("无法写入 %1: %2").arg(path, file.errorString()));
  }
  // Until commit() succeeds the bytes are only in the temporary file, so a short write or a failed
  // commit leaves the previous sidecar as it was.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    throw FileSystemError(QStringLiteral("无法写入 %1: %2").arg(path, file.errorString()));
  }
}

QFuture<PrAdjustState> XmpUtil::load(const QString& projectPath, qint64 imageId) {
  const QString path = xmpPath(projectPath, imageId);
  return queue_.run(path, [path] { return readSidecar(path); });
}

QFuture<void> XmpUtil::save(const QString& projectPath, qint64 imageId, const PrAdjustState& state) {
  const QString dir = xmpDir(projectPath);
  const QString path = xmpPath(projectPath, imageId);
  return queue_.run(path, [dir, path, state, writer = writer_] {
    if (!QDir().mkpath(dir)) throw FileSystemError(QStringLiteral("无法创建文件夹 %1").arg(dir));
    writer(path, serializePrSidecar(state));
  });
}

QFuture<void> XmpUtil::remove(const QString& projectPath, qint64 imageId) {
  const QString path = xmpPath(projectPath, imageId);
  return queue_.run(path, [path] {
    QFile file(path);
    // Deleting a photo that was never saved counts as success, hence the exists() check before
    // remove().
    if (file.exists() && !file.remove()) {
      throw FileSystemError(QStringLiteral("无法删除 %1: %2").arg(path, file.errorString()));
    }
  });
}

}  // namespace zv

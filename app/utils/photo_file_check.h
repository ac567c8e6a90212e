// Whether a photo file can be read at all, told from its bytes, not its
// name: a text file named ".jpg" or a JPEG cut off half way is found before
// it is taken in as a photo. Reads the header and, for JPEG and PNG, looks
// for the end marker from the file's end backwards, so a whole file is read
// only when it is damaged.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// Why [path] cannot be read as a photo, in the user's words ("文件不存在",
// "没有权限", "文件为空", "不是可识别的图片", "图片已损坏或格式不受支持");
// none when it can.
std::optional<QString> photoFileDamage(const QString& path);
bool isReadablePhotoFile(const QString& path);

// The files among [paths] that cannot be read, each with why, in their
// order; the check runs on a worker thread.
struct UnreadablePhoto {
  QString path;
  QString reason;
};
QFuture<QList<UnreadablePhoto>> findUnreadablePhotos(const QStringList& paths);
QStringList unreadablePhotoPaths(const QList<UnreadablePhoto>& photos);
// "cut.jpg（图片已损坏或格式不受支持）" for each, for a notice's list.
QStringList unreadablePhotoLines(const QList<UnreadablePhoto>& photos);

// The paths among `paths` that cannot be read, in their order; the check
// runs on a worker thread.
QFuture<QStringList> findUnreadablePhotoFiles(const QStringList& paths);

// The line an outcome gives for the files it could not read, and their
// file names, which the notice shows on demand.
QString unreadableFilesLine();
QStringList photoFileNames(const QStringList& paths);

}  // namespace zv

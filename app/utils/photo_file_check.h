// Whether a photo file can be read at all, told from its bytes, not its
// name: a text file named ".jpg" or a JPEG cut off half way is found before
// it is taken in as a photo. Reads the header and, for JPEG and PNG, looks
// for the end marker from the file's end backwards, so a whole file is read
// only when it is damaged.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

namespace zv {

bool isReadablePhotoFile(const QString& path);

// The paths among `paths` that cannot be read, in their order; the check
// runs on a worker thread.
QFuture<QStringList> findUnreadablePhotoFiles(const QStringList& paths);

// The line an outcome gives for the files it could not read, and their
// file names, which the notice shows on demand.
QString unreadableFilesLine();
QStringList photoFileNames(const QStringList& paths);

}  // namespace zv

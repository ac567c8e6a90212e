// The word a photo tile shows when its picture could not be decoded: a file
// that is gone was deleted, one that is there is damaged. Asked only once a
// decode has failed, so the one file check stays off the common path.
#pragma once

#include <QFileInfo>
#include <QString>

namespace zv::fc {

inline QString unreadablePhotoLabel(const QString& path) {
  return QFileInfo::exists(path) ? QStringLiteral("无法读取") : QStringLiteral("照片被删除");
}

}  // namespace zv::fc

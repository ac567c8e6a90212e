#pragma once

#include <QFuture>
#include <QList>
#include <QString>

namespace zv::ogp {

// Deletes the AI-edit previews earlier versions kept per photo
// (ogpLegacyAiRetouchPreviewPath) on a worker: one stat per photo is disk
// work the interface thread must not wait on. A file that cannot be deleted
// is left; nothing reads it.
QFuture<void> ogpPurgeLegacyAiRetouchPreviews(QString projectFolder, QList<qint64> imageIds);

}  // namespace zv::ogp

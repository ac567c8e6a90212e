// Where each photo of a face-restoration export goes: the photo's own name
// in the output folder, or with "_2", "_3", ... before the extension when a
// file of that name is already there or an earlier photo of the run took it.
#pragma once

#include <QString>
#include <QStringList>

namespace zv {

// Creates `folder` (with parents) and lists the file names already in it:
// file system work, for a worker thread. Empty `error` on success.
QStringList prepareRestorationOutputFolder(const QString& folder, QString* error);

// One output path per input, in input order.
QStringList restorationOutputPaths(const QString& folder, const QStringList& existingNames,
                                   const QStringList& inputs);

// "超清完成：成功处理 S 张图片" or "超清完成：成功 S 张，失败 F 张".
QString restorationSummary(int succeeded, int failed);

}  // namespace zv

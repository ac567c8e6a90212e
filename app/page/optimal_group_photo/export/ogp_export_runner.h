// The page's export command: the dialog filled from the project's exporter,
// then the job behind the loading overlay and its outcome as an info bar.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

#include "controller/optimal_group_photo/ogp_project_exporter.h"

class QWidget;

namespace zv {
class DialogRoute;
}

namespace zv::ogp {

struct OgpExportRunnerHooks {
  std::function<QString()> pickFolder;             // the system picker when unset
  std::function<void(const QString&)> revealFile;  // the desktop's file manager when unset
  // Every flow started from the dialog, for tests to wait on.
  std::function<void(QFuture<void>)> flowStarted;
};

// "导出完成", or "导出已停止，已导出 N 张照片", followed by
// "；M 张照片无法读取，未导出：" and the photographer's file names.
QString ogpExportOutcomeText(const OgpExportJobResult& result);

// Opens "导出设置" over `page` for the photos of `exporter`'s project: counts
// and the proposed folder are read now, with the export selection taken
// once for the empty check and the job.
DialogRoute* showOgpProjectExportDialog(QWidget* page, OgpProjectExporter* exporter, OgpExportRunnerHooks hooks = {});

// What "确定" starts: "当前没有可导出的照片" for an empty scope; otherwise the
// job behind the overlay, whose cancel stops it after the photo being
// written; "导出完成" (or what stopped it short, see below) and the first
// output revealed while the page is still shown, or "导出失败" with the
// error. The overlay is released once whatever happens, also when the page
// has gone.
QFuture<void> runOgpExportFlow(QWidget* page, OgpProjectExporter* exporter, QList<qint64> selection,
                               QString target, PrExportScope scope, OgpExportFormat format, int quality,
                               int maxSide, std::function<void(const QString&)> revealFile = {});

}  // namespace zv::ogp

#include "page/optimal_group_photo/export/ogp_export_runner.h"

#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/optimal_group_photo/export/ogp_export_dialog.h"
#include "service/errors/error_format.h"
#include "service/model/async_task.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace zv::ogp {

namespace {

AsyncTask<void> ogpExportFlow(QPointer<QWidget> page, QPointer<OgpProjectExporter> exporter,
                              QList<qint64> selection, QString target, PrExportScope scope, OgpExportFormat format,
                              int quality, int maxSide, std::function<void(const QString&)> revealFile) {
  if (!exporter) co_return;
  if (exporter->exportScopeIsEmpty(scope, selection)) {
    ViewUtil::showInfoBar({.content = QStringLiteral("当前没有可导出的照片"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(page)});
    co_return;
  }
  // The overlay's cancel ends the job after the photo being written.
  const auto setPhase = ViewUtil::showLoadingBarPhases([exporter] {
    if (exporter) exporter->stopExport();
  });
  // Reports arriving after the release must not move someone else's overlay.
  auto holding = std::make_shared<bool>(true);
  OgpExportProgress onProgress = [setPhase, holding](double fraction, const QString& text) {
    if (*holding) setPhase(fraction * 100.0, text);
  };
  OgpExportJobResult result;
  std::exception_ptr failure;
  try {
    QFuture<OgpExportJobResult> job =
        exporter->runExportJob(target, scope, format, quality, maxSide, selection, onProgress);
    result = co_await job;
  } catch (...) {
    failure = std::current_exception();
  }
  *holding = false;
  ViewUtilLoading::release();
  if (failure) {
    qWarning().noquote() << QStringLiteral("OGP 导出失败: ") + formatUserError(failure);
    if (page && isMounted(page)) {
      ViewUtil::showInfoBar({.content = formatUserError(failure),
                             .title = QStringLiteral("导出失败"),
                             .context = QPointer<QWidget>(page)});
    }
    co_return;
  }
  if (!page || !isMounted(page)) co_return;
  const bool complete = !result.stopped && result.unreadable.isEmpty();
  ViewUtil::showInfoBar({.content = ogpExportOutcomeText(result),
                         .title = complete ? QString() : QStringLiteral("提示"),
                         .severity = complete ? InfoBarSeverity::success : InfoBarSeverity::warning,
                         .context = QPointer<QWidget>(page)});
  if (result.first) {
    if (revealFile) revealFile(*result.first);
    else ViewUtil::revealFile(*result.first);
  }
}

}  // namespace

QString ogpExportOutcomeText(const OgpExportJobResult& result) {
  QString text = result.stopped ? QStringLiteral("导出已停止，已导出 %1 张照片").arg(result.written)
                                : QStringLiteral("导出完成");
  if (!result.unreadable.isEmpty()) {
    text += QStringLiteral("；%1 张照片无法读取，未导出：%2")
                .arg(result.unreadable.size())
                .arg(result.unreadable.join(QStringLiteral("、")));
  }
  return text;
}

QFuture<void> runOgpExportFlow(QWidget* page, OgpProjectExporter* exporter, QList<qint64> selection, QString target,
                               PrExportScope scope, OgpExportFormat format, int quality, int maxSide,
                               std::function<void(const QString&)> revealFile) {
  return ogpExportFlow(QPointer<QWidget>(page), QPointer<OgpProjectExporter>(exporter), std::move(selection),
                       std::move(target), scope, format, quality, maxSide, std::move(revealFile));
}

DialogRoute* showOgpProjectExportDialog(QWidget* page, OgpProjectExporter* exporter, OgpExportRunnerHooks hooks) {
  if (!exporter) return nullptr;
  const QList<qint64> selection = exporter->exportSelectedImageIds();
  OgpExportDialogConfig config;
  const int total = exporter->imageCount();
  config.counts.total = total;
  config.counts.selected = selection.isEmpty() ? 1 : int(selection.size());
  config.counts.edited = exporter->editedImageCount();
  config.counts.unedited = total - config.counts.edited;
  config.initialFolder = exporter->defaultExportDirectoryForImageIds(selection);
  config.pickFolder = hooks.pickFolder;
  QPointer<QWidget> p(page);
  QPointer<OgpProjectExporter> e(exporter);
  // `close` is filled in by showOgpExportDialog; the flow closes the dialog first.
  auto closer = std::make_shared<std::function<void()>>();
  config.onConfirm = [p, e, selection, hooks, closer](const QString& target, PrExportScope scope,
                                                       OgpExportFormat format, int quality, int maxSide) {
    if (*closer) (*closer)();
    QFuture<void> flow = runOgpExportFlow(p, e, selection, target, scope, format, quality, maxSide, hooks.revealFile);
    if (hooks.flowStarted) hooks.flowStarted(flow);
  };
  DialogRoute* route = showOgpExportDialog(page, std::move(config));
  *closer = routeCloser(route);
  return route;
}

}  // namespace zv::ogp

/*
 * Runs a photo import behind a progress dialog that the caller's hooks supply, then turns the
 * outcome into an optional notice. The import starts once the dialog is built or the wait runs
 * out. Cancelling and the normal end share one flag, so the dialog's close is called at most once.
 * An import error is kept until the dialog and the progress object have been dealt with, and is
 * then rethrown.
 */
#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"

#include "service/model/async_task.h"
#include "service/optimal_group_photo/import/ogp_image_import_service.h"
#include "utils/photo_file_check.h"

#include <QPromise>
#include <QTimer>

#include <memory>

namespace zv::ogp {

namespace {

// Ready when `built` is, or after `ms`, whichever comes first.
QFuture<void> builtOrTimeout(QFuture<void> built, int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto once = std::make_shared<bool>(false);
  // Shared by the timer and the build callbacks; the flag lets the first one finish the promise
  // and turns the later one into a no-op.
  auto finish = [promise, once] {
    if (std::exchange(*once, true)) return;
    promise->finish();
  };
  QTimer::singleShot(ms, qApp, finish);
  // A dialog that fails to build counts as ready too, so the import is not held back by it.
  built.then(qApp, [finish] { finish(); }).onFailed(qApp, [finish] { finish(); });
  return promise->future();
}

AsyncTask<std::optional<OgpImageImportOutcome>> runWithDialog(OgpImportUiHooks hooks, QStringList paths, std::function<void()> onCancel,
                                               OgpImageImportService* service, int builtWaitMs) {
  if (!hooks.openImportDialog) co_return std::nullopt;
  auto* progress = new OgpImportProgressController();
  auto session = std::make_shared<OgpImageImportSession>(progress);
  auto dialogOpen = std::make_shared<bool>(true);
  // An empty holder at first, because cancelAction must exist before the dialog that hands over
  // its close function can be opened.
  auto close = std::make_shared<std::function<void()>>();
  auto closeDialog = [dialogOpen, close] {
    if (!std::exchange(*dialogOpen, false)) return;
    if (*close) (*close)();
  };
  auto cancelAction = [onCancel, session, closeDialog] {
    if (onCancel) onCancel();
    session->requestAbort();
    closeDialog();
  };
  const std::optional<OgpImportDialogHandle> dialog = hooks.openImportDialog(progress, cancelAction);
  if (!dialog) {
    // No dialog was opened and no import has begun, so the progress object can go at once.
    delete progress;
    co_return std::nullopt;
  }
  *close = dialog->close;
  // Named before the await: GCC 12 destroys a co_await's temporaries twice.
  QFuture<void> shown = builtOrTimeout(dialog->built, builtWaitMs);
  co_await shown;
  std::exception_ptr failure;
  OgpImageImportOutcome outcome;
  try {
    QFuture<OgpImageImportOutcome> importing = service->importPaths(paths, session.get());
    outcome = co_await importing;
  } catch (...) {
    failure = std::current_exception();
  }
  closeDialog();
  progress->dispose();
  // Deletion waits for the event loop, so the object outlives the calls now on the stack.
  progress->deleteLater();
  if (failure) std::rethrow_exception(failure);
  if (const std::optional<OgpNotice> notice = ogpImportOutcomeNotice(outcome); notice && hooks.showNotice) {
    hooks.showNotice(*notice);
  }
  co_return outcome;
}

}  // namespace

// Failure is tested first, then unreadable files, then duplicates; an outcome with none of these
// gives no notice.
std::optional<OgpNotice> ogpImportOutcomeNotice(const OgpImageImportOutcome& o) {
  const QString title = QStringLiteral("提示");
  using Kind = OgpImageImportOutcome::Kind;
  using Severity = OgpNotice::Severity;
  if (o.kind == Kind::failed) return OgpNotice{Severity::warning, title, o.message};
  if (o.kind == Kind::success && !o.unreadable.isEmpty()) {
    const QString duplicates =
        o.duplicateCount > 0 ? QStringLiteral("%1 张照片已重复，").arg(o.duplicateCount) : QString();
    // As the other imports tell it: the count in the title, every file with
    // why under "查看详情"; it names failures, so it stays until closed.
    return OgpNotice{Severity::warning,
                     QStringLiteral("成功导入%1张照片，%2张无法读取").arg(o.importedCount).arg(o.unreadable.size()),
                     duplicates + unreadableFilesLine(), -1, o.unreadable};
  }
  if (o.duplicateCount <= 0) return std::nullopt;
  // With 3 duplicates and 5 imported photos the text names both numbers; with 0 imported it falls
  // through to the line that names the duplicates alone.
  if (o.kind == Kind::success && o.importedCount > 0) {
    return OgpNotice{Severity::info, title,
                     QStringLiteral("%1 张照片已重复，成功导入 %2 张照片").arg(o.duplicateCount).arg(o.importedCount)};
  }
  return OgpNotice{Severity::info, title, QStringLiteral("%1 张照片已重复").arg(o.duplicateCount)};
}

QFuture<std::optional<OgpImageImportOutcome>> ogpRunImportWithDialog(OgpImportUiHooks hooks, QStringList paths,
                                                      std::function<void()> onCancel, OgpImageImportService* service,
                                                      int builtWaitMs) {
  return runWithDialog(std::move(hooks), std::move(paths), std::move(onCancel), service, builtWaitMs);
}

}  // namespace zv::ogp

/*
 * Narrows the paths given to an import: photoToolFreshImports refuses them all until the models
 * are there and otherwise keeps the new ones, screenPhotoToolImport parts readable photos from
 * unreadable ones, and tellSkippedImports turns the latter into one notice. The hooks are
 * optional, so each is tested before it is called.
 */
#include "controller/common/photo_tool_import.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "controller/photo_import/photo_import_entry.h"
#include "controller/tools/tool_run_hooks.h"
#include "service/tools/photo_file_probe.h"

namespace zv {

std::optional<QStringList> photoToolFreshImports(bool modelsReady, const QStringList& present,
                                                 const QStringList& given, const PhotoToolPageHooks& hooks) {
  const auto warn = [&hooks](const QString& title) {
    if (hooks.notify) hooks.notify({PageNoticeLevel::warning, title, QString()});
  };
  if (!modelsReady) {
    warn(QStringLiteral("请先下载模型后再导入照片"));
    return std::nullopt;
  }
  const FreshImportPaths picked = freshImportPaths(present, given);
  if (picked.fresh.isEmpty()) {
    warn(picked.warning);
    return std::nullopt;
  }
  return picked.fresh;
}

ScreenedImport screenPhotoToolImport(const QStringList& paths) {
  ScreenedImport out;
  for (const QString& p : paths) {
    if (const std::optional<QString> reason = photoFileUnreadableReason(p)) {
      out.skipped << QStringLiteral("%1（%2）").arg(toolFileNameOf(p), *reason);
    } else {
      // Both lists grow together, so index i means the same photo in taken and in sizes.
      out.taken << p;
      out.sizes << QFileInfo(p).size();
    }
  }
  return out;
}

QFuture<ScreenedImport> screenPhotoToolImportOnWorker(QStringList paths) {
  // The worker owns its list, as the caller's may be gone before it runs.
  return QtConcurrent::run([paths = std::move(paths)] { return screenPhotoToolImport(paths); });
}

void tellSkippedImports(const QStringList& skipped, const PhotoToolPageHooks& hooks) {
  const std::optional<InfoBarNotice> told = toolSkippedNotice(skipped);
  if (told && hooks.notify) hooks.notify({PageNoticeLevel::warning, told->content, QString(), true, told->details});
}

PhotoToolImportOverlay::PhotoToolImportOverlay(const PhotoToolPageHooks& hooks, int total, int from)
    : total_(total) {
  // Below the threshold the hook copies stay empty, so progress() and the destructor do nothing: 5
  // photos with from = 20 show no overlay.
  if (total < from) return;
  set_progress_ = hooks.setProgress;
  release_ = hooks.releaseLoading;
  if (hooks.showLoading) hooks.showLoading(QStringLiteral("正在导入照片"), total_);
}

PhotoToolImportOverlay::~PhotoToolImportOverlay() {
  if (release_) release_();
}

void PhotoToolImportOverlay::progress(int done) const {
  if (set_progress_) set_progress_(done, total_);
}

}  // namespace zv

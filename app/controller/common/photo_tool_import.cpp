#include "controller/common/photo_tool_import.h"

#include "controller/photo_import/photo_import_entry.h"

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

PhotoToolImportOverlay::PhotoToolImportOverlay(const PhotoToolPageHooks& hooks, int total, int from)
    : total_(total) {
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

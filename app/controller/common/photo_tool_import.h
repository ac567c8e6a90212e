// The start of an import into a photo tool's project: which of the given
// photos are new, and the overlay over a long one.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

#include "controller/common/photo_tool_page_hooks.h"

namespace zv {

// The photos of [given] that [present] does not hold yet. None, with the
// warning sent through [hooks], before the models are there or when none
// is new.
std::optional<QStringList> photoToolFreshImports(bool modelsReady, const QStringList& present,
                                                 const QStringList& given, const PhotoToolPageHooks& hooks);

// The photos of an import the decoders take, each with its size on disk,
// and the others as "name（reason）".
struct ScreenedImport {
  QStringList taken;
  QList<qint64> sizes;
  QStringList skipped;
};
// Reads each photo's header (photoFileUnreadableReason): for a worker.
ScreenedImport screenPhotoToolImport(const QStringList& paths);
// The same on a worker: a text named .jpg, an empty or an unreadable file
// is named and left out, and a stat of many files on a share takes its time.
QFuture<ScreenedImport> screenPhotoToolImportOnWorker(QStringList paths);
// The warning "已跳过 N 张：…" of [skipped] through [hooks], kept until
// closed; nothing when none was skipped.
void tellSkippedImports(const QStringList& skipped, const PhotoToolPageHooks& hooks);

// "正在导入照片" with a progress bar, from [from] photos on; it goes when
// this does, however the import ends. It keeps its own copies of the hooks:
// the controller that made it may be gone by then.
class PhotoToolImportOverlay {
 public:
  PhotoToolImportOverlay(const PhotoToolPageHooks& hooks, int total, int from);
  ~PhotoToolImportOverlay();
  PhotoToolImportOverlay(const PhotoToolImportOverlay&) = delete;
  PhotoToolImportOverlay& operator=(const PhotoToolImportOverlay&) = delete;

  // [done] of the total imported.
  void progress(int done) const;

 private:
  std::function<void(int done, int total)> set_progress_;
  std::function<void()> release_;
  int total_;
};

}  // namespace zv

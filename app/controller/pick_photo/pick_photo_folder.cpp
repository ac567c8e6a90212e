// The photo list's sources: the first scan of the folder, its watch while
// the page is open, files dropped on the page and reloads from the rows.
#include "controller/pick_photo/pick_photo_controller.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "controller/common/photo_tool_import.h"
#include "controller/tools/tool_run_hooks.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "utils/drop_import_paths.h"
#include "utils/import_path_filter.h"
#include "utils/recursive_folder_watcher.h"

namespace zv {

namespace {

// The first-retouch copies live here; no scan or watch of the folder sees them.
const QString kCacheFolderName = QStringLiteral(".zorvik_cache");

// Only the segments below the project's folder count, as for hidden ones.
bool inCacheFolder(const QString& root, const QString& path) {
  const QString base = QDir::cleanPath(root) + QLatin1Char('/');
  const QString full = QDir::cleanPath(path);
  const QString below = full.startsWith(base) ? full.mid(base.size()) : full;
  return below.split(QLatin1Char('/')).contains(kCacheFolderName);
}

bool isPickImageFile(const QString& path) { return kJpegPngExtensions().contains(lowerExtension(path)); }

// What the first scan takes the watch takes too.
bool isWatchedPhoto(const QString& root, const QString& path) {
  return isPickImageFile(path) && !inCacheFolder(root, path) && !shouldSkipPathBelowRoot(root, path);
}

qint64 pickNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A copy of a shoot lands a file at a time: what the watch left out over
// this long goes into one notice.
constexpr int kWatchSkipGatherMs = 600;

}  // namespace

AsyncTask<void> PickPhotoController::scanAndLoadPhotos() {
  auto walk = collectImagePathsUnderRootAsync(project_.path);
  QStringList paths = co_await walk;
  if (is_disposed_) co_return;
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [this](const QString& p) {
                               return inCacheFolder(project_.path, p) || !belongsToProject(normalizeImportPath(p));
                             }),
              paths.end());
  std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
    return QFileInfo(a).fileName() < QFileInfo(b).fileName();
  });
  // A file no decoder takes is named and left out, as a dropped one is: the
  // grid showed it as an empty tile, counted, and served it to customers.
  QFuture<ScreenedImport> screening = screenPhotoToolImportOnWorker(paths);
  const ScreenedImport screened = co_await screening;
  if (is_disposed_) co_return;
  if (const std::optional<InfoBarNotice> told = toolSkippedNotice(screened.skipped)) emit notice(*told);
  paths = screened.taken;
  total_count_ = int(paths.size());
  scan_loaded_count_ = 0;
  condition_ = is_pass_mode_ ? 1 : 0;
  emit changed();

  const qint64 createdAt = pickNowMs();
  QList<PpImage> rows;
  rows.reserve(paths.size());
  for (const QString& path : paths) {
    if (is_disposed_) break;
    const std::optional<QSize> size = co_await measure(path);
    rows << newRow(path, size, createdAt);
    scan_loaded_count_ = int(rows.size());
    if (scan_loaded_count_ % 12 == 0 || scan_loaded_count_ == total_count_) emit changed();
  }
  if (is_disposed_) co_return;
  if (!rows.isEmpty()) {
    co_await images_.insertImages(rows);
    auto stored = images_.getProjectImages(project_.id);
    const QList<PpImage> back = co_await stored;
    if (is_disposed_) co_return;
    photos_.clear();
    for (const PpImage& row : back) photos_ << photoFromRow(row, false);
  }
  applyPhotoListOrdering();
  is_loading_ = false;
  co_await projects_.updateProjectStats(project_.id);
  bus().emitEvent(QLatin1String(events::kPpImagesImported), project_.id);
  PickServerBridge::afterProjectStructureChange(project_.id);
}

QFuture<void> PickPhotoController::startWatching() {
  delete watcher_;
  watcher_ = new RecursiveFolderWatcher({kCacheFolderName}, this);
  connect(watcher_, &RecursiveFolderWatcher::fileAdded, this, [this](const QString& path) {
    if (QFileInfo(path).isFile() && isWatchedPhoto(project_.path, path)) handleNewFile(path);
  });
  connect(watcher_, &RecursiveFolderWatcher::removed, this,
          [this](const QString& path, bool isFolder) { handleRemoved(path, isFolder); });
  connect(watcher_, &RecursiveFolderWatcher::moved, this,
          [this](const QString& from, const QString& to) { handleMoved(from, to); });
  if (!watch_skip_timer_) {
    watch_skip_timer_ = new QTimer(this);
    watch_skip_timer_->setSingleShot(true);
    watch_skip_timer_->setInterval(kWatchSkipGatherMs);
    connect(watch_skip_timer_, &QTimer::timeout, this, [this] {
      // In name order, as the first scan names them; the screens end in any order.
      std::sort(watch_skipped_.begin(), watch_skipped_.end());
      if (const std::optional<InfoBarNotice> told = toolSkippedNotice(watch_skipped_)) emit notice(*told);
      watch_skipped_.clear();
    });
  }
  if (!watcher_->start(project_.path)) return QtFuture::makeReadyFuture();
  return watcher_->started();
}

AsyncTask<void> PickPhotoController::handleNewFile(QString path) {
  if (is_disposed_) co_return;
  const QString normalized = normalizeImportPath(path);
  if (!belongsToProject(normalized) || findByPath(path) || findByPath(normalized)) co_return;
  // Screened as the first scan screens: a text named .jpg, an empty or a
  // locked file copied in is named, not shown as a blank tile.
  QFuture<ScreenedImport> screening = screenPhotoToolImportOnWorker({path});
  const ScreenedImport screened = co_await screening;
  if (is_disposed_) co_return;
  if (screened.taken.isEmpty()) {
    tellWatchSkipped(screened.skipped);
    co_return;
  }
  const std::optional<QSize> size = co_await measure(path);
  // The same file may have been reported twice while it was measured.
  if (is_disposed_ || findByPath(path)) co_return;
  const PpImage row = newRow(path, size, pickNowMs());
  auto inserted = images_.insertImage(row);
  const qint64 id = co_await inserted;
  if (is_disposed_ || findByPath(path)) co_return;
  PpImage stored = row;
  stored.id = id;
  photos_ << photoFromRow(stored, false);
  total_count_ = int(photos_.size());
  applyPhotoListOrdering();
  PickServerBridge::afterProjectStructureChange(project_.id);
}

void PickPhotoController::tellWatchSkipped(const QStringList& skipped) {
  // One gone again before it was read (a sync's temporary file) is no news.
  for (const QString& s : skipped)
    if (!s.endsWith(QStringLiteral("（文件不存在）"))) watch_skipped_ << s;
  if (!watch_skipped_.isEmpty() && watch_skip_timer_) watch_skip_timer_->start();
}

AsyncTask<void> PickPhotoController::handleRemoved(QString path, bool isFolder) {
  const QString below = path + QLatin1Char('/');
  QList<LocalPhotoPtr> gone;
  for (const LocalPhotoPtr& p : photos_) {
    if (p->path == path || (isFolder && p->path.startsWith(below))) gone << p;
  }
  if (gone.isEmpty()) co_return;
  for (const LocalPhotoPtr& p : gone) {
    co_await images_.deleteImage(p->id);
    if (is_disposed_) co_return;
    photos_.removeOne(p);
    --total_count_;
  }
  bumpMasonryLayoutEpoch();
  emit changed();
  PickServerBridge::afterProjectStructureChange(project_.id);
}

AsyncTask<void> PickPhotoController::handleMoved(QString from, QString to) {
  if (is_disposed_) co_return;
  const LocalPhotoPtr photo = findByPath(from);
  const bool kept = isWatchedPhoto(project_.path, to);
  if (!photo) {
    // Not one of the list's: at its new place it is as new as a copy would be.
    if (kept && QFileInfo(to).isFile()) co_await handleNewFile(to);
    co_return;
  }
  if (!kept) {  // renamed to something no scan takes, or into a hidden folder
    co_await handleRemoved(from, false);
    co_return;
  }
  // A photo the move replaced went with its file.
  if (const LocalPhotoPtr replaced = findByPath(to); replaced && replaced != photo) co_await handleRemoved(to, false);
  if (is_disposed_) co_return;
  const QString name = QFileInfo(to).fileName();
  co_await images_.updateImagePath(photo->id, to, name);
  if (is_disposed_) co_return;
  photo->path = to;
  photo->name = name;
  applyPhotoListOrdering();
  PickServerBridge::afterProjectStructureChange(project_.id);
}

AsyncTask<void> PickPhotoController::reloadFromDatabase() {
  if (is_disposed_) co_return;
  auto reread = projects_.getProject(project_.id);
  if (std::optional<PpProject> fresh = co_await reread) project_ = *fresh;
  auto stored = images_.getProjectImages(project_.id);
  const QList<PpImage> rows = co_await stored;
  if (is_disposed_) co_return;
  QList<LocalPhotoPtr> photos;
  for (const PpImage& row : rows) {
    LocalPhotoPtr photo = photoFromRow(row, false);
    if (photo->retouchedPath && !QFileInfo::exists(*photo->retouchedPath)) {
      co_await images_.updateImageRetouchedPath(row.id, std::nullopt);
      photo->retouchedPath.reset();
    }
    photos << photo;
  }
  if (is_disposed_) co_return;
  photos_ = photos;
  total_count_ = int(photos_.size());
  applyPhotoListOrdering();
  co_await loadSettingsAndPackages(true);
  if (is_disposed_) co_return;
  emit changed();
}

AsyncTask<void> PickPhotoController::importDroppedPaths(QStringList paths) {
  if (paths.isEmpty() || is_disposed_) co_return;
  QElapsedTimer stopwatch;
  stopwatch.start();
  track(QStringLiteral("pick_photo_task_start"),
        {.eventProps = QJsonObject{{"photo_count", int(paths.size())}, {"source_type", "drag_drop"}}});
  QSet<QString> known;
  for (const LocalPhotoPtr& p : photos_) known.insert(normalizeImportPath(p->path));
  QStringList given;
  for (const QString& dropped : paths) {
    const QString path = normalizeImportPath(dropped);
    if (known.contains(path)) continue;
    known.insert(path);
    given << path;
  }
  // A file no decoder takes is named and left out, not shown to customers.
  QFuture<ScreenedImport> screening = screenPhotoToolImportOnWorker(given);
  const ScreenedImport screened = co_await screening;
  if (is_disposed_) co_return;
  if (const std::optional<InfoBarNotice> told = toolSkippedNotice(screened.skipped)) emit notice(*told);
  const QStringList fresh = screened.taken;
  if (fresh.isEmpty()) {
    if (screened.skipped.isEmpty()) say(PickNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("没有可导入的新照片"));
    co_return;
  }
  importing_ = true;
  import_total_ = int(fresh.size());
  import_done_ = 0;
  emit changed();
  // The overlay goes whatever happens below.
  struct OverlayRelease {
    QPointer<PickPhotoController> c;
    ~OverlayRelease() {
      if (!c) return;
      c->importing_ = false;
      emit c->changed();
    }
  } release{this};
  const qint64 createdAt = pickNowMs();
  QList<PpImage> rows;
  for (const QString& path : fresh) {
    const std::optional<QSize> size = co_await measure(path);
    rows << newRow(path, size, createdAt);
    import_done_ = int(rows.size());
    emit changed();
  }
  co_await images_.insertImages(rows);
  co_await reloadFromDatabase();
  co_await projects_.updateProjectStats(project_.id);
  bus().emitEvent(QLatin1String(events::kPpImagesImported), project_.id);
  PickServerBridge::afterProjectStructureChange(project_.id);
  track(QStringLiteral("pick_photo_import_finish"),
        {.result = 1,
         .durationMs = stopwatch.elapsed(),
         .eventProps = QJsonObject{{"source_type", "drag_drop"}, {"photo_count", int(rows.size())}}});
}

}  // namespace zv

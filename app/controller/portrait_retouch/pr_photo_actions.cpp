/*
 * Carries out what the user does to a project's photos: selecting, deleting, importing and filling
 * in missing capture times. Selection changes are computed by helper functions and then applied to
 * the session. Picked files, picked folders and drops all end in the one import routine, which
 * writes rows, reloads the session and starts the capture-time pass. This object and the session
 * can go away during a wait, so the coroutines hold guarded pointers and test them after resuming;
 * `generation_` marks an older capture-time pass as out of date.
 */
#include "controller/portrait_retouch/pr_photo_actions.h"

#include "controller/common/later_loop_turn.h"
#include "utils/photo_file_check.h"
#include "service/errors/error_format.h"

#include "controller/portrait_retouch/pr_project_session.h"
#include "data/database.h"
#include "data/portrait_retouch/pr_image_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "utils/event_bus.h"
#include "utils/exception_text.h"
#include "utils/import_path_filter.h"
#include "utils/raw_preview_cache_files.h"
#include "utils/safe_directory_walk.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>

#include "service/portrait_retouch/pr_work_pool.h"

namespace zv {

namespace {

AppDatabase& databaseOf(const PrPhotoActionServices& s) {
  return s.database ? *s.database : AppDatabase::instance();
}

}  // namespace

// runAppend calls this on a worker thread, so it works on its argument and local data and touches
// no session or page object.
QStringList prCollectFolderPhotos(const QString& folder) {
  QStringList out;
  const QStringList& accepted = kDropExtPortraitRetouch();
  safeDirectoryWalk(folder, [&out, &accepted](const WalkEntry& e) {
    if (e.kind == WalkEntry::Kind::File && accepted.contains(lowerExtension(e.path))) {
      out.append(e.path);
    }
    return true;
  });
  return out;
}

PrPhotoActions::PrPhotoActions(PrProjectSession* session, PrPhotoActionServices services, QObject* parent)
    : QObject(parent), session_(session), services_(std::move(services)) {}

PrPhotoActions::~PrPhotoActions() { ++generation_; }

bool PrPhotoActions::alive() const { return session_ && session_->isOpen(); }

void PrPhotoActions::notify(PrNoticeLevel level, const QString& title, const QString& content) const {
  notify(PrNotice{level, title, content});
}

void PrPhotoActions::notify(const PrNotice& notice) const {
  if (services_.notify) services_.notify(notice);
}

// An index outside the list is ignored. The new selection is worked out from a copy of the old
// one, and the session is changed only if the two differ.
void PrPhotoActions::handlePhotoTap(int index, PrTapMode mode) {
  if (!alive()) return;
  const int count = int(session_->images().size());
  if (index < 0 || index >= count) return;
  // Crop mode is left before the selection is read, even if the tap then changes nothing.
  if (session_->currentPanel() == PrPanel::Crop) {
    if (services_.cancelCrop) {
      services_.cancelCrop();
    } else {
      session_->leaveCropMode();
    }
  }
  const PrSelection before{session_->currentIndex(), session_->selectedIndices()};
  const PrSelection after = prTapSelection(before, index, count, mode);
  if (after == before) return;
  // The selection first (without the new current photo), then the move.
  QSet<int> selected = after.selected;
  if (after.current != before.current) {
    session_->setSelectedIndices(selected);
    session_->makeCurrent(after.current);
    // makeCurrent drops the new current from the set; the old one may be in it.
    session_->setSelectedIndices(selected);
  } else {
    session_->setSelectedIndices(selected);
  }
}

void PrPhotoActions::clearNormalSelection() {
  if (alive() && !session_->selectedIndices().isEmpty()) session_->setSelectedIndices({});
}

void PrPhotoActions::selectAll() {
  if (!alive()) return;
  const PrSelection before{session_->currentIndex(), session_->selectedIndices()};
  const PrSelection after = prSelectAll(before, int(session_->images().size()), session_->visibleOrder());
  if (after == before) return;
  // The set is stored after the move, because makeCurrent changes the set itself.
  if (after.current != before.current) session_->makeCurrent(after.current);
  session_->setSelectedIndices(after.selected);
}

QFuture<void> PrPhotoActions::deletePhotosFromContext(int index) { return runDelete(index); }

// The rows are deleted first, then the cached images, then the project's figures are updated and
// the page reloaded. Everything needed later is copied from the session before the first wait.
AsyncTask<void> PrPhotoActions::runDelete(int index) {
  if (!alive()) co_return;
  QPointer<PrPhotoActions> self(this);
  QPointer<PrProjectSession> session = session_;
  const QList<PrImage> photos = session->images();
  const QList<int> targets =
      prDeletionTargets(PrSelection{session->currentIndex(), session->selectedIndices()}, index);
  QList<PrImage> doomed;
  for (int i : targets) {
    // The session's list can't change between the copy and this loop, but the target index comes
    // from the caller and may lie outside it.
    if (i >= 0 && i < photos.size()) doomed.append(photos[i]);
  }
  if (doomed.isEmpty()) co_return;
  const qint64 projectId = session->project().id;
  const QString cacheDir = session->cacheDir();
  const int oldCurrent = session->currentIndex();
  std::exception_ptr failure;
  try {
    PrImageRepository images(databaseOf(services_));
    PrProjectRepository projects(databaseOf(services_));
    QList<qint64> ids;
    for (const PrImage& p : doomed) ids.append(p.id);
    co_await images.deleteImages(ids);
    const QDir cache(cacheDir);
    for (const PrImage& p : doomed) {
      for (const char* kind : {"full", "realtime"}) {
        for (const char* what : {"thumb", "preview"}) {
          // Photo 7 has up to four files here: 7_thumb_full.jpg, 7_preview_full.jpg,
          // 7_thumb_realtime.jpg and 7_preview_realtime.jpg.
          const QString file = cache.filePath(QStringLiteral("%1_%2_%3.jpg").arg(p.id).arg(QLatin1String(what), QLatin1String(kind)));
          if (QFile::exists(file)) QFile::remove(file);
        }
      }
      if (isCameraRawPath(p.path)) evictCameraRawPreviewCacheForImageId(p.id, cacheDir);
    }
    co_await projects.updateProjectStats(projectId);
    // If the page was closed meanwhile, the rows and cached files are already gone; only the
    // reload, the event and the notice are left out.
    if (!session || !session->isOpen()) co_return;
    if (self) ++self->generation_;  // a capture-time pass over the old list stops
    co_await session->reloadPhotos();
    if (!session || !session->isOpen()) co_return;
    const int left = int(session->images().size());
    // The selection holds positions, which name other photos after the reload, so it is emptied
    // before a new current photo is chosen.
    session->setSelectedIndices({});
    if (left > 0) co_await session->makeCurrent(prCurrentAfterDeletion(oldCurrent, left));
    // The std::any holds a qint64, and a listener has to cast to exactly that type.
    bus().emitEvent(QString::fromLatin1(events::kPrImagesDeleted), std::any(projectId));
    if (self) {
      self->notify(PrNoticeLevel::success, QStringLiteral("删除成功"),
                   QStringLiteral("已删除 %1 张照片").arg(doomed.size()));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qDebug().noquote() << QStringLiteral("删除照片失败: ") + exceptionText(failure);
    if (self) {
      self->notify(PrNoticeLevel::error, QStringLiteral("删除失败"),
                   formatUserError(QStringLiteral("删除照片时发生错误: "), failure));
    }
  }
}

QFuture<void> PrPhotoActions::importPaths(QStringList paths) { return runImport(std::move(paths)); }

// Paths are filtered twice before a row is written: duplicates go first, then files that cannot be
// read. Unlike a deletion, an error while the rows are written or the page is refreshed is passed
// on to the caller.
AsyncTask<void> PrPhotoActions::runImport(QStringList paths) {
  if (!alive()) co_return;
  QPointer<PrPhotoActions> self(this);
  QPointer<PrProjectSession> session = session_;
  QSet<QString> known;
  for (const PrImage& p : session->images()) known.insert(normalizeImportPath(p.path));
  QStringList kept;
  for (const QString& p : paths) {
    const QString n = normalizeImportPath(p);
    if (known.contains(n)) continue;
    // Adding each kept path also drops repeats within the request: with a.jpg in the project, the
    // paths a.jpg, b.jpg, b.jpg leave one b.jpg.
    known.insert(n);
    kept.append(p);
  }
  if (kept.isEmpty()) {
    if (paths.size() == 1) notify(PrNoticeLevel::warning, {}, QStringLiteral("照片重复了，请重新导入"));
    co_return;
  }
  // Files that are no photo, or damaged ones, are named and left out.
  const QList<UnreadablePhoto> damaged = co_await findUnreadablePhotos(kept);
  // The check above is the first wait, so `this` may be gone by now; members are used only after
  // this test.
  if (!self || !self->alive()) co_return;
  const QStringList unreadable = unreadablePhotoPaths(damaged);
  // Removing one entry is enough, since `kept` holds each path once.
  for (const QString& p : unreadable) kept.removeOne(p);
  if (kept.isEmpty()) {
    notify(PrNotice{PrNoticeLevel::warning, QStringLiteral("%1张照片无法读取").arg(unreadable.size()),
                    unreadableFilesLine(), {}, unreadablePhotoLines(damaged)});
    co_return;
  }
  const int n = int(kept.size());
  const bool wasEmpty = session->images().isEmpty();
  const qint64 projectId = session->project().id;
  // A copy, so the overlay can still be hidden if this object is destroyed during the import.
  const PrPhotoActionServices services = services_;
  std::function<void(int, int)> progress;
  bool overlay = false;
  // The progress overlay appears from 12 photos on, and only if the page supplies it; `overlay`
  // remembers that it has to be taken down.
  if (n >= 12 && services.showLoadingWithProgress) {
    progress = services.showLoadingWithProgress(QStringLiteral("正在导入照片"));
    overlay = true;
  }
  std::exception_ptr failure;
  try {
    PrImageRepository images(databaseOf(services));
    PrProjectRepository projects(databaseOf(services));
    for (int i = 0; i < n; ++i) {
      const QFileInfo info(kept[i]);
      // A file that vanished after the check ends the import here, through the catch below.
      if (!info.isFile()) throw std::runtime_error(("无法读取文件: " + kept[i]).toStdString());
      co_await images.addImage(info.size(), kept[i], projectId);
      if (progress) progress(i + 1, n);
      // For 50 photos this waits twice, after the 24th and the 48th.
      if ((i + 1) % 24 == 0) co_await laterLoopTurn();
    }
    co_await projects.updateProjectStats(projectId);
    if (self && unreadable.isEmpty()) {
      self->notify(PrNoticeLevel::success, {}, QStringLiteral("成功导入%1张照片").arg(n));
    } else if (self) {
      self->notify(PrNotice{PrNoticeLevel::warning,
                            QStringLiteral("成功导入%1张照片，%2张无法读取").arg(n).arg(unreadable.size()),
                            unreadableFilesLine(), {}, unreadablePhotoLines(damaged)});
    }
    bus().emitEvent(QString::fromLatin1(events::kPrImagesImported), std::any(projectId));
    if (overlay) {
      if (services.hideLoading) services.hideLoading();
      // The second overlay covers the reload and is closed by the hideLoading after the try, on
      // success and on failure alike.
      if (services.showLoading) services.showLoading(QStringLiteral("正在刷新照片列表…"));
    }
    if (session && session->isOpen()) {
      // A capture-time pass still running belongs to the old list and stops at its next test; a
      // new one starts after the reload.
      if (self) ++self->generation_;
      co_await session->reloadPhotos();
    }
    if (wasEmpty && session && session->isOpen() && !session->images().isEmpty()) {
      co_await laterLoopTurn();
      if (session && session->isOpen()) session->emitPreviewUpdate();
    }
    if (self && session && session->isOpen()) self->startShootBackfill();
  } catch (...) {
    failure = std::current_exception();
  }
  if (overlay && services.hideLoading) services.hideLoading();
  // Rethrown only after the overlay is gone, so an error cannot leave it standing.
  if (failure) std::rethrow_exception(failure);
}

QFuture<void> PrPhotoActions::handleAppendRequest(QString kind) { return runAppend(std::move(kind)); }

// Any kind other than "file" or "folder" ends without action, as does a picker that is not set or
// returns nothing.
AsyncTask<void> PrPhotoActions::runAppend(QString kind) {
  if (!alive()) co_return;
  QPointer<PrPhotoActions> self(this);
  if (kind == QStringLiteral("file")) {
    if (!services_.pickPhotoFiles) co_return;
    const QStringList files = co_await services_.pickPhotoFiles();
    if (self && self->alive() && !files.isEmpty()) co_await self->importPaths(files);
    co_return;
  }
  if (kind != QStringLiteral("folder") || !services_.pickFolder) co_return;
  const QString folder = co_await services_.pickFolder();
  if (!self || folder.isEmpty()) co_return;
  if (!QFileInfo(folder).isDir()) {
    self->notify(PrNoticeLevel::error, QStringLiteral("目录不存在："), folder);
    co_return;
  }
  const PrPhotoActionServices services = self->services_;
  if (services.showLoading) services.showLoading(QStringLiteral("正在从 ") + folder + QStringLiteral(" 中加载照片..."));
  // The walk runs on a worker so the overlay paints and the window keeps
  // turning; the overlay goes whatever the walk does.
  QStringList found;
  bool walked = true;
  // The worker gets copies of the callback and the folder, so it does not depend on this object
  // still being there.
  const auto collect = services.collectFolderPhotos;
  const auto walk = [folder, collect] { return collect ? collect(folder) : prCollectFolderPhotos(folder); };
  try {
    found = co_await QtConcurrent::run(prWorkPool(), walk);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("读取文件夹失败: ") + exceptionText(std::current_exception());
    // The error is kept as a flag, so the overlay is hidden before the notice is shown.
    walked = false;
  }
  if (services.hideLoading) services.hideLoading();
  if (!walked) {
    if (self) self->notify(PrNoticeLevel::error, QStringLiteral("读取文件夹失败"), folder);
    co_return;
  }
  if (!self || !self->alive()) co_return;
  if (found.isEmpty()) {
    self->notify(PrNoticeLevel::warning, {}, QStringLiteral("未找到任何相应的照片文件"));
    co_return;
  }
  co_await self->importPaths(found);
}

QFuture<void> PrPhotoActions::importDropped(QList<DroppedItem> items) {
  const QStringList paths = expandDropItemsToImagePaths(items, kDropExtPortraitRetouch());
  // A drop without usable photos gives a finished future and no notice.
  if (paths.isEmpty()) return QtFuture::makeReadyFuture();
  return importPaths(paths);
}

void PrPhotoActions::startShootBackfill() {
  if (!alive()) return;
  QList<PrImage> missing;
  for (const PrImage& p : session_->images()) {
    if (!p.shootTimeMs) missing.append(p);
  }
  if (missing.isEmpty()) return;
  // If pass 3 is still running, this makes the number 4 and pass 3 stops at its next test, so two
  // passes never go on side by side.
  const int generation = ++generation_;
  // The timer is bound to this object, so the pass does not start if the object is destroyed
  // first.
  QTimer::singleShot(0, this, [this, generation, missing] { runBackfill(generation, missing); });
}

// Reads one photo at a time and stores each time found at once, so a pass that stops half way
// keeps what it has written. The session's rows are refreshed once, at the end.
AsyncTask<void> PrPhotoActions::runBackfill(int generation, QList<PrImage> photos) {
  QPointer<PrPhotoActions> self(this);
  // `self` is tested first, as the other two tests read through it.
  const auto current = [&self, generation] { return self && self->alive() && self->generation_ == generation; };
  PrImageRepository images(databaseOf(services_));
  const auto resolve = services_.resolveShootTimeMs;
  if (!resolve) co_return;
  for (const PrImage& p : photos) {
    if (!current()) co_return;
    // The resolver reads the whole file: a worker's job.
    qint64 ms = 0;
    const auto read = [resolve, path = p.path] { return resolve(path); };
    // A failed read leaves `ms` at 0, so the photo is skipped below like one without a known time,
    // and the pass goes on.
    try {
      ms = co_await QtConcurrent::run(prWorkPool(), read);
    } catch (...) {
      qDebug().noquote() << QStringLiteral("读取拍摄时间失败: ") + p.path;
    }
    if (!current()) co_return;
    // Nothing known about the file (it is gone): the row keeps no time, and
    // the strip orders it by its other keys.
    if (ms <= 0) continue;
    co_await images.updateShootTimeMs(p.id, ms);
  }
  if (!current()) co_return;
  const QList<PrImage> rows = co_await images.getProjectImages(self->session_->project().id);
  // Tested again because the query was another wait; a list reloaded meanwhile must not be
  // overwritten with these rows.
  if (current()) self->session_->refreshImageRows(rows);
}

}  // namespace zv

#include "moc_pr_photo_actions.cpp"

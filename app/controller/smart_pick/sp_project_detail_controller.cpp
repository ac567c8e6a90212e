/*
 * Runs one open smart-pick project: it loads the project and its photos, analyses them in a pick
 * loop, changes marks and settings, and exports copies. The database holds the truth: methods
 * write there and then call refreshProject, which re-reads project_ and images_ and emits
 * changed(). Refreshes queue up behind refresh_chain_ so that they do not overlap. pick_loop_ is
 * the current run and pick_stop_requested_ asks it to end; a stop or re-run raises the flag, waits
 * a limited time and then resets the analysis.
 */
#include "controller/smart_pick/sp_project_detail_controller.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include <QtConcurrent/QtConcurrentRun>

#include "controller/project_list/project_list_controller_base.h"
#include "data/database.h"
#include "service/export/running_exports.h"
#include "service/errors/error_format.h"
#include "service/smart_pick/sp_photo_export.h"
#include "service/smart_pick/sp_smart_pick_analysis_service.h"

namespace zv {

namespace {

// A payload without a project id does not match, so this controller ignores it, while the project
// list reloads on it.
bool samePayloadId(const std::any& payload, qint64 id) {
  qint64 carried = 0;
  return projectIdOfPayload(payload, &carried) && carried == id;
}

bool matches(const SpImage& image, SpPhotoFilterKind kind) {
  switch (kind) {
    case SpPhotoFilterKind::all: return true;
    case SpPhotoFilterKind::closedEye: return image.hasIssue(SpExportMarkKind::closedEye);
    case SpPhotoFilterKind::blur: return image.hasIssue(SpExportMarkKind::blur);
    case SpPhotoFilterKind::overexposure: return image.hasIssue(SpExportMarkKind::overexposure);
    case SpPhotoFilterKind::underexposure: return image.hasIssue(SpExportMarkKind::underexposure);
    case SpPhotoFilterKind::duplicate: return image.hasIssue(SpExportMarkKind::duplicate);
  }
  return false;
}

// A failed analysis has ended too: a session with such a photo completes.
bool analysisEnded(const SpImage& image) {
  return image.analysisState == SpImageAnalysisState::done || image.analysisState == SpImageAnalysisState::failed;
}

// Lets callers await something when there is no work to wait for: the first link of the refresh
// chain, no pick loop, or a controller that is gone.
QFuture<void> finishedFuture() {
  QPromise<void> p;
  p.start();
  p.finish();
  return p.future();
}

AppDatabase& databaseOf(const SpDetailServices& s) { return s.database ? *s.database : AppDatabase::instance(); }

}  // namespace

// Both repositories are built from the services_ member, so it has to be declared before them.
SpProjectDetailController::SpProjectDetailController(SpProject project, SpDetailServices services, QObject* parent)
    : QObject(parent),
      project_(std::move(project)),
      services_(std::move(services)),
      projects_(databaseOf(services_)),
      images_repo_(databaseOf(services_)),
      refresh_chain_(finishedFuture()) {}

// The page may have closed the controller already; the second call then finds no subscription and
// merely raises the flags again.
SpProjectDetailController::~SpProjectDetailController() { onClose(); }

SpSmartPickAnalysisService& SpProjectDetailController::analysis() const {
  return services_.analysis ? *services_.analysis : SpSmartPickAnalysisService::instance();
}

void SpProjectDetailController::onInit() {
  // Keeps a repeated start from subscribing twice, which would leave a callback that onClose could
  // no longer take off.
  if (!updated_cb_) {
    QPointer<SpProjectDetailController> self(this);
    updated_cb_ = bus().on(events::kSpProjectUpdated, [self](const std::any& payload) {
      if (self && samePayloadId(payload, self->project_.id)) self->refreshProject();
    });
  }
  // Puts the load off to the next turn of the event loop, so the caller of onInit finishes first.
  // The timer is bound to this object and lapses with it.
  QTimer::singleShot(0, this, [this] { initData(); });
}

void SpProjectDetailController::onClose() {
  if (updated_cb_) bus().off(events::kSpProjectUpdated, *updated_cb_);
  updated_cb_.reset();
  // The loop's photos in flight end on their own; no new one starts, and
  // an import under way adds nothing.
  pick_stop_requested_ = true;
  import_cancelled_ = true;
}

QFuture<void> SpProjectDetailController::initData() { return loadInitial(); }

AsyncTask<void> SpProjectDetailController::loadInitial() {
  SpProjectDetailController* self = this;
  {
    // Held back until is_loading_ is cleared and changed() is sent, so a failed load does not
    // leave the page in its loading state.
    std::exception_ptr error;
    try {
      QFuture<std::optional<SpProject>> read = self->projects_.getProject(self->project_.id);
      const std::optional<SpProject> p = co_await read;
      if (p) self->project_ = *p;
      // The row says running but this controller has no loop, so the session is a leftover with
      // nobody working on it. Stopping it resets the analysis and includes a refresh.
      if (self->project_.pickSessionState == SpPickSessionState::running && !self->pick_loop_) {
        QFuture<void> stopped = self->stopSmartPick();
        co_await stopped;
      } else {
        QFuture<void> refreshed = self->refreshProject();
        co_await refreshed;
      }
    } catch (...) {
      error = std::current_exception();
    }
    self->is_loading_ = false;
    emit self->changed();
    if (error) std::rethrow_exception(error);
  }
}

// Each call waits for the link before it and becomes the new tail, so an older read cannot
// overwrite a newer one. Nothing that refreshCore awaits may await this method: the new link would
// wait for the refresh it is part of, and neither would end.
QFuture<void> SpProjectDetailController::refreshProject() {
  QFuture<void> link = refreshAfter(refresh_chain_);
  refresh_chain_ = link;
  return link;
}

AsyncTask<void> SpProjectDetailController::refreshAfter(QFuture<void> previous) {
  try {
    co_await previous;
  } catch (...) {
    // An earlier refresh's failure belongs to its own caller.
  }
  QFuture<void> core = refreshCore();
  co_await core;
}

AsyncTask<void> SpProjectDetailController::refreshCore() {
  QFuture<std::optional<SpProject>> read = projects_.getProject(project_.id);
  const std::optional<SpProject> p = co_await read;
  // A deleted project leaves the last known data in place and sends no signal.
  if (!p) co_return;
  project_ = *p;
  QFuture<QList<SpImage>> photos = images_repo_.getProjectImages(project_.id);
  images_ = co_await photos;
  // Done before changed(), so listeners see a finished session as completed and not as still
  // running.
  QFuture<void> finalized = tryFinalizePickSessionIfAllDone();
  co_await finalized;
  emit changed();
}

// Completes a running session once no photo is left to analyse: done, done, failed completes it,
// while one pending photo keeps it open. The empty check is needed because all_of is true for an
// empty list. It re-reads the project itself, since it runs inside a refresh.
AsyncTask<void> SpProjectDetailController::tryFinalizePickSessionIfAllDone() {
  if (project_.pickSessionState != SpPickSessionState::running || images_.isEmpty() ||
      !std::all_of(images_.cbegin(), images_.cend(), analysisEnded)) {
    co_return;
  }
  QFuture<void> completed = projects_.completePickSession(project_.id);
  co_await completed;
  QFuture<std::optional<SpProject>> read = projects_.getProject(project_.id);
  const std::optional<SpProject> p = co_await read;
  if (p) project_ = *p;
  QFuture<void> counted = projects_.updateProjectStats(project_.id);
  co_await counted;
}

// Includes failed photos: 7 done and 2 failed out of 10 give 9, so the count can still reach the
// total.
int SpProjectDetailController::pickDoneCount() const {
  return static_cast<int>(std::count_if(images_.cbegin(), images_.cend(), analysisEnded));
}

QList<SpImage> SpProjectDetailController::displayImages() const {
  if (filter_kind_ == SpPhotoFilterKind::all) return images_;
  QList<SpImage> out;
  for (const SpImage& i : images_) {
    if (matches(i, filter_kind_)) out << i;
  }
  return out;
}

// Counts over all photos, whatever filter is set at the moment.
int SpProjectDetailController::filterPhotoCount(SpPhotoFilterKind kind) const {
  return static_cast<int>(
      std::count_if(images_.cbegin(), images_.cend(), [kind](const SpImage& i) { return matches(i, kind); }));
}

void SpProjectDetailController::setFilterKind(SpPhotoFilterKind kind) {
  if (kind == filter_kind_) return;
  filter_kind_ = kind;
  emit changed();
}

void SpProjectDetailController::setPickListLayout(int value) {
  value = std::clamp(value, 0, 1);
  if (value == pick_list_layout_) return;
  pick_list_layout_ = value;
  bumpMasonryLayoutEpoch();
  emit changed();
}

void SpProjectDetailController::setPickThumbFit(int value) {
  value = std::clamp(value, 0, 1);
  if (value == pick_thumb_fit_) return;
  pick_thumb_fit_ = value;
  emit changed();
}

void SpProjectDetailController::setPickShowPhotoInfo(int value) {
  value = std::clamp(value, 0, 1);
  if (value == pick_show_photo_info_) return;
  pick_show_photo_info_ = value;
  emit changed();
}

// The inverse of setGridThumbnailFromSliderT: size 300 gives sqrt(100 / 400) = 0.5.
double SpProjectDetailController::gridThumbnailSliderT() const {
  const int size = std::clamp(grid_thumbnail_size_, 200, 600);
  return std::sqrt((size - 200) / 400.0);
}

void SpProjectDetailController::setGridThumbnailFromSliderT(double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Squaring gives finer steps at the small end: 0.25 gives 225, 0.5 gives 300 and 1 gives 600.
  // Neighbouring slider positions can round to the same size, which the next check filters out.
  const int size = std::clamp(static_cast<int>(std::round(400.0 * t * t + 200.0)), 200, 600);
  if (size == grid_thumbnail_size_) return;
  grid_thumbnail_size_ = size;
  bumpMasonryLayoutEpoch();
  emit changed();
}

// The counts are written before the event goes out, so whoever re-reads the project on it finds
// them. While subscribed, this controller hears the event too and refreshes once more.
AsyncTask<void> SpProjectDetailController::recountAndAnnounce() {
  QFuture<void> counted = projects_.updateProjectStats(project_.id);
  co_await counted;
  bus().emitEvent(events::kSpProjectUpdated, project_.id);
}

AsyncTask<void> SpProjectDetailController::setManualFlagFromMenu(qint64 imageId, SpPhotoFilterKind kind, bool value) {
  // This kind is a filter choice, not a mark a photo can carry.
  if (kind == SpPhotoFilterKind::all) co_return;
  QFuture<void> marked = images_repo_.applyIssueMarkFromMenu(imageId, kind, value);
  co_await marked;
  QFuture<void> counted = projects_.updateProjectStats(project_.id);
  co_await counted;
  QFuture<void> refreshed = refreshProject();
  co_await refreshed;
  bus().emitEvent(events::kSpProjectUpdated, project_.id);
}

QFuture<void> SpProjectDetailController::pickLoop() const { return pick_loop_ ? *pick_loop_ : finishedFuture(); }

AsyncTask<bool> SpProjectDetailController::enginesReadyOrSayWhy() {
  QFuture<std::optional<QString>> readiness = analysis().ensureEnginesReady();
  const std::optional<QString> problem = co_await readiness;
  if (problem && shown()) emit notice({SpNotice::Severity::Warning, QStringLiteral("无法开始"), *problem});
  co_return !problem;
}

// The order matters: a refresh completes a running session whose photos have all ended, so old
// results must be reset before the session starts, or it could end before the first photo is
// analysed.
AsyncTask<void> SpProjectDetailController::startSmartPick() {
  if (images_.isEmpty()) co_return;
  QFuture<bool> ready = enginesReadyOrSayWhy();
  if (!co_await ready) co_return;
  QFuture<void> reset = images_repo_.resetAiAndAnalysisForProject(project_.id);
  co_await reset;
  QFuture<void> started = projects_.startPickSession(project_.id);
  co_await started;
  QFuture<void> refreshed = refreshProject();
  co_await refreshed;
  QFuture<void> announced = recountAndAnnounce();
  co_await announced;
  // The page may have closed during the awaits above. Launching lowers the stop flag that onClose
  // raised, so it must not happen then.
  if (shown()) launchPickLoop();
}

void SpProjectDetailController::launchPickLoop() {
  // endLoopThenReset leaves the flag raised, and a loop started that way would be told to stop at
  // its first check.
  pick_stop_requested_ = false;
  const QFuture<void> loop = runPickLoop();
  pick_loop_ = loop;
  // Tells this run from later ones. If loop 1 outlasts the wait and loop 2 has started, the end of
  // loop 1 finds serial 2 and leaves pick_loop_ alone.
  const int serial = ++pick_loop_serial_;
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, serial] {
    watcher->deleteLater();
    if (pick_loop_ && pick_loop_serial_ == serial) pick_loop_.reset();
  });
  // Set after connecting, so that the finished signal cannot be missed.
  watcher->setFuture(loop);
}

AsyncTask<void> SpProjectDetailController::runPickLoop() {
  // The run outlives a closed controller by its photos in flight: it asks
  // through a guarded pointer and stops once the controller is gone.
  QPointer<SpProjectDetailController> self(this);
  SpSmartPickAnalysisService::ShouldStop shouldStop = [self] { return !self || self->pick_stop_requested_; };
  SpSmartPickAnalysisService::OnRefresh onRefresh = [self] {
    return self ? self->refreshProject() : finishedFuture();
  };
  SpSmartPickAnalysisService::OnProgress onProgress = [self](int, int) {
    if (self) emit self->changed();
  };
  // The settings are taken once, at the start: changing them during a run has no effect on it and
  // calls for a re-run.
  QFuture<std::optional<QString>> run =
      analysis().runForProject(shouldStop, onRefresh, onProgress, project_.id, project_.settings());
  std::optional<QString> problem;
  // Kept until the end so that the refresh, the announcement and changed() still happen after a
  // failed run; then it is passed on through the loop's future.
  std::exception_ptr failure;
  try {
    problem = co_await run;
  } catch (...) {
    failure = std::current_exception();
  }
  if (problem && !pick_stop_requested_ && shown()) {
    emit notice({SpNotice::Severity::Error, QStringLiteral("挑图异常"), *problem});
  }
  // When endLoopThenReset asked for the stop, it does its own refresh and announcement after the
  // reset.
  if (!pick_stop_requested_) {
    QFuture<void> refreshed = refreshProject();
    co_await refreshed;
    QFuture<void> announced = recountAndAnnounce();
    co_await announced;
  }
  emit changed();
  if (failure) std::rethrow_exception(failure);
}

// Waits on a gate that the loop's end or the timer opens, whichever comes first. With a limit of
// 3000 ms, a loop ending after 1 s opens it then; one needing 8 s is left running after 3 s. Both
// callbacks share ownership of the gate, because the later one fires after this coroutine has
// moved on.
AsyncTask<void> SpProjectDetailController::waitForLoopAtMost() {
  if (!pick_loop_) co_return;
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  const auto open = [gate] {
    // The later of the two callbacks finds the gate open and does nothing.
    if (!gate->future().isFinished()) gate->finish();
  };
  QTimer::singleShot(services_.loopWaitMs, this, open);
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, open] {
    watcher->deleteLater();
    open();
  });
  watcher->setFuture(*pick_loop_);
  QFuture<void> opened = gate->future();
  co_await opened;
}

AsyncTask<void> SpProjectDetailController::endLoopThenReset(bool rerun) {
  pick_stop_requested_ = true;
  QFuture<void> waited = waitForLoopAtMost();
  co_await waited;
  // Dropped even if the wait ran out; the serial check in launchPickLoop copes with the late end.
  pick_loop_.reset();
  // A stop keeps the photographer's own marks; a re-run starts afresh.
  if (rerun) {
    QFuture<void> reset = images_repo_.resetAllIssueMarksAndAnalysisForProject(project_.id);
    co_await reset;
    QFuture<void> started = projects_.startPickSession(project_.id);
    co_await started;
  } else {
    // The session leaves the running state before the reset, so a refresh coming in between cannot
    // mark it completed.
    QFuture<void> stopped = projects_.stopPickSession(project_.id);
    co_await stopped;
    QFuture<void> reset = images_repo_.resetAiAndAnalysisForProject(project_.id);
    co_await reset;
  }
  QFuture<void> refreshed = refreshProject();
  co_await refreshed;
  QFuture<void> announced = recountAndAnnounce();
  co_await announced;
}

AsyncTask<void> SpProjectDetailController::stopSmartPick() {
  QFuture<void> ended = endLoopThenReset(false);
  co_await ended;
  emit changed();
}

AsyncTask<void> SpProjectDetailController::reanalyzeSmartPick() {
  if (images_.isEmpty()) co_return;
  // Checked before the current loop is touched: if the engines are not ready, the run and its
  // results stay as they are.
  QFuture<bool> ready = enginesReadyOrSayWhy();
  if (!co_await ready) co_return;
  QFuture<void> ended = endLoopThenReset(true);
  co_await ended;
  pick_stop_requested_ = false;
  if (shown()) launchPickLoop();
  emit changed();
}

AsyncTask<void> SpProjectDetailController::applyDetectionSettingsAndReanalyze(SpSmartPickSettings settings) {
  const QString text = settings.toJsonText();
  // Compares the stored text, so confirming unchanged settings does not discard the results.
  if (text == project_.settingsJson) co_return;
  QFuture<int> written = projects_.updateProject(
      project_.copyWith(QDateTime::currentMSecsSinceEpoch(), {.settingsJson = text}));
  co_await written;
  // Brings the new settings into project_, where the next loop picks them up.
  QFuture<void> refreshed = refreshProject();
  co_await refreshed;
  bus().emitEvent(events::kSpProjectUpdated, project_.id);
  if (shown()) {
    QFuture<void> rerun = reanalyzeSmartPick();
    co_await rerun;
  }
}

void SpProjectDetailController::cancelExport() {
  // Makes a repeated cancel emit loadingEnded() just once; the export itself skips that signal
  // when it sees the flag.
  if (export_cancelled_) return;
  export_cancelled_ = true;
  emit loadingEnded();
}

AsyncTask<void> SpProjectDetailController::exportPhotosWithOptions(QString destination, bool withCompanions,
                                                                   QList<SpImage> photos, QString companionFolder) {
  const QString title = QStringLiteral("导出");
  if (photos.isEmpty()) {
    if (shown()) emit notice({SpNotice::Severity::Info, title, QStringLiteral("没有符合当前筛选的照片")});
    co_return;
  }
  // File system work goes to a worker thread, since a slow drive would otherwise block the page. A
  // destination that is not a folder ends the export without a notice.
  QFuture<bool> destinationCheck = QtConcurrent::run([destination] { return QFileInfo(destination).isDir(); });
  if (!co_await destinationCheck) co_return;
  // Copied because the worker thread must not read project_, which a refresh may replace at that
  // time.
  const QString projectName = project_.name;
  QFuture<std::optional<QString>> allocation =
      QtConcurrent::run([destination, projectName] { return spAllocateExportSubdir(destination, projectName); });
  const std::optional<QString> folder = co_await allocation;
  if (!folder) {
    emit notice({SpNotice::Severity::Error, title, QStringLiteral("无法在目标位置创建导出文件夹")});
    co_return;
  }

  const int total = static_cast<int>(photos.size());
  // Clears the flag a previously cancelled export left behind, which would end the loop before its
  // first photo.
  export_cancelled_ = false;
  const auto message = [total](int done) { return QStringLiteral("正在导出 (%1/%2)").arg(done).arg(total); };
  emit loadingMessage(message(0));
  QPointer<SpProjectDetailController> self(this);
  // The cancel callback holds a guarded pointer, so it does nothing if the controller is gone when
  // it is called.
  RunningExportScope running(QStringLiteral("智能选片导出"), total, [self] {
    if (self) self->cancelExport();
  });
  int done = 0, jpg = 0, raw = 0;
  std::exception_ptr failure;
  try {
    for (const SpImage& photo : photos) {
      // Looked at between photos, so a copy already under way is completed and photos already
      // copied stay.
      if (export_cancelled_) break;
      // Counts photos tried, not copied. If the second of three is not copied, progress() gets 1,
      // 2, 3 while the message goes from 1 to 3.
      ++done;
      const QString path = photo.path;
      const QString target = *folder;
      QFuture<SpExportedPhoto> copy = QtConcurrent::run([target, path, withCompanions, companionFolder] {
        return spExportOnePhoto(target, path, withCompanions, companionFolder);
      });
      const SpExportedPhoto copied = co_await copy;
      jpg += copied.jpgCompanion;
      raw += copied.rawCompanion;
      running.progress(done);
      if (copied.copied && !export_cancelled_) emit loadingMessage(message(done));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure is reported even after a cancel, while the success notice is left out then.
  if (failure) {
    if (shown()) emit notice({SpNotice::Severity::Error, QStringLiteral("导出失败"), formatUserError(failure)});
  } else if (!export_cancelled_ && shown()) {
    emit notice({SpNotice::Severity::Success, QStringLiteral("导出完成"), spExportDoneText(*folder, jpg, raw)});
  }
  if (!export_cancelled_) emit loadingEnded();
}

}  // namespace zv

#include "moc_sp_project_detail_controller.cpp"

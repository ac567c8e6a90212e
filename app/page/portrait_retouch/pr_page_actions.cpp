/*
 * Carries out the project page's exports, photo syncs and dropped-file imports, and reports on
 * them through info bars. The constructor completes the two service bundles, builds the flows and
 * the photo actions from them, and copies the flows' busy state into the session whenever it
 * changes. An export resolves its scope against a fresh selection snapshot and hands the flows a
 * job holding its own copies of ids and paths. The progress dialog has to open before that job is
 * built, because the job carries the dialog's cancel flag. Callbacks that may run late hold
 * guarded pointers or shared state.
 */
#include "page/portrait_retouch/pr_page_actions.h"
#include "page/component/controls/file_pickers.h"

#include "controller/portrait_retouch/pr_project_session.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util.h"
#include "page/portrait_retouch/view/dialogs/pr_export_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_export_progress_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_export_to_pick_project_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_sync_settings_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "utils/event_bus.h"
#include "utils/import_path_filter.h"
#include "utils/pr_shoot_time.h"

#include <QMenu>
#include <QPoint>
#include <QWidget>

namespace zv {

namespace {

InfoBarSeverity severityOf(PrNoticeLevel level) {
  switch (level) {
    case PrNoticeLevel::info:
      return InfoBarSeverity::information;
    case PrNoticeLevel::success:
      return InfoBarSeverity::success;
    case PrNoticeLevel::warning:
      return InfoBarSeverity::warning;
    case PrNoticeLevel::error:
      return InfoBarSeverity::error;
  }
  // Reached only by a value that none of the cases names; such a notice is shown as plain
  // information.
  return InfoBarSeverity::information;
}

}  // namespace

InfoBarEntry* showPrNotice(QWidget* context, const PrNotice& notice) {
  InfoBarOptions bar;
  // An empty title or content leaves the option as InfoBarOptions made it instead of setting it to
  // an empty string.
  if (!notice.title.isEmpty()) bar.title = notice.title;
  if (!notice.content.isEmpty()) bar.content = notice.content;
  bar.severity = severityOf(notice.level);
  bar.details = notice.details;
  // A notice that stays gets -1 seconds, which gives its bar a duration of -1, so it does not time
  // out.
  if (notice.stays) bar.seconds = -1;
  if (context) bar.context = QPointer<QWidget>(context);
  return ViewUtil::showInfoBar(bar);
}

void PrNoticeBoard::show(const PrNotice& notice) {
  // A notice without a slot is not recorded, so no later notice or withdrawal takes its bar down.
  if (notice.slot.isEmpty()) {
    showPrNotice(context_, notice);
    return;
  }
  // The old bar goes first even if the new one does not show: when showPrNotice returns null, the
  // slot simply stays empty.
  withdraw(notice.slot);
  if (InfoBarEntry* bar = showPrNotice(context_, notice)) standing_.insert(notice.slot, bar);
}

void PrNoticeBoard::withdraw(const QString& slot) {
  // take() drops the record before the bar closes, so a second withdrawal finds nothing. An
  // unknown slot, or a bar already destroyed, gives a null pointer and nothing happens.
  if (const QPointer<InfoBarEntry> bar = standing_.take(slot)) bar->close();
}

PrPageActions::PrPageActions(QWidget* page, PrProjectSession* session, PrFlowServices flowServices,
                             PrPhotoActionServices photoServices, QObject* parent)
    : QObject(parent),
      page_(page),
      notices_(std::make_shared<PrNoticeBoard>(QPointer<QWidget>(page))),
      session_(session),
      export_flyout_(new AppFlyoutController(this)) {
  QPointer<QWidget> where(page);
  const auto notifier = [board = notices_](const PrNotice& n) { board->show(n); };
  // Only callbacks left empty are filled from here on, so whatever the caller supplied wins.
  if (!flowServices.notify) flowServices.notify = notifier;
  if (!flowServices.openFolder) flowServices.openFolder = [where](const QString& f) { ViewUtil::openFolder(f, where); };
  if (!photoServices.notify) photoServices.notify = notifier;
  if (!photoServices.pickPhotoFiles) {
    photoServices.pickPhotoFiles = [where] {
      // The picker has already returned when this future is made, so the caller receives a
      // finished one.
      return QtFuture::makeReadyFuture(
          pickOpenFiles(where, PickerPurpose::retouchPhotos, photoPickerFilter(kDropExtPortraitRetouch()), QStringLiteral("选择照片")));
    };
  }
  if (!photoServices.pickFolder) {
    photoServices.pickFolder = [where] {
      return QtFuture::makeReadyFuture(pickFolder(where, PickerPurpose::retouchPhotos, QStringLiteral("选择照片文件夹")));
    };
  }
  if (!photoServices.showLoading) photoServices.showLoading = [](const QString& m) { ViewUtil::showLoading(m); };
  if (!photoServices.hideLoading) photoServices.hideLoading = [] { ViewUtil::hideLoading(); };
  if (!photoServices.showLoadingWithProgress) {
    photoServices.showLoadingWithProgress = [](const QString& m) { return ViewUtil::showLoadingWithProgressBar(m); };
  }
  if (!photoServices.resolveShootTimeMs) photoServices.resolveShootTimeMs = [](const QString& p) { return resolveShootTimeMs(p); };

  // The project path is read once, here; without a session the flows get an empty one.
  flows_ = new PrRetouchFlows(std::move(flowServices), session ? session->projectPath() : QString(), this);
  photos_ = new PrPhotoActions(session, std::move(photoServices), this);
  connect(flows_, &PrRetouchFlows::busyChanged, this, [this] {
    if (!session_) return;
    // Both flags are set from the flows on each signal, so one handler covers the start and the
    // end of an export as well as of a sync.
    session_->setExporting(flows_->isExporting());
    session_->setSyncing(flows_->isSyncing());
  });
  connect(flows_, &PrRetouchFlows::regeneratingChanged, this, [this] {
    if (session_) session_->setRegeneratingIds(flows_->regeneratingIds());
  });
}

PrPageActions::~PrPageActions() = default;

void PrPageActions::notify(const PrNotice& notice) const { notices_->show(notice); }

PrSelectionSnapshot PrPageActions::selectionSnapshot() const {
  PrSelectionSnapshot s;
  if (!session_) return s;
  // The ids follow the order of the session's images, so an index resolved from this snapshot also
  // fits images().
  for (const PrImage& p : session_->images()) s.photoIds.append(p.id);
  s.currentIndex = session_->currentIndex();
  s.selectedIndices = session_->selectedIndices();
  s.editedIds = session_->editedIds();
  return s;
}

bool PrPageActions::scopeHasPhotos(PrExportScope scope) const {
  // Resolves the scope exactly as jobFor does, so a scope accepted here gives a job with photos as
  // long as the selection has not changed in between.
  return !prIndicesForExportScope(scope, selectionSnapshot()).isEmpty();
}

PrExportJob PrPageActions::jobFor(const QString& folder, PrExportScope scope, int quality, int maxSize,
                                  std::function<bool()> isCancelled) const {
  PrExportJob job;
  job.outputFolder = folder;
  job.quality = quality;
  job.maxSize = maxSize;
  job.isCancelled = std::move(isCancelled);
  // Without a session the job keeps its settings but has no photos.
  if (!session_) return job;
  const QList<PrImage>& images = session_->images();
  for (int i : prIndicesForExportScope(scope, selectionSnapshot())) job.photos.append({images[i].id, images[i].path});
  // Lists the path of each photo in the project, not just of those exported: exporting one photo
  // of three still protects three paths.
  for (const PrImage& p : images) job.protectedPaths.append(p.path);
  return job;
}

QFuture<void> PrPageActions::importDroppedPaths(const QStringList& paths) {
  QList<DroppedItem> items;
  // The flag is false for folders as well as files, so importDropped cannot tell them apart by it.
  for (const QString& p : paths) items.append({p, false});
  return photos_->importDropped(items);
}

void PrPageActions::showExportFlyout(QWidget* exportButton) {
  QMenu* menu = buildMenuFlyout(
      {MenuEntry::item(QStringLiteral("导出到本地"), [this] { showExportDialog(); }),
       MenuEntry::item(QStringLiteral("导出到选片项目"), [this] { showExportToPickProjectDialog(); })},
      page_);
  menu->setObjectName(QStringLiteral("prExportMenu"));
  const QSize size = menu->sizeHint();
  const QPoint below = exportButton->mapToGlobal(QPoint(exportButton->width() / 2, exportButton->height()));
  // Centres the menu under the button: with a button 80 wide and a menu 200 wide, the menu starts
  // 60 to the left of the button's left edge (40 - 100).
  export_flyout_->showFlyout(menu, below - QPoint(size.width() / 2, 0));
}

void PrPageActions::showExportDialog() {
  if (!page_ || !session_) return;
  PrExportDialogConfig config;
  config.counts = prExportCounts(selectionSnapshot());
  config.pickFolder = folder_picker_;
  config.initialFolder = rememberedPickerFolder(PickerPurpose::exportFolder);
  QPointer<PrPageActions> self(this);
  // The dialog's own close, to run once the scope is known to hold photos.
  auto closer = std::make_shared<std::function<void()>>();
  // The callback must be in the config before the route exists, so it shares a holder that is
  // filled once the dialog has been created.
  config.onConfirm = [self, closer](const QString& folder, PrExportScope scope, int quality, int maxSize) {
    if (!self) return;
    // The scope is checked on confirming, and an empty one returns before the closer runs, so the
    // user can pick another scope in the same dialog.
    if (!self->scopeHasPhotos(scope)) {
      self->notify({PrNoticeLevel::warning, {}, QStringLiteral("当前导出范围内没有可导出的照片")});
      return;
    }
    if (*closer) (*closer)();
    self->startExport(folder, scope, quality, maxSize);
  };
  DialogRoute* route = showPrExportDialog(page_, config);
  *closer = routeCloser(route);
}

std::function<bool()> PrPageActions::openProgressDialog() {
  // The last export's outcome no longer holds once another one runs.
  notices_->withdraw(prExportResultSlot());
  // Each run has its own flag, so cancelling one does not mark the next as cancelled. The dialog's
  // callback and the returned predicate share it, and it lives as long as either does.
  auto cancelled = std::make_shared<bool>(false);
  QPointer<PrRetouchFlows> flows(flows_);
  QPointer<PrPageActions> self(this);
  showPrExportProgressDialog(page_, [cancelled, flows, self] {
    *cancelled = true;
    if (flows) flows->cancelTask();
    // The photo being written is finished and kept; say so at once, the run's
    // own outcome follows when that photo is done.
    if (self) {
      // Uses the result slot, so the next notice for that slot replaces this one instead of
      // stacking on it.
      self->notify({PrNoticeLevel::info, QStringLiteral("已取消"),
                    QStringLiteral("正在处理的照片完成后停止导出，已导出的照片会保留"), prExportResultSlot()});
    }
  });
  return [cancelled] { return *cancelled; };
}

QFuture<bool> PrPageActions::startExport(const QString& outputFolder, PrExportScope scope, int quality, int maxSize) {
  const std::function<bool()> isCancelled = openProgressDialog();
  return flows_->startExport(jobFor(outputFolder, scope, quality, maxSize, isCancelled));
}

void PrPageActions::showExportToPickProjectDialog() {
  if (!page_ || !session_) return;
  PrExportToPickProjectConfig config;
  config.counts = prExportCounts(selectionSnapshot());
  config.projectName = session_->project().name;
  config.pickFolder = folder_picker_;
  QPointer<PrPageActions> self(this);
  // This dialog gets the scope check itself; once these actions are gone the answer is false.
  config.scopeHasPhotos = [self](PrExportScope scope) { return self && self->scopeHasPhotos(scope); };
  config.onExport = [self](const QString& folder, PrExportScope scope, int quality, int maxSize, const QString& name) {
    if (!self) return;
    const std::function<bool()> isCancelled = self->openProgressDialog();
    self->flows_->startExportToPickProject(self->jobFor(folder, scope, quality, maxSize, isCancelled), name);
  };
  showPrExportToPickProjectDialog(page_, config);
}

void PrPageActions::showSyncDialog() {
  if (!page_ || !session_) return;
  if (session_->selectedIndices().isEmpty()) {
    notify({PrNoticeLevel::warning, {}, QStringLiteral("请选中要同步的照片")});
    return;
  }
  QPointer<PrPageActions> self(this);
  auto closer = std::make_shared<std::function<void()>>();
  DialogRoute* route = showPrSyncSettingsDialog(
      page_, int(session_->selectedIndices().size()), [self, closer](const PrSyncSettings& settings) {
        // Runs before the guard below, so the dialog closes even if the page's actions are already
        // gone.
        if (*closer) (*closer)();
        if (!self || !self->session_) return;
        PrProjectSession* session = self->session_;
        // The selection is read again on confirming, and sorted so the photos are synced in list
        // order: 5, 1, 3 becomes 1, 3, 5.
        QList<int> targets(session->selectedIndices().begin(), session->selectedIndices().end());
        std::sort(targets.begin(), targets.end());
        QList<PrPhotoRef> refs;
        for (int i : targets) refs.append({session->images()[i].id, session->images()[i].path});
        QPointer<PrProjectSession> guard(session);
        self->flows_->syncParamsToSelected(session->currentState(), refs, settings,
                                           [guard](qint64 id, const PrAdjustState& merged) {
                                             // Called with a photo's id and merged state during
                                             // the run, by which time the session may have been
                                             // closed.
                                             if (!guard) return;
                                             guard->refreshPhotoRecords(id, merged);
                                             // A synced photo starts a new history from its stored state.
                                             guard->undoHistory().removeImage(id);
                                           });
      });
  *closer = routeCloser(route);
}

}  // namespace zv

#include "moc_pr_page_actions.cpp"

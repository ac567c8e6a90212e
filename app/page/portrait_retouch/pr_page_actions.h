// The project page's batch work and its dialogs: the export menu, the local
// and pick-project exports with their progress, the sync settings dialog,
// imports of dropped paths. Owns the page's export/sync runs and photo
// actions and keeps the session's busy flags in step with them. One lives
// with each page (see installPrBatchHooks).
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "controller/portrait_retouch/pr_export_scope.h"
#include "controller/portrait_retouch/pr_notice.h"
#include "controller/portrait_retouch/pr_photo_actions.h"
#include "controller/portrait_retouch/pr_retouch_flows.h"

class QPoint;
class QWidget;

namespace zv {

class AppFlyoutController;
class InfoBarEntry;
class PrProjectSession;

// The page's notices as info bars over `context`. A notice of a slot, or a
// withdrawal of the slot, first takes the slot's last bar off the screen.
class PrNoticeBoard {
 public:
  explicit PrNoticeBoard(QPointer<QWidget> context) : context_(std::move(context)) {}
  void show(const PrNotice& notice);
  void withdraw(const QString& slot);

 private:
  QPointer<QWidget> context_;
  QHash<QString, QPointer<InfoBarEntry>> standing_;
};

class PrPageActions : public QObject {
  Q_OBJECT
 public:
  // `page` is the dialogs' and info bars' context; `flowServices` and
  // `photoServices` may leave the page's parts (notify, pickers, loading,
  // open folder) empty: they are filled with the application's.
  PrPageActions(QWidget* page, PrProjectSession* session, PrFlowServices flowServices,
                PrPhotoActionServices photoServices, QObject* parent = nullptr);
  ~PrPageActions() override;

  PrRetouchFlows* flows() const { return flows_; }
  PrPhotoActions* photos() const { return photos_; }

  // Files and folders dropped on the page: the photos among them.
  QFuture<void> importDroppedPaths(const QStringList& paths);
  // The menu under the "导出" button: "导出到本地", "导出到选片项目".
  void showExportFlyout(QWidget* exportButton);
  void showExportDialog();
  QFuture<bool> startExport(const QString& outputFolder, PrExportScope scope, int quality, int maxSize);
  void showExportToPickProjectDialog();
  // "同步到选中照片".
  void showSyncDialog();

  PrSelectionSnapshot selectionSnapshot() const;
  // The folder picker of the export dialogs (the system's when unset).
  void setFolderPicker(std::function<QString()> picker) { folder_picker_ = std::move(picker); }
  AppFlyoutController* exportFlyout() const { return export_flyout_; }

 private:
  PrExportJob jobFor(const QString& folder, PrExportScope scope, int quality, int maxSize,
                     std::function<bool()> isCancelled) const;
  bool scopeHasPhotos(PrExportScope scope) const;
  std::function<bool()> openProgressDialog();
  void notify(const PrNotice& notice) const;

  QPointer<QWidget> page_;
  // Shared with the runs' notifier, which may outlive this object.
  std::shared_ptr<PrNoticeBoard> notices_;
  QPointer<PrProjectSession> session_;
  PrRetouchFlows* flows_;
  PrPhotoActions* photos_;
  AppFlyoutController* export_flyout_;
  std::function<QString()> folder_picker_;
};

// A notice as an info bar over `context`; the bar, or null when none shows.
InfoBarEntry* showPrNotice(QWidget* context, const PrNotice& notice);

}  // namespace zv

// The project page's entry points for bringing photos in and sending
// results out, and the dialogs of its batch work: the upload menu of the
// empty page, the export menu, the local and pick-project exports, the sync
// settings dialog. Owns the page's export/sync runs and photo actions and
// keeps the session's busy flags in step with them. The page creates one
// and calls it from its buttons.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "controller/portrait_retouch/pr_export_scope.h"
#include "controller/portrait_retouch/pr_notice.h"
#include "controller/portrait_retouch/pr_photo_actions.h"
#include "controller/portrait_retouch/pr_retouch_flows.h"

class QPoint;
class QWidget;

namespace zv {

class AppFlyoutController;
class PrProjectSession;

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

  // The menu of the empty page at `globalPos`: "选择文件夹", "选择照片".
  void showUploadMenu(const QPoint& globalPos);
  // Files and folders dropped on the page: the photos among them.
  QFuture<void> importDroppedPaths(const QStringList& paths);
  // The menu under the "导出" button: "导出到本地", "导出到选片项目".
  void showExportFlyout(QWidget* exportButton);
  void showExportDialog();
  QFuture<bool> startExport(const QString& outputFolder, PrExportScope scope, int quality, int maxSize);
  void showExportToPickProjectDialog();
  // "同步到选中照片".
  void showSyncDialog();
  // The title bar's close: while an export runs over a project with photos
  // the user confirms "确定关闭吗？" first (which stops the busy state);
  // `pop` then leaves the page.
  void requestClose(std::function<void()> pop);

  PrSelectionSnapshot selectionSnapshot() const;
  // The folder picker of the export dialogs (the system's when unset).
  void setFolderPicker(std::function<QString()> picker) { folder_picker_ = std::move(picker); }
  AppFlyoutController* uploadFlyout() const { return upload_flyout_; }
  AppFlyoutController* exportFlyout() const { return export_flyout_; }

 private:
  PrExportJob jobFor(const QString& folder, PrExportScope scope, int quality, int maxSize,
                     std::function<bool()> isCancelled) const;
  bool scopeHasPhotos(PrExportScope scope) const;
  std::function<bool()> openProgressDialog();
  void notify(const PrNotice& notice) const;

  QPointer<QWidget> page_;
  QPointer<PrProjectSession> session_;
  PrRetouchFlows* flows_;
  PrPhotoActions* photos_;
  AppFlyoutController* upload_flyout_;
  AppFlyoutController* export_flyout_;
  std::function<QString()> folder_picker_;
};

// A notice as an info bar over `context`.
void showPrNotice(QWidget* context, const PrNotice& notice);

}  // namespace zv

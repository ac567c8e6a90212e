// The page of one face-clustering project, over the whole window: a title
// bar with the project's name, its photo count and the toolbar of the
// project's actions, and as body the person view of a clustered project,
// else its photos.
#pragma once

#include "page/face_cluster/fc_screen_services.h"

#include <QFuture>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace zv {
class AppFlyoutController;
class DialogRoute;
}

namespace zv::fc {

class FcFaceEngine;
class FcProjectDetailController;
class FcProjectToolbar;
enum class FcToolbarItem;

class FcProjectDetailPage : public QWidget {
  Q_OBJECT
 public:
  // [initialImportPaths]: photos to import into a project just created.
  FcProjectDetailPage(Project project, const FcScreenServices& services, DialogRoute* route,
                      QStringList initialImportPaths = {});
  ~FcProjectDetailPage() override;

  FcProjectDetailController* controller() const { return controller_; }
  // What the page's dialogs work with (the database, the avatar batch).
  const FcDetailServices& detailServices() const { return detail_services_; }
  FcProjectToolbar* toolbar() const { return toolbar_; }
  // Shows the naming menu while it is open.
  AppFlyoutController* namingFlyout() const { return naming_flyout_; }

 private:
  void refresh();
  void onToolbar(FcToolbarItem item, QWidget* button);
  void showStartDialog();
  void confirmRecluster();
  void showNamingMenu(QWidget* button);
  void startFileNameNaming(const QString& folder);
  void confirmAndExportAllAvatars();
  void showExportDialog();
  // The chosen folder, empty when cancelled or when no picker is given.
  QString pickExportFolder();
  QString pickReferenceFolder();
  void showImportTargetPersonDialog(std::function<void()> onComplete);
  void showTargetPersonList();
  void installViewHooks();

  FcScreenServices services_;
  FcDetailServices detail_services_;
  FcFaceEngine* engine_ = nullptr;
  QStringList initial_import_paths_;
  FcProjectDetailController* controller_;
  QLabel* photo_count_;
  FcProjectToolbar* toolbar_;
  QStackedWidget* body_;
  QWidget* view_ = nullptr;
  AppFlyoutController* naming_flyout_ = nullptr;
  std::optional<bool> shown_clustered_;
};

// Pushes the page of [project] over the window of [context]; completes when
// the page is left. [initialImportPaths] are imported once the photos view shows.
QFuture<std::optional<QVariant>> openFcProjectDetailPage(QWidget* context, const Project& project,
                                                         const FcScreenServices& services,
                                                         QStringList initialImportPaths = {});

}  // namespace zv::fc

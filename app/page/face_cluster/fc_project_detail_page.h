// The page of one face-clustering project, over the whole window: a bar
// with the way back and the project's name, and as body the clustered view
// of a clustered project, else its photos with the start of the clustering.
#pragma once

#include "page/face_cluster/fc_screen_services.h"

#include <QFuture>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace zv {
class DialogRoute;
}

namespace zv::fc {

class FcFaceEngine;
class FcProjectDetailController;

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

 private:
  void refreshBody();

  FcScreenServices services_;
  FcDetailServices detail_services_;
  FcFaceEngine* engine_ = nullptr;
  QStringList initial_import_paths_;
  FcProjectDetailController* controller_;
  QStackedWidget* body_;
  QWidget* view_ = nullptr;
  std::optional<bool> shown_clustered_;
};

// Pushes the page of [project] over the window of [context]; completes when
// the page is left.
QFuture<std::optional<QVariant>> openFcProjectDetailPage(QWidget* context, const Project& project,
                                                         const FcScreenServices& services,
                                                         QStringList initialImportPaths = {});

}  // namespace zv::fc

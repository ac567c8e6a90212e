// The page of one roster project over the whole window: a title bar with
// the project's name, "协助命名" and "导出名单"; the group photo (or the button
// that picks it) at the left and, once there is a group photo, the person
// list at the right. Space switches the row lines.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "data/group_photo_roster/gpr_models.h"
#include "page/group_photo_roster/gpr_roster_actions.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {

class AppFlyoutController;
class DialogRoute;
class GprGroupPhotoPreview;
class GprProjectDetailController;
class GprRosterExportController;
class GprRosterListPane;

class GprProjectDetailPage : public QWidget {
  Q_OBJECT
 public:
  // [initialPaths]: the first is the group photo, the rest person photos.
  GprProjectDetailPage(GprProject project, DialogRoute* route, QStringList initialPaths = {},
                       std::optional<GprDetailServices> services = std::nullopt,
                       std::optional<GprRosterPickers> pickers = std::nullopt);
  ~GprProjectDetailPage() override;

  static QString detailTag(qint64 projectId);
  GprProjectDetailController* controller() const { return controller_; }
  GprGroupPhotoPreview* preview() const { return preview_; }
  GprRosterListPane* rosterList() const { return roster_; }
  QPushButton* assistButton() const { return assist_; }
  QPushButton* exportButton() const { return export_; }
  // The row-count question that follows an import.
  void askRowCount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void startInitialImport();
  void showExportMenu();
  void exportAssistNaming();

  QPointer<GprProjectDetailController> controller_;
  GprRosterExportController* exports_ = nullptr;
  QStringList initial_paths_;
  AppFlyoutController* export_flyout_;
  bool initial_started_ = false;
  QLabel* title_;
  QPushButton* assist_;
  QPushButton* export_;
  bool asking_rows_ = false;
  QStackedWidget* body_;
  QWidget* content_;
  QStackedWidget* left_;
  QWidget* pick_page_;
  GprGroupPhotoPreview* preview_;
  QWidget* divider_;
  GprRosterListPane* roster_;
};

// Pushes the page of [project] over the window of [context]; completes when
// the page is left.
QFuture<std::optional<QVariant>> openGprProjectDetailPage(QWidget* context, const GprProject& project,
                                                          QStringList initialPaths = {},
                                                          std::optional<GprDetailServices> services = std::nullopt,
                                                          std::optional<GprRosterPickers> pickers = std::nullopt);

}  // namespace zv

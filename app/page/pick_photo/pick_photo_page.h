// The pick page of one project: the title bar, the first-retouch strip, the
// star filter bar, the watermarked grid (or its loading and empty states)
// and the floating dock. The page makes and registers the project's
// PickPhotoController and removes it when it closes.
#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

#include "controller/pick_photo/pick_photo_controller.h"
#include "data/pick_photo/pp_project.h"

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace zv {

class AppFlyoutController;
class DialogRoute;
class DesktopImageDropTarget;
class PickFloatingDock;
class PickPhotoGrid;
class PickPhotoTitleBar;
class PickStarFilterBar;

class PickPhotoPage : public QWidget {
  Q_OBJECT
 public:
  PickPhotoPage(PpProject project, std::optional<QSet<QString>> pickOnly, DialogRoute* route,
                PickPhotoServices services = {}, QWidget* parent = nullptr);
  ~PickPhotoPage() override;

  PickPhotoController* controller() const { return controller_; }
  PickPhotoTitleBar* titleBar() const { return title_bar_; }
  PickPhotoGrid* grid() const { return grid_; }
  PickFloatingDock* dock() const { return dock_; }
  DesktopImageDropTarget* dropTarget() const { return drop_target_; }
  // A cell's context menu ("预览", "推荐"), one at a time.
  AppFlyoutController* cellMenuFlyout() const { return cell_flyout_; }
  // The text of the loading, empty or no-match state ("" with the grid).
  QString stateText() const;
  QFuture<void> onDrop(const QStringList& paths);
  // A tap on a cell's check button, with the confirmations it may ask.
  void checkFromGrid(LocalPhotoPtr photo);
  // The viewer of the photos the grid shows (picked ones under "已选照片").
  void openViewer(const LocalPhotoPtr& photo);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void showNotice(const PickNotice& notice);
  void openCellMenu(LocalPhotoPtr photo, QPoint globalPos);

  PpProject project_;
  DialogRoute* route_;
  PickPhotoController* controller_;
  PickPhotoTitleBar* title_bar_;
  QProgressBar* retouch_strip_;
  PickStarFilterBar* star_bar_;
  QStackedWidget* body_;
  QWidget* loading_page_;
  QProgressBar* loading_bar_;
  QLabel* empty_label_;
  PickPhotoGrid* grid_;
  DesktopImageDropTarget* drop_target_;
  PickFloatingDock* dock_;
  AppFlyoutController* cell_flyout_;
  QString grid_key_;
};

// Opens the pick page of [project] over the window of [context]; completes
// when the page has closed.
QFuture<std::optional<QVariant>> openPickPhotoPage(QWidget* context, const PpProject& project,
                                                   const std::optional<QSet<QString>>& pickOnly = std::nullopt,
                                                   PickPhotoServices services = {});

// The remark dialog of [photo]: the project's tags to mark and its remark
// box, as the settings offer them; "完成" stores both.
void showPhotoRemarkDialog(QWidget* context, PickPhotoController* controller, LocalPhotoPtr photo);

}  // namespace zv

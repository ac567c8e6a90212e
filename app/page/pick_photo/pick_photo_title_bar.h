// The bar across the top of the pick page: the project's name, the
// all/picked switch (check mode) or the filter chip (star mode), the
// first-retouch count, the thumbnail size slider, the list options flyout
// and the close button. Rebuilt from the controller on every change.
#pragma once

#include <QWidget>

#include <functional>

#include "data/pick_photo/pp_project.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zv {

class AppFlyoutController;
class CustomSlider;
class PickPhotoController;

inline constexpr int kPickTitleBarHeight = 44;

class PickPhotoTitleBar : public QWidget {
  Q_OBJECT
 public:
  PickPhotoTitleBar(PpProject project, PickPhotoController* controller, std::function<void()> onClose,
                    QWidget* parent = nullptr);
  ~PickPhotoTitleBar() override;

  void refresh();
  QPushButton* layoutButton() const { return layout_button_; }
  QPushButton* filterChip() const { return filter_chip_; }
  QComboBox* conditionBox() const { return condition_box_; }
  QLabel* retouchLabel() const { return retouch_label_; }
  CustomSlider* sizeSlider() const { return slider_; }
  AppFlyoutController* listFlyout() const { return list_flyout_; }
  void openListOptions();
  // Shown while the system configuration allows the local IPv6 server.
  QPushButton* shareButton() const { return share_button_; }
  AppFlyoutController* shareFlyout() const { return share_flyout_; }
  void openShareMenu();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PpProject project_;
  PickPhotoController* controller_;
  QPushButton* filter_chip_;
  QComboBox* condition_box_;
  QLabel* retouch_label_;
  CustomSlider* slider_;
  QPushButton* layout_button_;
  AppFlyoutController* list_flyout_;
  QPushButton* share_button_ = nullptr;
  AppFlyoutController* share_flyout_;
  bool refreshing_ = false;
};

// The list display options (layout, thumbnail fit, photo info), bound to
// the controller and rebuilt whenever it changes.
QWidget* makePickListDisplayFlyoutBody(PickPhotoController* controller, QWidget* parent = nullptr);

}  // namespace zv

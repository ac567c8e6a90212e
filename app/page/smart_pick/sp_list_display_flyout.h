// The display flyout of a smart-pick project page: the grid's layout
// (masonry or squares), the thumbnail fit and the information bar.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

namespace zv {

class AppFlyoutController;
class PickListSegButton;


class SpListDisplayFlyoutBody : public QWidget {
  Q_OBJECT
 public:
  explicit SpListDisplayFlyoutBody(QString tag, QWidget* parent = nullptr);
  // "瀑布流", "方格", "完整", "铺满", in that order.
  QList<PickListSegButton*> segments() const { return segments_; }
  QAbstractButton* infoSwitch() const { return info_; }

 private:
  void follow();

  QString tag_;
  QList<PickListSegButton*> segments_;
  QAbstractButton* info_;
};

// Below [anchor], aligned to its left edge, 4 pixels away.
void showSpListDisplayFlyout(AppFlyoutController* flyout, QWidget* anchor, const QString& tag);

}  // namespace zv

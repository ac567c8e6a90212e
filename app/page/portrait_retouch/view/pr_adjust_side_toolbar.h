// The narrow bar at the page's right edge that chooses the adjust panel:
// colour adjustments, portrait adjustments and the crop tool.
#pragma once

#include <QWidget>

#include <functional>

#include "controller/portrait_retouch/pr_project_session.h"

class QToolButton;

namespace zv {

class PrAdjustSideToolbar : public QWidget {
  Q_OBJECT
 public:
  PrAdjustSideToolbar(std::function<void(PrPanel)> onPanelSelected, std::function<void()> onCropSelected,
                      QWidget* parent = nullptr);
  void setCurrentPanel(PrPanel panel);
  QToolButton* button(PrPanel panel) const;
  // Whether the button is drawn highlighted (shown panel or hovered).
  bool highlighted(PrPanel panel) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restyle();

  QToolButton* buttons_[3];
  PrPanel current_ = PrPanel::Portrait;
};

}  // namespace zv

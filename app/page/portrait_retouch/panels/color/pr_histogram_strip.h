// The live histogram at the top of the colour panel: 80 high, corners
// rounded, the panel's latest preview histogram; nothing without one.
#pragma once

#include <QWidget>

#include "page/portrait_retouch/panels/color/pr_color_panel_edits.h"

namespace zv {

class PrHistogramStrip : public QWidget {
 public:
  static constexpr int kHeight = 80;
  static constexpr double kRadius = 4;
  explicit PrHistogramStrip(const PrColorPanelViewState& view, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PrColorPanelViewState& view_;
};

}  // namespace zv

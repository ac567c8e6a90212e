// The curve section's body: the channel selector, the canvas, and the range
// captions (point channels) or the four zone sliders (parametric channel).
#pragma once

#include <array>

#include "page/portrait_retouch/panels/color/pr_color_panel_edits.h"

class QLabel;

namespace zv {

class CustomSlider;
class PrCurveCanvas;

// Six round channel buttons; a white dot under each modified channel. Works
// while the panel is disabled too.
class PrCurveChannelSelector : public QWidget {
 public:
  static constexpr int kButton = 24;
  static constexpr int kGap = 10;
  explicit PrCurveChannelSelector(PrColorPanelEdits& edits, QWidget* parent = nullptr);
  // The button's circle in widget coordinates.
  static QRect buttonRect(int channel);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int channelAt(QPointF pos) const;
  PrColorPanelEdits& edits_;
};

class PrCurveSection : public PrColorSectionBody {
 public:
  explicit PrCurveSection(PrColorPanelEdits& edits, QWidget* parent = nullptr);
  void refresh() override;

  PrCurveChannelSelector* selector() const { return selector_; }
  PrCurveCanvas* canvas() const { return canvas_; }
  QWidget* captions() const { return captions_; }
  QWidget* zoneSliders() const { return zoneSliders_; }
  // Highlights, lights, darks, shadows, in display order.
  const std::array<CustomSlider*, 4>& sliders() const { return sliders_; }

 private:
  PrCurveChannelSelector* selector_;
  PrCurveCanvas* canvas_;
  QWidget* captions_;
  QWidget* zoneSliders_;
  std::array<CustomSlider*, 4> sliders_{};
};

}  // namespace zv

// The colour-grading section's body: five tabs (three small wheels, or one
// large wheel with its luminance), then the blend and balance sliders.
#pragma once

#include <array>

#include "page/portrait_retouch/panels/color/pr_color_panel_edits.h"
#include "page/portrait_retouch/panels/color/pr_pan_tracker.h"

class QLabel;

namespace zv {

class CustomSlider;

// One wheel (1 shadows .. 4 global): square, drawn by the wheel painter; a
// drag sets hue and saturation, a double click resets the wheel.
class PrCgWheel : public QWidget {
 public:
  PrCgWheel(PrColorPanelEdits& edits, int wheel, bool compact, QWidget* parent = nullptr);
  int wheel() const { return wheel_; }
  void setWheel(int wheel);
  // A drag step at `pos` within the wheel's square; the gestures while enabled.
  void pan(QPointF pos);
  void panEnd();
  void doubleTap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  PrColorPanelEdits& edits_;
  int wheel_;
  bool compact_;
  PrPanTracker pan_;
};

// The five tabs; work while the panel is disabled too.
class PrCgTabs : public QWidget {
 public:
  static constexpr int kHeight = 28;
  static constexpr int kGap = 2;
  explicit PrCgTabs(PrColorPanelEdits& edits, QWidget* parent = nullptr);
  QRectF tabRect(int tab) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int tabAt(QPointF pos) const;
  PrColorPanelEdits& edits_;
  int hovered_ = -1;
};

class PrColorGradingSection : public PrColorSectionBody {
 public:
  explicit PrColorGradingSection(PrColorPanelEdits& edits, QWidget* parent = nullptr);
  void refresh() override;

  PrCgTabs* tabs() const { return tabs_; }
  QWidget* threeWheels() const { return threeWheels_; }
  QWidget* singleView() const { return singleView_; }
  // Shadows, midtones, highlights.
  const std::array<PrCgWheel*, 3>& miniWheels() const { return miniWheels_; }
  // The large wheel of tabs 1..4.
  PrCgWheel* largeWheel() const { return largeWheel_; }
  QLabel* readout() const { return readout_; }
  CustomSlider* lumSlider() const { return lum_; }
  CustomSlider* blendSlider() const { return blend_; }
  CustomSlider* balanceSlider() const { return balance_; }

 private:
  PrCgTabs* tabs_;
  QWidget* threeWheels_;
  std::array<PrCgWheel*, 3> miniWheels_{};
  QWidget* singleView_;
  QWidget* largeArea_;
  PrCgWheel* largeWheel_;
  QLabel* readout_;
  CustomSlider* lum_;
  CustomSlider* blend_;
  CustomSlider* balance_;
};

}  // namespace zv

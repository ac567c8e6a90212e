// The brush picker under the options bar: sliders for size, hardness and
// opacity and the ten presets. It copies the brush values when it opens and
// from then on shows its own copies; every change goes out at once, so the
// brush on the photo follows while a slider is dragged.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>

#include <functional>

#include "page/component/common/hover_repaint.h"
#include "page/optimal_group_photo/tools/ogp_brush_presets.h"

class QLabel;

namespace zv {
class CustomSlider;
}

namespace zv::ogp {

class OgpBrushTipPainter;

// The brush values with their handlers, as the page hands them down.
struct OgpBrushSettings {
  double radiusRatio = 0.015;
  double hardness = 0.5;
  double opacity = 1.0;
  double previewShortSide = 0;
  std::function<void(double)> onRadiusRatio;
  std::function<void(double)> onHardness;
  std::function<void(double)> onOpacity;
};

class OgpBrushPresetCell : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  OgpBrushPresetCell(const OgpBrushPreset& preset, double previewShortSide, QWidget* parent = nullptr);
  const OgpBrushPreset& preset() const { return preset_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OgpBrushPreset preset_;
  bool selected_ = false;
};

class OgpBrushPickerFlyout : public QFrame {
  Q_OBJECT
 public:
  explicit OgpBrushPickerFlyout(OgpBrushSettings settings, QWidget* parent = nullptr);

  double radiusRatio() const { return ratio_; }
  double hardness() const { return hardness_; }
  double opacity() const { return opacity_; }
  void applyPreset(const OgpBrushPreset& preset);

  CustomSlider* sizeSlider() const { return sliders_[0]; }
  CustomSlider* hardnessSlider() const { return sliders_[1]; }
  CustomSlider* opacitySlider() const { return sliders_[2]; }
  // "720 px", "50%", "100%".
  QString valueText(int slider) const;
  const QList<OgpBrushPresetCell*>& presetCells() const { return cells_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* sliderRow(const QString& label, int index, double min, double max, std::function<void(double)> onValue);
  void refresh();

  OgpBrushSettings settings_;
  double ratio_;
  double hardness_;
  double opacity_;
  QList<CustomSlider*> sliders_;
  QList<QLabel*> value_labels_;
  QList<OgpBrushPresetCell*> cells_;
};

}  // namespace zv::ogp

// The slider column of the expression editor, 184 pixels wide: the crop
// factor, the face sharpness, then the titled groups of head pose, brows,
// eyes, gaze, mouth and smile in a scroll view. It keeps no values: it
// shows what it is given and reports every change.
#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

#include "data/optimal_group_photo/ogp_expression_edit.h"

class QScrollArea;

namespace zv {
class CustomSlider;
}

namespace zv::ogp {

struct OgpExpressionEditHandlers {
  std::function<void(const OgpExpressionControls&)> onControls;
  std::function<void(double)> onSharpness;  // 0..1
  // Right after the last change of a drag, tap, reset or typed value.
  std::function<void()> onChangeEnd;
};

class OgpExpressionEditSliders : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 184;
  // The key under which sliderFor() finds the face sharpness slider.
  static constexpr const char* kSharpnessKey = "face_sharpness";

  OgpExpressionEditSliders(const OgpExpressionControls& controls, double faceSharpness,
                           OgpExpressionEditHandlers handlers, QWidget* parent = nullptr);

  // New values from the owner; the sliders keep their place and any value being typed.
  void setValues(const OgpExpressionControls& controls, double faceSharpness);
  CustomSlider* sliderFor(const QString& key) const { return sliders_.value(key); }
  QScrollArea* scrollArea() const { return scroll_; }

 private:
  void refresh();

  OgpExpressionControls controls_;
  double sharpness_ = 0.2;
  OgpExpressionEditHandlers handlers_;
  QHash<QString, CustomSlider*> sliders_;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace zv::ogp

// The slider column of the expression editor, 184 pixels wide: the crop
// factor, the face sharpness, then the titled groups of head pose, brows,
// eyes, gaze, mouth and smile in a scroll view. It keeps no values: it
// shows what it is given and reports every change.
#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

#include "data/optimal_group_photo/ogp_expression_edit.h"

class QLabel;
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
  // A tap on a slider while the column is locked.
  std::function<void()> onLockedTap;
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
  // Locked, every slider is disabled and `reason` shows above them; unlocked
  // the reason is hidden.
  void setLocked(bool locked, const QString& reason = {});
  bool isLocked() const { return locked_; }
  QLabel* reasonLabel() const { return reason_; }
  CustomSlider* sliderFor(const QString& key) const { return sliders_.value(key); }
  QScrollArea* scrollArea() const { return scroll_; }

 private:
  void refresh();

  OgpExpressionControls controls_;
  double sharpness_ = 0.2;
  OgpExpressionEditHandlers handlers_;
  QHash<QString, CustomSlider*> sliders_;
  // Each slider's change handler, taken off while locked.
  QHash<QString, std::function<void(double)>> on_changed_;
  QScrollArea* scroll_ = nullptr;
  QLabel* reason_ = nullptr;
  bool locked_ = false;
};

}  // namespace zv::ogp

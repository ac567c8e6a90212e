// The options dialog of a scene split: its mode and sensitivity.
#pragma once

#include "controller/face_cluster/fc_detail_services.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

class QRadioButton;

namespace zv {

class CustomSlider;

class FcSceneSplitConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  // [close] pops the route with the options, or with none.
  explicit FcSceneSplitConfirmDialog(std::function<void(std::optional<fc::FcSceneSplitOptions>)> close,
                                     QWidget* parent = nullptr);

  fc::FcSceneSplitOptions options() const { return {mode_, sensitivity_}; }
  QRadioButton* modeButton(fc::FcSceneSplitMode mode) const { return modes_[int(mode)]; }
  CustomSlider* slider() const { return slider_; }

 private:
  void setSensitivity(double value);

  std::function<void(std::optional<fc::FcSceneSplitOptions>)> close_;
  fc::FcSceneSplitMode mode_ = fc::FcSceneSplitMode::background;
  double sensitivity_ = 0.5;
  QRadioButton* modes_[3] = {};
  CustomSlider* slider_;
};

// The sensitivity typed in the slider's field: trimmed, a number clamped to
// 0..1, none for text that is not a number.
std::optional<double> fcParseSensitivity(const QString& text);

// The options dialog over [context]'s window ("开始拆分" gives the options).
QFuture<std::optional<fc::FcSceneSplitOptions>> showSceneSplitConfirmDialog(QWidget* context, const QString& title);

}  // namespace zv

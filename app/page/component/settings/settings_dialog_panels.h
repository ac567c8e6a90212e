// The two pages of the settings dialog: performance (GPU acceleration) and
// system (reset of all local data).
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace zv {

class SettingsDialogSwitch;

class PerformanceSettingsPanel : public QWidget {
  Q_OBJECT
 public:
  // The switch starts at PerformanceSettings::gpuPrefForLoad().
  explicit PerformanceSettingsPanel(QWidget* parent = nullptr);
  bool gpuAcceleration() const { return gpuAcceleration_; }
  void setGpuAcceleration(bool on);
  SettingsDialogSwitch* gpuSwitch() const { return switch_; }
  // "加速失败": the saved choice is on and the engine did not activate it.
  bool showsAccelerationFailure() const;

 private:
  void refreshFailure();

  bool gpuAcceleration_;
  SettingsDialogSwitch* switch_;
  QLabel* failure_;
};

class SystemSettingsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SystemSettingsPanel(QWidget* parent = nullptr);
  QPushButton* resetButton() const { return reset_; }

 signals:
  void resetPressed();

 private:
  QPushButton* reset_;
};

}  // namespace zv

// The on/off switch of the settings pages: a 40 x 20 pill with a round knob,
// green when on.
#pragma once

#include <QAbstractButton>

namespace zv {

class SettingsDialogSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SettingsDialogSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zv

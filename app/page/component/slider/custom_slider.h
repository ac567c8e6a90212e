// The slider of every screen: optional label row with help icon, a value text
// that turns into a small editor when clicked, a 2-pixel track filling from
// the left or from the centre, a ring thumb, click-to-set, drag, double-click
// reset, and a callback for taps on a disabled slider. The caller owns the
// value and updates the slider with the new value after each change.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "page/component/slider/slider_math.h"

class QLabel;
class QLineEdit;

namespace zv {

struct CustomSliderConfig {
  QString label;
  QWidget* help = nullptr;  // shown 4 pixels right of the label
  double value = 0;
  double min = 0;
  double max = 1;
  bool bidirectional = false;
  std::function<void(double)> onChanged;  // absent: the slider is disabled
  std::function<void()> onChangeEnd;
  std::function<void()> onDisabledTap;
  SliderFormat formatValue;
  SliderParse parseValue;
  QColor thumbFillColor{0x27, 0x27, 0x29};
  QList<QColor> gradientColors;
  std::optional<double> defaultValue;  // restored by a double click; 0 when absent
  bool showValue = true;
  // The arrow keys move the value by this much (Page Up and Down by ten
  // times it, Home and End to the ends), once the slider has the focus from
  // a click or Tab; absent: the slider takes no keys.
  std::optional<double> keyStep;
};

class SliderTrackArea;

class CustomSlider : public QWidget {
  Q_OBJECT
 public:
  explicit CustomSlider(const CustomSliderConfig& config, QWidget* parent = nullptr);

  // A new configuration from the caller (the "rebuild"). While the user is
  // typing, a new value does not overwrite the editor.
  void setConfig(const CustomSliderConfig& config);
  const CustomSliderConfig& config() const { return config_; }
  bool isEnabledSlider() const { return bool(config_.onChanged); }
  bool isEditing() const { return editing_; }
  bool isHovered() const { return hovered_; }
  bool isPressed() const { return pressed_; }
  bool isDragging() const { return dragging_; }
  QString valueText() const;
  QLineEdit* editor() const { return editor_; }
  QLabel* captionLabel() const { return label_; }
  QLabel* valueLabel() const { return valueLabel_; }
  SliderTrackArea* track() const { return track_; }

  void startEditingValue();
  void applyEditedValue();

  // Milliseconds clock for tap timing; tests replace it.
  void setClockForTesting(std::function<qint64()> clock) { clock_ = std::move(clock); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  friend class SliderTrackArea;
  void trackPress(QPointF pos);
  void trackMove(QPointF pos);
  void trackRelease(QPointF pos);
  void trackCancel();
  void handleTap(double x);
  bool isQuickTap() const;
  void syncValueEditor();
  void refreshHeader();
  void emitValue(double v);

  CustomSliderConfig config_;
  QWidget* header_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* valueLabel_ = nullptr;
  QLineEdit* editor_ = nullptr;
  SliderTrackArea* track_ = nullptr;
  std::function<qint64()> clock_;
  int tapCount_ = 0;
  std::optional<qint64> lastTapTime_;
  bool hovered_ = false;
  bool pressed_ = false;
  std::optional<qint64> pressTime_;
  std::optional<QPointF> pressPosition_;
  bool dragging_ = false;
  bool editing_ = false;
  bool valueHovered_ = false;
  bool keyChangePending_ = false;  // a key moved the value; its release ends the change
};

// The 20-pixel track area (or 16 pixels of nothing below 20 pixels of width).
class SliderTrackArea : public QWidget {
  Q_OBJECT
 public:
  explicit SliderTrackArea(CustomSlider* slider);
  // The thumb's left edge and the track's active end, in pixels.
  double thumbLeft() const;
  double activeEnd() const;
  bool hasInput() const { return width() >= 20; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CustomSlider* slider_;
};

}  // namespace zv

/*
 * Builds CustomSlider variants from one shared configuration, and a help icon with its own tooltip
 * timing. Settings pass through base, then bidirectional for the centre-zero kinds, and end in a
 * new CustomSlider. The builders return widgets without a parent, so the caller owns them until a
 * parent takes over.
 */
#include "page/component/slider/slider_builders.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include "constants/my_colors.h"
#include "constants/theme.h"

namespace zv {

namespace {

// Disabling works by leaving the callbacks out: without onChanged, isEnabledSlider is false.
// onDisabledTap and keyStep stay unset, so these sliders ignore disabled taps and take no keys.
// The range is left at its 0..1 default for the caller to change.
CustomSliderConfig base(bool disabled, const QString& label, std::function<void(double)> onChanged,
                        std::function<void()> onChangeEnd, double value, std::optional<double> defaultValue) {
  CustomSliderConfig c;
  c.label = label;
  c.value = value;
  if (!disabled) {
    c.onChanged = std::move(onChanged);
    c.onChangeEnd = std::move(onChangeEnd);
  }
  c.defaultValue = defaultValue;
  c.showValue = true;
  c.thumbFillColor = theme::kCardBackground;
  return c;
}

// From -1 to 1, filled from the middle.
CustomSliderConfig bidirectional(bool disabled, const QString& label, std::function<void(double)> onChanged,
                                 std::function<void()> onChangeEnd, double value, std::optional<double> defaultValue) {
  CustomSliderConfig c = base(disabled, label, std::move(onChanged), std::move(onChangeEnd), value, defaultValue);
  c.min = -1;
  c.max = 1;
  c.bidirectional = true;
  return c;
}

// Runs its own timer instead of relying on Qt's tooltip delay. It needs no Q_OBJECT, since it
// declares no signals or slots and the timeout goes to a lambda.
class HelpIcon : public QWidget {
 public:
  explicit HelpIcon(const QString& text) : text_(text) {
    setFixedSize(14, 14);
    setCursor(Qt::WhatsThisCursor);
    timer_.setSingleShot(true);
    timer_.setInterval(250);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      // Placed below the middle of the icon. Passing rect() ties the tip to the icon's area, so it
      // goes when the cursor leaves it.
      QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), text_, this, rect(), 20000);
    });
  }
  QString text() const { return text_; }

 protected:
  void enterEvent(QEnterEvent*) override { timer_.start(); }
  // Stopping the timer matters for a short visit: entering at 0 ms and leaving at 200 would
  // otherwise still open the tip at 250, with the cursor gone.
  void leaveEvent(QEvent*) override {
    timer_.stop();
    QToolTip::hideText();
  }
  bool event(QEvent* e) override {
    // Returning true marks the event as handled, so neither QWidget nor a parent shows a second
    // tip.
    if (e->type() == QEvent::ToolTip) return true;  // shown by the timer
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::white(0.12));
    p.drawEllipse(rect());
    p.setPen(MyColors::secondaryTxt());
    p.setFont(theme::font(10, 600));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
  }

 private:
  QString text_;
  QTimer timer_;
};

}  // namespace

CustomSlider* buildParameterSlider(const QString& label, std::function<void(double)> onChanged,
                                   std::function<void()> onChangeEnd, double value,
                                   std::optional<double> defaultValue, bool disabled) {
  CustomSliderConfig c = base(disabled, label, std::move(onChanged), std::move(onChangeEnd), value, defaultValue);
  c.min = 0;
  c.max = 1;
  return new CustomSlider(c);
}

CustomSlider* buildBidirectionalSlider(bool disabled, const QString& label, std::function<void(double)> onChanged,
                                       std::function<void()> onChangeEnd, double value,
                                       std::optional<double> defaultValue) {
  return new CustomSlider(
      bidirectional(disabled, label, std::move(onChanged), std::move(onChangeEnd), value, defaultValue));
}

CustomSlider* buildGradientBidirectionalSlider(bool disabled, const QList<QColor>& gradientColors, const QString& label,
                                               std::function<void(double)> onChanged,
                                               std::function<void()> onChangeEnd, double value,
                                               std::optional<double> defaultValue) {
  CustomSliderConfig c =
      bidirectional(disabled, label, std::move(onChanged), std::move(onChangeEnd), value, defaultValue);
  // Two or more colours replace the plain track and its fill from the centre; with fewer, the
  // slider is painted like the plain one.
  c.gradientColors = gradientColors;
  return new CustomSlider(c);
}

QWidget* sliderHelpIcon(const QString& text) { return new HelpIcon(text); }

}  // namespace zv

/*
 * Draws a slider and turns mouse, keyboard and typed input into reported values. SliderTrackArea
 * forwards left-button input to CustomSlider, which sorts it into drags, taps and double taps,
 * while an event filter on the value label opens the editor. Input never changes config_.value: it
 * calls onChanged, and the picture follows once the owner passes the new value to setConfig. A
 * finished change is closed by onChangeEnd. The flags pressed_, dragging_ and editing_ decide how
 * the next event is read.
 */
#include "page/component/slider/custom_slider.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/common/box_layouts.h"

namespace zv {

namespace {
// sliderPositionToRatio holds this width and its half as plain 12 and 6. Change them together, or
// the thumb no longer lands centred under a click.
constexpr int kThumb = 12;
constexpr double kDragSlop = 6;
constexpr qint64 kQuickTapMs = 400;
// Measured from release to release, as handleTap runs on release.
constexpr qint64 kDoubleTapMs = 300;
}  // namespace

CustomSlider::CustomSlider(const CustomSliderConfig& config, QWidget* parent)
    : QWidget(parent), config_(config), clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  auto* column = columnLayout(this, {0, 0, 0, 0}, 2);
  header_ = new QWidget(this);
  auto* row = rowLayout(header_, {0, 0, 0, 0}, 4);
  label_ = new QLabel(header_);
  label_->setFont(theme::font(12));
  label_->setStyleSheet(QStringLiteral("color:%1;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
  row->addWidget(label_);
  if (config_.help) row->addWidget(config_.help);
  row->addStretch(1);
  valueLabel_ = new QLabel(header_);
  valueLabel_->setFont(theme::font(12));
  valueLabel_->installEventFilter(this);
  valueLabel_->setMouseTracking(true);
  row->addWidget(valueLabel_);
  editor_ = new QLineEdit(header_);
  editor_->setFont(theme::font(12));
  editor_->setAlignment(Qt::AlignRight);
  editor_->setFixedWidth(48);
  editor_->setFrame(false);
  editor_->hide();
  editor_->installEventFilter(this);
  connect(editor_, &QLineEdit::returnPressed, this, &CustomSlider::applyEditedValue);
  row->addWidget(editor_);
  column->addWidget(header_);
  track_ = new SliderTrackArea(this);
  column->addWidget(track_);
  syncValueEditor();
  // Sets the cursor of track_, so the track must exist by now.
  refreshHeader();
  setFocusPolicy(config_.keyStep ? Qt::StrongFocus : Qt::NoFocus);
}

void CustomSlider::setConfig(const CustomSliderConfig& config) {
  // Compared before config_ is overwritten; afterwards both sides would be equal.
  const bool valueChanged = config.value != config_.value;
  config_ = config;
  setFocusPolicy(config_.keyStep ? Qt::StrongFocus : Qt::NoFocus);
  if (!editing_ && valueChanged) syncValueEditor();
  refreshHeader();
  track_->update();
}

QString CustomSlider::valueText() const { return sliderDisplayValue(config_.value, config_.formatValue); }

// Derives the header from config_, editing_ and valueHovered_, so call it after changing one of
// them. The value label and the editor take turns: editing_ picks which one shows, and with
// showValue off both are hidden.
void CustomSlider::refreshHeader() {
  header_->setVisible(!config_.label.isEmpty() || config_.showValue);
  label_->setText(config_.label);
  label_->setVisible(!config_.label.isEmpty());
  valueLabel_->setText(valueText());
  valueLabel_->setVisible(config_.showValue && !editing_);
  editor_->setVisible(config_.showValue && editing_);
  const double alpha = !isEnabledSlider() ? 0.5 : (valueHovered_ ? 1.0 : 0.9);
  QColor c = theme::kValueText;
  c.setAlphaF(float(alpha));
  const QString css = QStringLiteral("color:%1;background:transparent;").arg(c.name(QColor::HexArgb));
  // Each style sheet set is parsed and polished again, same text or not; a
  // dialog of sliders refreshes them all at every change.
  if (valueLabel_->styleSheet() != css) valueLabel_->setStyleSheet(css);
  if (editor_->styleSheet() != css) editor_->setStyleSheet(css);
  const bool clickable = isEnabledSlider() || bool(config_.onDisabledTap);
  valueLabel_->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  track_->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CustomSlider::syncValueEditor() {
  editor_->setText(valueText());
  editor_->setCursorPosition(editor_->text().size());
}

void CustomSlider::emitValue(double v) {
  if (config_.onChanged) config_.onChanged(std::clamp(v, config_.min, config_.max));
}

bool CustomSlider::eventFilter(QObject* watched, QEvent* event) {
  if (watched == valueLabel_) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      valueHovered_ = event->type() == QEvent::Enter;
      refreshHeader();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      startEditingValue();
      return true;
    }
  }
  // Losing the focus commits the text just as Enter does.
  if (watched == editor_ && event->type() == QEvent::FocusOut && editing_) applyEditedValue();
  return QWidget::eventFilter(watched, event);
}

void CustomSlider::keyPressEvent(QKeyEvent* event) {
  if (!config_.keyStep || !isEnabledSlider() || editing_) return QWidget::keyPressEvent(event);
  const double step = *config_.keyStep;
  // Steps start from the owner's value, so a held key advances only if setConfig follows each
  // report.
  double v = config_.value;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      v -= step;
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      v += step;
      break;
    case Qt::Key_PageDown:
      v -= 10 * step;
      break;
    case Qt::Key_PageUp:
      v += 10 * step;
      break;
    case Qt::Key_Home:
      v = config_.min;
      break;
    case Qt::Key_End:
      v = config_.max;
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  event->accept();
  v = std::clamp(v, config_.min, config_.max);
  // At an end of the range the key is consumed, but nothing is reported and no change is left
  // pending: with value and max both 1, Key_Right stops here.
  if (std::abs(v - config_.value) < 1e-12) return;
  emitValue(v);
  keyChangePending_ = true;
}

void CustomSlider::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats its presses; the change ends once it is let go.
  if (keyChangePending_ && !event->isAutoRepeat()) {
    keyChangePending_ = false;
    if (config_.onChangeEnd) config_.onChangeEnd();
  }
  QWidget::keyReleaseEvent(event);
}

void CustomSlider::startEditingValue() {
  if (!isEnabledSlider()) {
    if (config_.onDisabledTap) config_.onDisabledTap();
    return;
  }
  if (editing_) return;
  // Raised before refreshHeader, which reads it to swap the label for the editor.
  editing_ = true;
  syncValueEditor();
  refreshHeader();
  // Focus waits for the event loop, until the click that led here has been handled. With editor_
  // as the context, the call is dropped if the editor is destroyed first.
  QTimer::singleShot(0, editor_, [this] {
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
  });
}

void CustomSlider::applyEditedValue() {
  if (!editing_) return;
  // Parsed first, because syncValueEditor below replaces the typed text with the current value.
  const auto parsed = sliderParseRawValue(editor_->text(), config_.min, config_.max, config_.parseValue,
                                          bool(config_.formatValue));
  // Lowered before refreshHeader hides the editor: the loss of focus calls this method again, and
  // the check at the top then ends that second call.
  editing_ = false;
  syncValueEditor();
  refreshHeader();
  // Unusable text or an unchanged number just closes the editor. The parsed value is already
  // clamped, so it needs no emitValue.
  if (parsed && std::abs(*parsed - config_.value) > 1e-9) {
    if (config_.onChanged) config_.onChanged(*parsed);
    if (config_.onChangeEnd) config_.onChangeEnd();
  }
}

// Recorded on a disabled slider too, since trackRelease needs the press time to recognise a
// disabled tap. Nothing is reported yet.
void CustomSlider::trackPress(QPointF pos) {
  pressed_ = true;
  pressTime_ = clock_();
  dragging_ = false;
  pressPosition_ = track_->hasInput() ? std::optional<QPointF>(pos) : std::nullopt;
  track_->update();
}

void CustomSlider::trackMove(QPointF pos) {
  // Moves with only another button held arrive here as well; pressed_ is set by left presses alone
  // and filters them out.
  if (!isEnabledSlider() || !pressed_) return;
  if (!dragging_) {
    // The slop counts both axes although only x sets the value: 4 and 4 pixels make 5.7, still a
    // tap, while 5 and 4 make 6.4 and start a drag. Once started, a drag keeps reporting even back
    // near the press.
    if (!pressPosition_ || std::hypot(pos.x() - pressPosition_->x(), pos.y() - pressPosition_->y()) <= kDragSlop) return;
    dragging_ = true;
  }
  const double ratio = sliderPositionToRatio(pos.x(), track_->width());
  emitValue(sliderRatioToValue(ratio, config_.min, config_.max, config_.bidirectional));
}

// For a press at 1000 ms, a release at 1399 is a tap and one at 1400 is not. A longer press
// without a drag changes nothing.
bool CustomSlider::isQuickTap() const { return !dragging_ && pressTime_ && clock_() - *pressTime_ < kQuickTapMs; }

void CustomSlider::trackRelease(QPointF pos) {
  pressed_ = false;
  track_->update();
  if (!isEnabledSlider()) {
    if (isQuickTap() && config_.onDisabledTap) config_.onDisabledTap();
    return;
  }
  // The moves have already reported the value, so a drag only needs closing.
  if (dragging_) {
    dragging_ = false;
    if (config_.onChangeEnd) config_.onChangeEnd();
    return;
  }
  if (isQuickTap()) handleTap(pos.x());
}

void CustomSlider::trackCancel() {
  pressed_ = false;
  dragging_ = false;
  track_->update();
}

// The first tap acts at once instead of waiting for a second. With taps at 1000 and 1200 ms, the
// first reports the value under the cursor and the second, 200 ms later, reports the default.
// Clearing the count and the time makes a tap at 1300 a first one again.
void CustomSlider::handleTap(double x) {
  const qint64 now = clock_();
  if (!lastTapTime_ || now - *lastTapTime_ >= kDoubleTapMs) {
    tapCount_ = 1;
  } else {
    const int before = tapCount_++;
    if (before == 1) {
      emitValue(config_.defaultValue.value_or(0));
      if (config_.onChangeEnd) config_.onChangeEnd();
      tapCount_ = 0;
      lastTapTime_.reset();
      return;
    }
  }
  lastTapTime_ = now;
  emitValue(sliderRatioToValue(sliderPositionToRatio(x, track_->width()), config_.min, config_.max,
                               config_.bidirectional));
  if (config_.onChangeEnd) config_.onChangeEnd();
}

SliderTrackArea::SliderTrackArea(CustomSlider* slider) : QWidget(slider), slider_(slider) {
  setFixedHeight(20);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// hasInput looks at the width alone, so the height set here cannot flip the choice and cause
// endless resizing.
void SliderTrackArea::resizeEvent(QResizeEvent*) { setFixedHeight(hasInput() ? 20 : 16); }

// The thumb travels over the width less its own size, which keeps it inside the track. At width
// 112 and ratio 0.5 its left edge is 50 and its centre 56, which sliderPositionToRatio maps back
// to 0.5.
double SliderTrackArea::thumbLeft() const {
  const auto& c = slider_->config();
  const double ratio = std::clamp(sliderValueToRatio(c.value, c.min, c.max, c.bidirectional), 0.0, 1.0);
  return ratio * (std::max(width(), 1) - kThumb);
}

double SliderTrackArea::activeEnd() const {
  const auto& c = slider_->config();
  return std::max(width(), 1) * sliderValueToRatio(c.value, c.min, c.max, c.bidirectional);
}

void SliderTrackArea::paintEvent(QPaintEvent*) {
  if (!hasInput()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& c = slider_->config();
  const bool enabled = slider_->isEnabledSlider();
  const double w = std::max(width(), 1);
  const QRectF bar(0, height() / 2.0 - 1, w, 2);
  // At least two colours, since the stops are spaced by size - 1. A gradient track gets no active
  // fill.
  if (c.gradientColors.size() >= 2) {
    QLinearGradient g(bar.topLeft(), bar.topRight());
    for (int i = 0; i < c.gradientColors.size(); ++i) {
      QColor col = c.gradientColors[i];
      col.setAlphaF(enabled ? 0.8f : 0.3f);
      g.setColorAt(double(i) / (c.gradientColors.size() - 1), col);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(bar, 1, 1);
  } else {
    p.fillRect(bar, theme::white(enabled ? 0.10 : 0.05));
    const QColor active = enabled ? QColor(Qt::white) : theme::kDisabledTrack;
    if (c.bidirectional) {
      // For -1..1, width 200 and value -0.5 the ratio is 0.25: the fill starts at 50 and runs 50
      // pixels to the centre. At 0.5 it starts at 100 and ends at 150.
      const double ratio = sliderValueToRatio(c.value, c.min, c.max, true);
      const double left = c.value >= 0 ? w / 2 : w * ratio;
      p.fillRect(QRectF(left, bar.top(), std::abs(w * ratio - w / 2), 2), active);
    } else {
      p.fillRect(QRectF(0, bar.top(), w * (c.value - c.min) / (c.max - c.min), 2), active);
    }
  }
  // The ring thumb.
  const bool pressed = slider_->isPressed();
  const QColor ring = !enabled ? QColor(0x5A, 0x5A, 0x5A)
                               : (slider_->isHovered() || pressed ? QColor(Qt::white) : QColor(0xE1, 0xE1, 0xE1));
  const double stroke = pressed ? 3.0 : 1.8;
  const QPointF centre(thumbLeft() + kThumb / 2.0, height() / 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(c.thumbFillColor);
  const double inner = std::max(kThumb / 2.0 - stroke, 0.0);
  p.drawEllipse(centre, inner, inner);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ring, stroke));
  // The pen straddles its path, so the radius gives up half the stroke: 5.1 at rest, 4.5 when
  // pressed. The outer edge stays at 6 and the ring thickens inwards.
  const double r = kThumb / 2.0 - stroke / 2;
  p.drawEllipse(centre, r, r);
}

void SliderTrackArea::mousePressEvent(QMouseEvent* event) {
  if (!hasInput() || event->button() != Qt::LeftButton) return;
  slider_->trackPress(event->position());
}

void SliderTrackArea::mouseMoveEvent(QMouseEvent* event) {
  if (hasInput()) slider_->trackMove(event->position());
}

void SliderTrackArea::mouseReleaseEvent(QMouseEvent* event) {
  if (!hasInput() || event->button() != Qt::LeftButton) return;
  slider_->trackRelease(event->position());
}

void SliderTrackArea::enterEvent(QEnterEvent*) {
  slider_->hovered_ = true;
  update();
}

void SliderTrackArea::leaveEvent(QEvent*) {
  slider_->hovered_ = false;
  update();
}

}  // namespace zv

#include "moc_custom_slider.cpp"

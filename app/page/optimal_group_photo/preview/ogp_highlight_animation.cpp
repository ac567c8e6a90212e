/*
 * Three linear values run on their own timers and are sequenced here. Switching on sends dimming
 * and outlines forward together, and the outlines' completion launches the labels. Switching off
 * waits for one completion, the outlines' if faces were marked and the dimming's if none were,
 * before the state returns to rest.
 */
#include "page/optimal_group_photo/preview/ogp_highlight_animation.h"


#include <algorithm>
#include <cmath>

namespace zv::ogp {

OgpAnimationValue::OgpAnimationValue(int durationMs, QObject* parent) : QObject(parent), duration_ms_(durationMs) {
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    value_ = v.toDouble();
    emit ticked();
  });
  // Qt emits finished when a run reaches its end, not on stop(), so an interrupted run reports no
  // completion.
  connect(&anim_, &QVariantAnimation::finished, this, [this] {
    value_ = target_;
    emit ticked();
    emit completed(target_);
  });
}

void OgpAnimationValue::set(double value) {
  anim_.stop();
  value_ = std::clamp(value, 0.0, 1.0);
  target_ = value_;
  emit ticked();
}

void OgpAnimationValue::runTo(double target) {
  anim_.stop();
  target_ = target;
  // The time shrinks with the distance left: a 280 ms value going from 0.25 to 1 takes 210 ms. At
  // zero distance the completion is emitted synchronously, inside this call.
  const int ms = int(std::lround(duration_ms_ * std::abs(target - value_)));
  if (ms <= 0) {
    value_ = target;
    emit ticked();
    emit completed(target);
    return;
  }
  anim_.setStartValue(value_);
  anim_.setEndValue(target);
  anim_.setDuration(ms);
  anim_.start();
}

OgpHighlightAnimation::OgpHighlightAnimation(QObject* parent) : QObject(parent) {
  for (OgpAnimationValue* v : {&stroke_, &dim_, &label_}) {
    connect(v, &OgpAnimationValue::ticked, this, &OgpHighlightAnimation::ticked);
  }
  connect(&stroke_, &OgpAnimationValue::completed, this, &OgpHighlightAnimation::onStrokeCompleted);
  connect(&dim_, &OgpAnimationValue::completed, this, &OgpHighlightAnimation::onDimCompleted);
}

double OgpHighlightAnimation::dimProgress() const { return visual_ || on_ ? ogpEaseOut(dim_.value()) : 0; }
double OgpHighlightAnimation::strokeProgress() const { return visual_ || on_ ? ogpEaseInOutCubic(stroke_.value()) : 1; }
double OgpHighlightAnimation::labelProgress() const { return visual_ || on_ ? ogpEaseOut(label_.value()) : 1; }

void OgpHighlightAnimation::start(bool anyHighlighted) {
  on_ = true;
  any_ = anyHighlighted;
  exiting_ = false;
  visual_ = true;
  label_.set(0);
  if (anyHighlighted) {
    dim_.forward();
    // If the outlines already stand at 1, this completes at once and replays the label fade, so
    // on_ and any_ must be set before it.
    stroke_.forward();
  } else {
    // Nothing to outline: the whole photo dims and the hint shows.
    stroke_.set(1);
    dim_.forward();
    label_.set(1);
  }
}

void OgpHighlightAnimation::stop(bool anyHighlighted) {
  on_ = false;
  any_ = anyHighlighted;
  if (!visual_ && dim_.value() <= 0 && stroke_.value() <= 0) return;
  visual_ = true;
  exiting_ = true;
  label_.reverse();
  if (anyHighlighted) {
    dim_.reverse();
    stroke_.reverse();
  } else {
    stroke_.set(1);
    dim_.reverse();
  }
}

void OgpHighlightAnimation::onStrokeCompleted(double value) {
  if (value >= 1 && on_) {
    if (any_) {
      label_.set(0);
      label_.forward();
    } else {
      label_.set(1);
    }
  } else if (value <= 0 && exiting_ && any_) {
    finishExit();
  }
}

void OgpHighlightAnimation::onDimCompleted(double value) {
  if (value <= 0 && exiting_ && !any_) finishExit();
}

void OgpHighlightAnimation::finishExit() {
  // Switched on again meanwhile: the entry owns the values now.
  if (on_) return;
  exiting_ = false;
  // Cleared before the resets, so the ticks they emit already read the resting progress.
  visual_ = false;
  stroke_.set(0);
  dim_.set(0);
  label_.set(0);
  emit ticked();
}

}  // namespace zv::ogp

// The issue highlight's sequence over the preview: the dimming (280 ms) and
// the outlines (780 ms) run in together, then the labels (300 ms) fade in;
// switching off winds everything back from where it stands. Values are
// linear 0..1; the eased progress the painters take is read from them.
#pragma once

#include <QObject>
#include <QVariantAnimation>

#include "page/optimal_group_photo/ogp_easing.h"

namespace zv::ogp {

// One controller: a value 0..1 that runs towards 0 or 1 at its own speed.
class OgpAnimationValue : public QObject {
  Q_OBJECT
 public:
  OgpAnimationValue(int durationMs, QObject* parent = nullptr);
  double value() const { return value_; }
  bool running() const { return anim_.state() == QAbstractAnimation::Running; }
  void forward() { runTo(1); }
  void reverse() { runTo(0); }
  // Stops and jumps; reports the change but no completion.
  void set(double value);

 signals:
  void ticked();
  // The value reached 1 running forward, or 0 running back.
  void completed(double value);

 private:
  void runTo(double target);
  int duration_ms_;
  double value_ = 0;
  double target_ = 0;
  QVariantAnimation anim_;
};

class OgpHighlightAnimation : public QObject {
  Q_OBJECT
 public:
  static constexpr int kStrokeMs = 780;
  static constexpr int kDimMs = 280;
  static constexpr int kLabelMs = 300;

  explicit OgpHighlightAnimation(QObject* parent = nullptr);

  // The highlight switched on (or its marks changed while on).
  void start(bool anyHighlighted);
  // The highlight switched off.
  void stop(bool anyHighlighted);

  // The highlight is on or still winding down.
  bool visual() const { return visual_; }
  bool highlightOn() const { return on_; }
  // Eased for the painters: ease-out for dimming and labels, ease-in-out
  // cubic for the outlines.
  double dimProgress() const;
  double strokeProgress() const;
  double labelProgress() const;
  const OgpAnimationValue& strokeValue() const { return stroke_; }
  const OgpAnimationValue& dimValue() const { return dim_; }
  const OgpAnimationValue& labelValue() const { return label_; }

 signals:
  void ticked();

 private:
  void onStrokeCompleted(double value);
  void onDimCompleted(double value);
  void finishExit();

  OgpAnimationValue stroke_{kStrokeMs};
  OgpAnimationValue dim_{kDimMs};
  OgpAnimationValue label_{kLabelMs};
  bool visual_ = false;
  bool on_ = false;
  bool any_ = false;
  bool exiting_ = false;
};

}  // namespace zv::ogp

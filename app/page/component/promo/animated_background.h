// The full-area background of the login page and the splash window: the
// vector animation when its runtime and file are ready, otherwise the still
// picture `assets/images/login_bg.jpg` with the same fit and alignment, so
// the screens never show an empty background.
#pragma once

#include <QImage>
#include <QWidget>

namespace zv {

enum class BackgroundFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

// Where an image of [imageSize] is drawn in [area] for the fit and alignment.
QRectF backgroundImageRect(const QSizeF& imageSize, const QRectF& area, BackgroundFit fit, Qt::Alignment alignment);

class AnimatedBackground : public QWidget {
  Q_OBJECT
 public:
  // The login page passes cover and centre; the splash fitHeight and right.
  AnimatedBackground(BackgroundFit fit, Qt::Alignment alignment, QWidget* parent = nullptr);

  // True while the still picture stands in (always, until an animation loads).
  bool showsStill() const { return !animationLoaded_; }
  // Tests and callers without the packed picture give their own.
  void setStill(const QImage& still);
  BackgroundFit fit() const { return fit_; }
  Qt::Alignment alignment() const { return alignment_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void tryLoadAnimation();

  BackgroundFit fit_;
  Qt::Alignment alignment_;
  QImage still_;
  bool animationLoaded_ = false;
};

}  // namespace zv

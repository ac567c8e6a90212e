// A size x size circle that plays an animation when the animation runtime is
// ready and shows its placeholder (the still image) otherwise.
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace zv {

class RiveSizedPlayer : public QWidget {
  Q_OBJECT
 public:
  // [paintFrame] draws one frame at phase 0..1 into the given box;
  // [placeholder] is the still image shown instead.
  RiveSizedPlayer(double size, std::function<void(QPainter&, const QRectF&, double)> paintFrame, QImage placeholder,
                  int periodMs, QWidget* parent = nullptr);

  // Yes while the animation plays (the runtime was ready when shown).
  bool isPlaying() const { return animation_.state() == QAbstractAnimation::Running; }
  QSize sizeHint() const override { return QSize(qRound(size_), qRound(size_)); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  std::function<void(QPainter&, const QRectF&, double)> paintFrame_;
  QImage placeholder_;
  QVariantAnimation animation_;
  double phase_ = 0;
};

// The running bear of the progress dialogs (size 70 in every use).
class BearRunningRive : public RiveSizedPlayer {
  Q_OBJECT
 public:
  explicit BearRunningRive(double size = 70, QWidget* parent = nullptr);
};

}  // namespace zv

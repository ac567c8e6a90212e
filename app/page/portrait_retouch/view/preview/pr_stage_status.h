// What the preview's stage shows over (or instead of) the photo while the
// original cannot be drawn: a turning ring while it loads, the image-error
// icon when it failed. Centred on the stage, blind to the pointer.
#pragma once

#include <QWidget>

namespace zv {

class ProgressRing;

class PrStageStatus : public QWidget {
  Q_OBJECT
 public:
  enum class Look { none, loading, failed };

  explicit PrStageStatus(QWidget* stage);

  void setLook(Look look);
  Look look() const { return look_; }
  // Centres itself on the stage.
  void place();

  static constexpr int kSize = 48;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProgressRing* ring_;
  Look look_ = Look::none;
};

}  // namespace zv

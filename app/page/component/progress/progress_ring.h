// A progress ring: determinate with a fraction, endlessly turning without.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace zv {

class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressRing(double size = 90, double strokeWidth = 5, QWidget* parent = nullptr);

  // A fraction, clamped to 0..1 when drawn; nothing makes the ring turn.
  void setProgress(std::optional<double> progress);
  std::optional<double> progress() const { return progress_; }
  // The drawn fraction: progress clamped to 0..1 (0 while indeterminate).
  double shownFraction() const;
  bool isIndeterminate() const { return !progress_.has_value(); }
  // The arc's colour; the accent green by default.
  void setColor(const QColor& color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double size_;
  double stroke_;
  std::optional<double> progress_;
  QVariantAnimation spin_;
  double spinValue_ = 0;
  QColor color_;
};

// A page of a stack for its loading state: a turning ring 36 across in the
// middle.
QWidget* progressRingPage(QWidget* parent = nullptr);

}  // namespace zv

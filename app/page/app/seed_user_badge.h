// The "种子" badge beside the product title for seed users; hovering it opens
// a thank-you card with the number of days since they joined.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace zv {

class AppFlyoutController;

class SeedUserBadge : public QWidget {
  Q_OBJECT
 public:
  explicit SeedUserBadge(std::optional<qint64> seedDay, QWidget* parent = nullptr);

  bool isHovered() const { return hovered_; }
  AppFlyoutController* flyout() const { return flyout_; }
  // The card shown while hovered (built on each opening).
  QWidget* buildCard() const;
  void openCard();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<qint64> seedDay_;
  bool hovered_ = false;
  double hoverT_ = 0;
  QVariantAnimation hoverAnim_;
  AppFlyoutController* flyout_;
};

}  // namespace zv

// A rounded promotion pill of the title bar, tinted with an accent colour
// that brightens under the pointer; optionally a light band sweeps across it.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace zv {

class TitlePromoPill : public QWidget {
  Q_OBJECT
 public:
  TitlePromoPill(QWidget* content, QColor accent, bool sweep, std::function<void()> onClick, QWidget* parent = nullptr);

  bool isHovered() const { return hovered_; }
  bool sweeps() const { return sweep_ != nullptr; }
  double sweepProgress() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor accent_;
  bool hovered_ = false;
  QVariantAnimation* sweep_ = nullptr;
  std::function<void()> onClick_;
};

// The contents of the two pills: "AI相册排版", and the steps "开店", "选片", "交付".
QWidget* albumPromoContent();
QWidget* servicePromoContent();

}  // namespace zv

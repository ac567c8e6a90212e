// The advertisement of the title bar: the image from the shared image cache,
// 30 pixels high and as wide as its aspect ratio makes it, growing to 110 %
// under the pointer, with the title as tooltip ("广告" when empty).
#pragma once

#include <QImage>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace zv {

class CustomCachedNetworkImage;

class TitleBarPromotionAdBanner : public QWidget {
  Q_OBJECT
 public:
  TitleBarPromotionAdBanner(QString title, QString imageUrl, QString jumpUrl, QWidget* parent = nullptr);

  // Shows [image] in place of the fetched one (tests).
  void setImage(const QImage& image);
  double scale() const { return scale_; }
  CustomCachedNetworkImage* imageView() const { return image_; }
  QSize sizeHint() const override;

  // Replaces the click (tests); by default onAdBannerClicked.
  void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void animateTo(double scale);

  QString title_;
  QString jumpUrl_;
  CustomCachedNetworkImage* image_ = nullptr;
  double scale_ = 1.0;
  QVariantAnimation anim_;
  std::function<void()> onClick_;
};

}  // namespace zv

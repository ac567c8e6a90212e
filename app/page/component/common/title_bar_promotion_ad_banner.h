// The advertisement of the title bar: the image 30 pixels high, growing to
// 110 % under the pointer, with the title as tooltip ("广告" when empty).
#pragma once

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QNetworkAccessManager;

namespace zv {

class TitleBarPromotionAdBanner : public QWidget {
  Q_OBJECT
 public:
  TitleBarPromotionAdBanner(QString title, QString imageUrl, QString jumpUrl, QWidget* parent = nullptr);

  void setImage(const QImage& image);
  double scale() const { return scale_; }
  QSize sizeHint() const override;

  // Replaces the click (tests); by default onAdBannerClicked.
  void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void animateTo(double scale);

  QString title_;
  QString jumpUrl_;
  QImage image_;
  double scale_ = 1.0;
  QVariantAnimation anim_;
  std::function<void()> onClick_;
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace zv

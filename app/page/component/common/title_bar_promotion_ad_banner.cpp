/*
 * Shows a clickable advertisement picture in a strip of fixed height. The constructor starts the
 * download, and a picture that decodes goes to setImage, which fits the width to it; until then
 * nothing is painted. Enter and leave events animate the scale that paintEvent reads.
 */
#include "page/component/common/title_bar_promotion_ad_banner.h"

#include "page/component/common/title_bar_promotion_actions.h"

#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace {
constexpr int kBannerHeight = 30;
}

TitleBarPromotionAdBanner::TitleBarPromotionAdBanner(QString title, QString imageUrl, QString jumpUrl,
                                                     QWidget* parent)
    : QWidget(parent), title_(std::move(title)), jumpUrl_(std::move(jumpUrl)) {
  setToolTip(title_.isEmpty() ? QStringLiteral("广告") : title_);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kBannerHeight);
  anim_.setDuration(150);
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    scale_ = v.toDouble();
    update();
  });
  onClick_ = [this] { onAdBannerClicked(title_, jumpUrl_); };
  const QUrl url(imageUrl);
  if (url.isValid() && !url.scheme().isEmpty()) {
    network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = network_->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
      reply->deleteLater();
      QImage image;
      // On a network or decoding error the banner stays blank at its placeholder size of 120 by
      // 30.
      if (reply->error() == QNetworkReply::NoError && image.loadFromData(reply->readAll())) setImage(image);
    });
  }
}

void TitleBarPromotionAdBanner::setImage(const QImage& image) {
  image_ = image;
  updateGeometry();
  // sizeHint reads image_, so the image must be stored before this.
  setFixedWidth(sizeHint().width());
  update();
}

QSize TitleBarPromotionAdBanner::sizeHint() const {
  if (image_.isNull() || image_.height() == 0) return QSize(kBannerHeight * 4, kBannerHeight);
  // Keeps the proportions: an image of 640 by 120 gives 160 by 30.
  return QSize(qRound(double(image_.width()) * kBannerHeight / image_.height()), kBannerHeight);
}

void TitleBarPromotionAdBanner::animateTo(double scale) {
  anim_.stop();
  // Starting from the current scale avoids a jump when the pointer leaves halfway through the
  // growth.
  anim_.setStartValue(scale_);
  anim_.setEndValue(scale);
  anim_.start();
}

void TitleBarPromotionAdBanner::enterEvent(QEnterEvent*) { animateTo(1.1); }
void TitleBarPromotionAdBanner::leaveEvent(QEvent*) { animateTo(1.0); }

void TitleBarPromotionAdBanner::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

void TitleBarPromotionAdBanner::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 4, 4);
  p.setClipPath(clip);
  QSizeF size = image_.size();
  // The picture grows, not the widget: at 1.1 a banner of 160 by 30 draws 176 by 33 from (-8,
  // -1.5), and the clip cuts off the overhang.
  size.scale(QSizeF(this->size()) * scale_, Qt::KeepAspectRatioByExpanding);
  p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image_);
}

}  // namespace zv

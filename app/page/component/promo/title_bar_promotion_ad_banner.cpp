/*
 * Wraps a cached network image into a clickable banner with a hover zoom. The width follows the
 * image: imageChanged sets the fixed width from sizeHint, which asks the image view. Enter and
 * leave start anim_, whose values go into scale_ and on to the image.
 */
#include "page/component/promo/title_bar_promotion_ad_banner.h"

#include "page/component/common/box_layouts.h"
#include "page/component/promo/title_bar_promotion_actions.h"
#include "page/component/network_image/custom_cached_network_image.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace zv {

namespace {
constexpr int kBannerHeight = 30;
constexpr double kRequestWidth = 600;
}  // namespace

TitleBarPromotionAdBanner::TitleBarPromotionAdBanner(QString title, QString imageUrl, QString jumpUrl,
                                                     QWidget* parent)
    : QWidget(parent), title_(std::move(title)), jumpUrl_(std::move(jumpUrl)) {
  // Reads the member, as the parameter has already been moved from.
  setToolTip(title_.isEmpty() ? QStringLiteral("广告") : title_);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kBannerHeight);
  image_ = new CustomCachedNetworkImage(std::move(imageUrl), kRequestWidth, std::nullopt, kBannerHeight,
                                        ImageFit::cover, this);
  image_->setCornerRadius(4);
  // Hover and clicks belong to the banner as a whole.
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = rowLayout(this, {0, 0, 0, 0});
  row->addWidget(image_);
  connect(image_, &CustomCachedNetworkImage::imageChanged, this, [this] {
    setFixedWidth(sizeHint().width());
    updateGeometry();
  });
  anim_.setDuration(150);
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    scale_ = v.toDouble();
    image_->setScale(scale_);
  });
  // Reads the members at click time. An empty function set later through setOnClick makes clicks
  // do nothing.
  onClick_ = [this] { onAdBannerClicked(title_, jumpUrl_); };
}

void TitleBarPromotionAdBanner::setImage(const QImage& image) { image_->setImage(image); }

QSize TitleBarPromotionAdBanner::sizeHint() const { return QSize(image_->sizeHint().width(), kBannerHeight); }

void TitleBarPromotionAdBanner::animateTo(double scale) {
  anim_.stop();
  // Starts from the current scale, so a pointer that leaves at 1.05 shrinks from there without a
  // jump.
  anim_.setStartValue(scale_);
  anim_.setEndValue(scale);
  anim_.start();
}

void TitleBarPromotionAdBanner::enterEvent(QEnterEvent*) { animateTo(1.1); }
void TitleBarPromotionAdBanner::leaveEvent(QEvent*) { animateTo(1.0); }

void TitleBarPromotionAdBanner::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that took the press, even when the pointer has moved off,
  // so the position is tested and dragging away cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

}  // namespace zv

#include "moc_title_bar_promotion_ad_banner.cpp"

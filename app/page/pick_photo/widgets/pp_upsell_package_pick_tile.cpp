/*
 * Paints a package as a coupon and reports a left click on it through a callback. A click does not
 * select the tile by itself: the owner calls setSelected(), which runs an animation that moves
 * look_value_ between 0 and 1. Each step asks for a repaint, and paintEvent() mixes halo and
 * border from that value. Painting goes from back to front, so later steps may cover earlier ones.
 */
#include "page/pick_photo/widgets/pp_upsell_package_pick_tile.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "constants/theme.h"
#include "utils/pp_pick_quota.h"

namespace zv {

namespace {

constexpr double kPpStubWidth = 120;
constexpr double kPpNotchRadius = 7;
// The notches are filled with this colour rather than cut out, so it has to equal the background
// the tile lies on.
const QColor kPpTileDialogBackground{0x18, 0x18, 0x1A};

// Mixes all four channels, alpha included: t = 0 gives a, 1 gives b, and a channel going from 40
// to 200 is 80 at t = 0.25.
QColor ppCouponMix(const QColor& a, const QColor& b, double t) {
  const auto at = [t](int x, int y) { return qRound(x + (y - x) * t); };
  return QColor(at(a.red(), b.red()), at(a.green(), b.green()), at(a.blue(), b.blue()), at(a.alpha(), b.alpha()));
}

}  // namespace

// look_value_ starts at its final value, so a tile built as selected shows so without an
// animation.
PpUpsellPackagePickTile::PpUpsellPackagePickTile(PpProjectUpsellPackage package, bool selected,
                                                 std::function<void()> onTap, QWidget* parent)
    : HoverRepaint(parent),
      package_(std::move(package)),
      selected_(selected),
      on_tap_(std::move(onTap)),
      look_value_(selected ? 1 : 0) {
  setObjectName(QStringLiteral("ppUpsellPackagePickTile"));
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(104);
  look_.setDuration(kPpCouponLookMs);
  look_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&look_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    look_value_ = v.toDouble();
    update();
  });
}

void PpUpsellPackagePickTile::setSelected(bool selected) {
  // Without this return a repeated call would restart the animation.
  if (selected == selected_) return;
  selected_ = selected;
  look_.stop();
  // Starting from the present look lets a change be reversed half way without a jump.
  look_.setStartValue(look_value_);
  look_.setEndValue(selected ? 1.0 : 0.0);
  look_.start();
}

QStringList PpUpsellPackagePickTile::shownServices(const QStringList& services) {
  if (services.size() <= 5) return services;
  QStringList out = services.mid(0, 5);
  // Six services give five names and "+1", eight give five and "+3".
  out << QStringLiteral("+") + QString::number(services.size() - 5);
  return out;
}

void PpUpsellPackagePickTile::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the tile and released outside does nothing. An empty callback is
  // allowed.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
}

void PpUpsellPackagePickTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The side inset of 4 px holds the widest halo ring, and the 8 px above and below hold the
  // notches of radius 7. A tile of 520×104 gets a box from (4, 8) to (516, 96).
  const QRectF box = QRectF(rect()).adjusted(4, 8, -4, -8);
  QPainterPath frame;
  frame.addRoundedRect(box, 10, 10);
  // A dark shadow around an unselected coupon turns into a green glow.
  const QColor halo = ppCouponMix(theme::black(0.45), theme::withOpacity(theme::kAccentGreen, 0.45), look_value_);
  // The rings overlap, from the widest at 1/8 of the halo's alpha to the narrowest at 4/8, so the
  // shadow thickens towards the frame.
  for (int k = 4; k >= 1; --k) {
    QPainterPath ring;
    ring.addRoundedRect(box.adjusted(-k, -k, k, k), 10 + k, 10 + k);
    p.fillPath(ring, theme::withOpacity(halo, halo.alphaF() * (5 - k) / 8.0));
  }
  p.fillPath(frame, isHovered() ? QColor(0x30, 0x30, 0x33) : QColor(0x28, 0x28, 0x2B));
  const QRectF stub(box.left(), box.top(), kPpStubWidth, box.height());
  QLinearGradient red(stub.topLeft(), stub.bottomRight());
  red.setColorAt(isHovered() ? 1 : 0, QColor(0xE6, 0x3D, 0x2E));
  red.setColorAt(isHovered() ? 0 : 1, QColor(0xFF, 0x6B, 0x4A));
  p.save();
  // The clip gives the square stub the frame's rounded left corners. It is dropped again because
  // border and notches reach outside the frame.
  p.setClipPath(frame);
  p.fillRect(stub, red);
  p.restore();
  p.setPen(Qt::white);
  p.setFont(theme::font(28, 700));
  p.drawText(QRectF(stub.left(), stub.top() + 14, stub.width(), 40), Qt::AlignCenter,
             QString::number(package_.photoCount));
  p.setFont(theme::font(12));
  p.drawText(QRectF(stub.left(), stub.top() + 54, stub.width(), 20), Qt::AlignCenter, QStringLiteral("张照片"));
  double x = stub.right() + 14;
  double y = box.top() + 10;
  p.setFont(theme::font(11, 600));
  // Draws at x and moves x past the badge, so the next one follows it. The width is measured in
  // the painter's current font, which must be set before the call.
  auto badge = [&](const QString& text, const QColor& color) {
    const double w = p.fontMetrics().horizontalAdvance(text) + 12;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(color, 0.2));
    p.drawRoundedRect(QRectF(x, y, w, 18), 4, 4);
    p.setPen(color);
    p.drawText(QRectF(x, y, w, 18), Qt::AlignCenter, text);
    x += w + 6;
  };
  if (package_.isRequired > 0) badge(QStringLiteral("必选"), QColor(0xFF, 0x4D, 0x4F));
  if (package_.isRecommended > 0) badge(QStringLiteral("★ 推荐"), QColor(0xFF, 0xC1, 0x07));
  // One row of badges, 18 px high plus a gap of 6, pushes the name down; without badges the name
  // takes that place.
  if (package_.isRequired > 0 || package_.isRecommended > 0) y += 24;
  // The price, and the strike price left of it on the same baseline.
  const QFont priceFont = theme::font(24, 700);
  QFont strikeFont = theme::font(12);
  strikeFont.setStrikeOut(true);
  const QString price = QStringLiteral("¥") + ppPickFormatYuanFromCents(package_.priceCents);
  const bool struck = package_.strikePriceCents && *package_.strikePriceCents > 0;
  const QString strikeText = struck ? QStringLiteral("¥") + ppPickFormatYuanFromCents(*package_.strikePriceCents) : QString();
  const QFontMetricsF priceMetrics(priceFont);
  const double priceTextWidth = priceMetrics.horizontalAdvance(price);
  const double strikeTextWidth = struck ? QFontMetricsF(strikeFont).horizontalAdvance(strikeText) : 0;
  // Room kept free for the prices: a price 100 px wide with a strike price of 60 needs 168, while
  // a lone price of 80 still reserves 130.
  const double priceWidth = std::max(130.0, priceTextWidth + (struck ? strikeTextWidth + 8 : 0));
  const QRectF nameBox(stub.right() + 14, y, box.right() - stub.right() - 28 - priceWidth, 40);
  p.setPen(Qt::white);
  p.setFont(theme::font(15, 600));
  // Eliding at twice the box width leaves about two wrapped lines of text. In a 520 px tile with
  // 130 reserved the box is 234 wide, so the name may run to 468.
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             p.fontMetrics().elidedText(package_.name, Qt::ElideRight, int(nameBox.width() * 2)));
  if (!package_.services.isEmpty()) {
    double sx = stub.right() + 14;
    const double sy = box.bottom() - 26;
    p.setFont(theme::font(11));
    p.setPen(theme::white(0.5));
    p.drawText(QRectF(sx, sy, 70, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("附赠服务："));
    sx += p.fontMetrics().horizontalAdvance(QStringLiteral("附赠服务：")) + 4;
    for (const QString& s : shownServices(package_.services)) {
      const double w = p.fontMetrics().horizontalAdvance(s) + 10;
      p.setPen(QPen(theme::withOpacity(theme::kAccentGreen, 0.6), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(sx, sy, w, 18), 9, 9);
      p.setPen(theme::kAccentGreen);
      p.drawText(QRectF(sx, sy, w, 18), Qt::AlignCenter, s);
      sx += w + 4;
    }
  }
  const double priceRight = box.right() - 14;
  // drawText() with a point takes the baseline, not the top. With the middle at 52, an ascent of
  // 24 and a descent of 6, the baseline is 61 and the text spans 37 to 67, centred on 52.
  const double baseline = box.center().y() + (priceMetrics.ascent() - priceMetrics.descent()) / 2;
  p.setPen(theme::kAccentGreen);
  p.setFont(priceFont);
  p.drawText(QPointF(priceRight - priceTextWidth, baseline), price);
  if (struck) {
    p.setFont(strikeFont);
    p.setPen(theme::white(0.4));
    p.drawText(QPointF(priceRight - priceTextWidth - 8 - strikeTextWidth, baseline), strikeText);
  }
  // The border grows from 1 to 2 px while its colour changes.
  p.setPen(QPen(ppCouponMix(theme::white(0.12), theme::kAccentGreen, look_value_), 1 + look_value_));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  // The dashed cut and its two notches, which bite through the frame.
  p.setPen(QPen(theme::white(0.42), 1.2, Qt::SolidLine, Qt::RoundCap));
  const double cutX = stub.right();
  for (double dash = box.top() + 2; dash < box.bottom() - 1; dash += 8) {
    p.drawLine(QPointF(cutX, dash), QPointF(cutX, std::min(dash + 4, box.bottom())));
  }
  p.setPen(Qt::NoPen);
  // These circles come last so that they cover the border and the ends of the dashed line.
  p.setBrush(kPpTileDialogBackground);
  p.drawEllipse(QPointF(cutX, box.top()), kPpNotchRadius, kPpNotchRadius);
  p.drawEllipse(QPointF(cutX, box.bottom()), kPpNotchRadius, kPpNotchRadius);
}

}  // namespace zv

#include "moc_pp_upsell_package_pick_tile.cpp"

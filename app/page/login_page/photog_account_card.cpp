/*
 * Paints one account row by hand; only the avatar is a child widget. The constructor masks the
 * number and places the avatar, and textRect() yields the column between avatar and chevron.
 * Eliding and drawing both use that column, so the nickname is cut anew for each card width.
 */
#include "page/login_page/photog_account_card.h"

#include "constants/theme.h"
#include "page/component/window_chrome/window_glyph.h"
#include "page/component/network_image/custom_cached_network_image.h"
#include "page/login_page/login_controller.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace {
constexpr int kCardHeight = 90;
constexpr int kAvatar = 50;
constexpr int kCardPadding = 20;
constexpr int kChevronBox = 16;
// Measuring and drawing must share this font, or the ellipsis would be placed for the wrong text
// width.
const QFont& nicknameFont() {
  static const QFont f = theme::font(15, 600);
  return f;
}
}  // namespace

PhotogAccountCard::PhotogAccountCard(const PhotogSimple& account, QWidget* parent)
    : HoverRepaint(parent),
      nickname_(account.nickname),
      masked_(LoginController::formatStarMobile(account.mobileNum.value_or(QString()))),
      avatar_(new CustomCachedNetworkImage(account.avatar, kAvatar, kAvatar, kAvatar, ImageFit::cover, this)) {
  setFixedHeight(kCardHeight);
  setCursor(Qt::PointingHandCursor);
  avatar_->setClipOval(true);
  // Clicks on the picture fall through to the card, which is the button.
  avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
  avatar_->move(kCardPadding, (kCardHeight - kAvatar) / 2);
}

QRect PhotogAccountCard::textRect() const {
  // The text starts at 20 + 50 + 14 = 84. In a card 400 px wide it gets 400 - 84 - 20 - 16 - 10 =
  // 270 px and ends 10 px before the chevron's box.
  const int left = kCardPadding + kAvatar + 14;
  return QRect(left, 0, width() - left - kCardPadding - kChevronBox - 10, height());
}

QString PhotogAccountCard::shownNickname() const {
  return QFontMetrics(nicknameFont()).elidedText(nickname_, Qt::ElideRight, textRect().width());
}

void PhotogAccountCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), 8, 8);
  p.fillPath(card, isHovered() ? QColor(0x3A, 0x3A, 0x3E) : QColor(0x31, 0x31, 0x34));
  // An empty disc while the avatar loads or when it has none.
  p.setPen(Qt::NoPen);
  p.setBrush(theme::white(0.1));
  // Qt paints children after their parent, so a loaded avatar covers this disc.
  p.drawEllipse(QRectF(avatar_->geometry()));

  const QRect text = textRect();
  p.setPen(Qt::white);
  p.setFont(nicknameFont());
  // The two lines meet around the middle: at height 90 the nickname sits on the bottom of 0 to 43
  // and the number hangs from 49.
  p.drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2 - 2), Qt::AlignLeft | Qt::AlignBottom,
             shownNickname());
  p.setPen(theme::white(0.6));
  p.setFont(theme::font(13));
  p.drawText(QRect(text.left(), text.height() / 2 + 4, text.width(), text.height() / 2 - 4),
             Qt::AlignLeft | Qt::AlignTop, masked_);
  paintWindowGlyph(p, WindowGlyph::chevronRight,
                   QRectF(width() - kCardPadding - kChevronBox, 0, kChevronBox, height()), 12, theme::white(0.6));
}

}  // namespace zv

#include "moc_photog_account_card.cpp"

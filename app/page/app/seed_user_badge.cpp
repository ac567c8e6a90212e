/*
 * Paints a small pill with an icon and a label, and opens a card below it while the pointer is
 * over it. Entering and leaving run one animation whose value, hoverT_, goes between 0 and 1 and
 * brightens the border, fill and text in paintEvent. The card is built anew for each opening and
 * handed to the flyout controller, which is asked whether it is open before another is shown.
 */
#include "page/app/seed_user_badge.h"

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/app/seed_user_programme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

SeedUserBadge::SeedUserBadge(std::optional<qint64> seedDay, QWidget* parent)
    : QWidget(parent), seedDay_(seedDay), flyout_(new AppFlyoutController(this)) {
  setFixedSize(sizeHint());
  hoverAnim_.setDuration(160);
  connect(&hoverAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    hoverT_ = v.toDouble();
    update();
  });
}

QSize SeedUserBadge::sizeHint() const {
  const QFontMetricsF metrics(theme::font(10, 500));
  // Left padding 8, icon 14, gap 2, the text, 1 spare and right padding 8. paintEvent uses the
  // same offsets, so the two must change together. The spare pixel takes up the letter spacing, 2
  // × 0.3 = 0.6, which these metrics do not include.
  return QSize(qCeil(8 + 14 + 2 + metrics.horizontalAdvance(QStringLiteral("种子")) + 1 + 8), 20);
}

void SeedUserBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards, so the one-pixel outline falls on whole pixels and is not cut off at the
  // widget's edge.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(theme::white(0.14 + 0.06 * hoverT_), 1));
  p.setBrush(theme::white(0.06 + 0.03 * hoverT_));
  p.drawRoundedRect(pill, 10, 10);
  p.drawPixmap(QPointF(8, 3 - 0.5), IconFont::pixmap(IconNames::zhongzi, QStringLiteral("#00E64B"), 14,
                                                    devicePixelRatioF()));
  QFont font = theme::font(10, 500);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
  p.setFont(font);
  p.setPen(theme::white(0.78 + 0.12 * hoverT_));
  p.drawText(QRectF(8 + 14 + 2, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("种子"));
}

void SeedUserBadge::enterEvent(QEnterEvent*) {
  hovered_ = true;
  hoverAnim_.stop();
  // Starting from the current value avoids a jump when the pointer returns halfway through a fade.
  hoverAnim_.setStartValue(hoverT_);
  hoverAnim_.setEndValue(1.0);
  hoverAnim_.start();
  if (!flyout_->isOpen()) openCard();
}

void SeedUserBadge::leaveEvent(QEvent*) {
  // Moving the pointer away closes the card unless it moved onto the card.
  QTimer::singleShot(0, this, [this] {
    // Runs a turn later, when hovered_ has been cleared below and the pointer may have reached the
    // card. If it came back to the badge meanwhile, hovered_ is true again and the card stays.
    QWidget* card = flyout_->openFlyout();
    if (!hovered_ && (!card || !card->underMouse())) flyout_->dismissIfOpen();
  });
  hovered_ = false;
  hoverAnim_.stop();
  hoverAnim_.setStartValue(hoverT_);
  hoverAnim_.setEndValue(0.0);
  hoverAnim_.start();
}

QWidget* SeedUserBadge::buildCard() const {
  // Returned without a parent, so the caller must pass it on to an owner, as openCard does.
  auto* card = new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  card->setObjectName(QStringLiteral("seedCard"));
  card->setAttribute(Qt::WA_TranslucentBackground, false);
  // The selector is tied to the object name, which keeps the border off the labels inside.
  card->setStyleSheet(QStringLiteral("#seedCard{background:#2B2B2E;border:1px solid rgba(255,255,255,0.1);"
                                     "border-radius:8px;}"));
  card->setMaximumWidth(260);
  auto* column = columnLayout(card, {12, 11, 12, 12}, 8);
  auto* head = new QHBoxLayout;
  head->setSpacing(5);
  head->addWidget(new IconFont(IconNames::zhongzi, QStringLiteral("#00E64B"), 14));
  auto* title = new QLabel(QStringLiteral("尊贵的种子用户"));
  title->setFont(theme::font(12, 600));
  title->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.92);background:transparent;border:none;"));
  head->addWidget(title);
  head->addStretch(1);
  column->addLayout(head);
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.08);border:none;"));
  column->addWidget(line);
  auto* thanks = new QLabel(seedThanksRichText(seedDay_));
  thanks->setObjectName(QStringLiteral("seedThanks"));
  thanks->setTextFormat(Qt::RichText);
  thanks->setWordWrap(true);
  thanks->setFont(theme::font(12));
  thanks->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.68);background:transparent;border:none;"));
  column->addWidget(thanks);
  return card;
}

void SeedUserBadge::openCard() {
  QWidget* card = buildCard();
  // The card needs its final size before its width is used for centring. With a badge 60 wide and
  // a card 260 wide, x is 30 - 130 = -100 relative to the badge; y is 6 below its bottom.
  card->adjustSize();
  const QPoint below = mapToGlobal(QPoint(width() / 2 - card->width() / 2, height() + 6));
  flyout_->showFlyout(card, below);
}

}  // namespace zv

#include "moc_seed_user_badge.cpp"

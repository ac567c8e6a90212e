/*
 * Lays out the promotion column and runs the open action behind its button. A click reaches
 * onOpen, which enters the busy state, starts the action and hands its future to whenFinished; the
 * success and failure callbacks both leave the busy state through setOpening. opening_ blocks a
 * second run while one is pending.
 */
#include "page/component/promo/remote_pick_cloud_tab_content.h"

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/promo/promo_video_carousel.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/progress/progress_ring.h"
#include "utils/future_chain.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace zv {

namespace {

const QString kOpenLabel = QStringLiteral("打开「卓维克」");

QLabel* makeText(const QString& text, double size, int weight, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(theme::font(size, weight));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // HexArgb keeps the colour's alpha, which the default name format would drop.
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
  return label;
}

// Rethrows the stored exception to recover its type: a std::exception adds its text, other types
// give the plain line, and a null pointer logs nothing.
void logFailure(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[RemotePick] open action failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "[RemotePick] open action failed";
  }
}

}  // namespace

RemotePickCloudTabContent::RemotePickCloudTabContent(OpenAction openAction, double sideSpacing, QWidget* parent)
    : QWidget(parent), openAction_(std::move(openAction)) {
  const int side = qRound(sideSpacing);
  auto* column = columnLayout(this, {side, 10, side, 10}, 0);
  column->addWidget(makeText(QStringLiteral("开店、选片、交付、收钱一步到位!"), 28, 600, theme::kText));
  column->addSpacing(12);
  column->addWidget(
      makeText(QStringLiteral("客户随时随地选片，支持多种灵活照片交付方案"), 14, 400, MyColors::secondaryTxt()));
  column->addSpacing(24);

  auto* carousel = new PromoVideoCarousel;
  carousel->setFixedSize(640, 360);
  // Stands out from the deep dialog until a frame or the still arrives.
  carousel->setBackground(theme::kCardBackground);
  column->addWidget(carousel, 0, Qt::AlignHCenter);
  column->addSpacing(28);

  open_ = makeFilledButton(kOpenLabel);
  open_->setObjectName(QStringLiteral("openMainProgram"));
  open_->setFixedSize(200, 40);
  // The ring sits in a layout inside the button, over the place of the label, so setOpening shows
  // one and blanks the other.
  auto* ringBox = rowLayout(open_, {0, 0, 0, 0});
  ring_ = new ProgressRing(18, 2.5);
  ring_->setProgress(std::nullopt);
  ring_->setVisible(false);
  ringBox->addWidget(ring_, 0, Qt::AlignCenter);
  open_->setEnabled(static_cast<bool>(openAction_));
  connect(open_, &QPushButton::clicked, this, &RemotePickCloudTabContent::onOpen);
  column->addWidget(open_, 0, Qt::AlignHCenter);
}

void RemotePickCloudTabContent::setOpening(bool opening) {
  opening_ = opening;
  open_->setEnabled(!opening && openAction_);
  // The fixed size set in the constructor keeps the button from shrinking while its text is empty.
  open_->setText(opening ? QString() : kOpenLabel);
  ring_->setVisible(opening);
}

void RemotePickCloudTabContent::onOpen() {
  // A direct call bypasses the disabled button, so both conditions are tested again; calling an
  // empty std::function would throw.
  if (opening_ || !openAction_) return;
  setOpening(true);
  QFuture<void> running;
  try {
    running = openAction_();
  } catch (...) {
    logFailure(std::current_exception());
    setOpening(false);
    return;
  }
  whenFinished(
      this, running, [this] { setOpening(false); },
      [this](std::exception_ptr error) {
        logFailure(error);
        setOpening(false);
      });
}

}  // namespace zv

#include "moc_remote_pick_cloud_tab_content.cpp"

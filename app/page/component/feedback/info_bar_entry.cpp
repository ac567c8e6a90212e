/*
 * Takes a floating bar through its life: made at opacity 0, faded in by showSequence, faded out by
 * close and taken away by safeRemove. Timers, the card's close action and an event filter on
 * window and page drive these steps. The flags closing_ and removed_ keep a late timer or a second
 * click from repeating a step. displayInfoBar makes the bar and ties it to its page.
 */
#include "page/component/feedback/info_bar_entry.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/feedback/info_bar_page.h"
#include "page/component/feedback/info_bar_shadow.h"
#include "page/component/feedback/info_bar_stack.h"

namespace zv {

namespace {
// Incremented before use, so the first bar gets 1. It needs no lock, because widgets are made on
// the GUI thread only.
quint64 g_nextOrder = 0;
}  // namespace

InfoBarEntry::InfoBarEntry(QWidget* overlay, Builder builder, QPointF alignment, int durationMs,
                           int animationPeriodMs)
    : QWidget(overlay),
      overlay_(overlay),
      alignment_(alignment),
      order_(++g_nextOrder),
      durationMs_(durationMs),
      periodMs_(animationPeriodMs) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = columnLayout(this, {kInfoBarShadowRoom, kInfoBarShadowRoom / 2, kInfoBarShadowRoom, kInfoBarShadowRoom});
  // The close action may be kept by the card's callbacks; the QPointer turns it into a no-op once
  // the bar is deleted.
  card_ = builder(this, [self = QPointer<InfoBarEntry>(this)] {
    if (self) self->close();
  });
  layout->addWidget(card_);
  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(0.0);
  setGraphicsEffect(opacity_);
  overlay->installEventFilter(this);
  place();
  raise();
  show();
  // The first build starts the show sequence without waiting for it.
  started_ = true;
  QTimer::singleShot(periodMs_, this, &InfoBarEntry::showSequence);
}

void InfoBarEntry::showSequence() {
  // The bar can be closed or dismissed during the period before this runs; it must not fade in
  // again then.
  if (closing_ || removed_ || !overlay_) return;
  hidden_ = false;
  fadeTo(1.0);
  // A negative duration sets no timer, so the bar stays until something closes it. The time counts
  // from the start of the fade-in: with a period of 200 and a duration of 3000, close() comes
  // about 3200 ms after construction and the removal at 3400.
  if (durationMs_ >= 0) QTimer::singleShot(durationMs_, this, &InfoBarEntry::close);
}

void InfoBarEntry::close() {
  if (closing_ || removed_) return;
  closing_ = true;
  if (!overlay_) {
    removed_ = true;
    return;
  }
  hidden_ = true;
  fadeTo(0.0);
  QTimer::singleShot(periodMs_, this, &InfoBarEntry::safeRemove);
}

void InfoBarEntry::dismiss() {
  // Tests removed_ alone, unlike close(), so it also cuts short a fade-out that is already
  // running.
  if (removed_) return;
  closing_ = true;
  hidden_ = true;
  if (fade_) fade_->stop();
  safeRemove();
}

void InfoBarEntry::belongTo(QWidget* page) {
  if (page_) page_->removeEventFilter(this);
  page_ = page;
  if (!page) return;
  page->installEventFilter(this);
  connect(page, &QObject::destroyed, this, &InfoBarEntry::dismiss);
}

void InfoBarEntry::safeRemove() {
  if (!removed_) {
    // Set before anything else, so that a call coming back in through the steps below does
    // nothing. The bar is hidden before the others are laid out, and deleteLater is used because
    // this can run inside the bar's own event filter.
    removed_ = true;
    hide();
    layoutInfoBars(overlay_);
    emit removed();
    deleteLater();
  }
}

void InfoBarEntry::fadeTo(double opacity) {
  if (fade_) fade_->stop();
  auto* anim = new QPropertyAnimation(opacity_, "opacity", this);
  fade_ = anim;
  anim->setDuration(periodMs_);
  anim->setEasingCurve(QEasingCurve::InOutCubic);
  // Starts from the present opacity: a fade-in stopped at 0.4 fades out from 0.4 without a jump.
  anim->setStartValue(opacity_->opacity());
  anim->setEndValue(opacity);
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void InfoBarEntry::paintEvent(QPaintEvent*) {
  if (!card_ || !card_->isVisible()) return;
  const QSize padded = card_->size() + QSize(2 * kInfoBarShadowBlur, 2 * kInfoBarShadowBlur);
  // The image is the card plus the blur on each side, so comparing sizes tells whether the card
  // was resized; otherwise the kept shadow is reused.
  if (shadow_.size() != padded) shadow_ = infoBarShadow(card_->size());
  QPainter p(this);
  p.drawImage(card_->geometry().topLeft() + kInfoBarShadowOffset - QPoint(kInfoBarShadowBlur, kInfoBarShadowBlur),
              shadow_);
}

void InfoBarEntry::place() { layoutInfoBars(overlay_); }

bool InfoBarEntry::eventFilter(QObject* watched, QEvent* event) {
  if (watched == overlay_ && event->type() == QEvent::Resize) place();
  // A minimised window's hide is the window system's; the page stays.
  if (page_ && watched == page_ && event->type() == QEvent::Hide && !event->spontaneous() && !removed_) {
    dismiss();
    return false;
  }
  // A dialog opened while the bar stands must not hide it: the bar tells
  // what led to that dialog. Raised once the newcomer has raised itself.
  // A newer bar stands beside this one and raises itself.
  if (watched == overlay_ && event->type() == QEvent::ChildAdded && !removed_) {
    // ChildAdded can arrive while the child is still being constructed, when its real type cannot
    // be told yet. The zero timer waits for that, and the QPointer covers a child deleted
    // meanwhile.
    const QPointer<QObject> added = static_cast<QChildEvent*>(event)->child();
    QTimer::singleShot(0, this, [this, added] {
      if (removed_ || !added || qobject_cast<InfoBarEntry*>(added.data())) return;
      if (page_ && coversPage(added, page_)) {
        dismiss();
        return;
      }
      raise();
    });
  }
  return QWidget::eventFilter(watched, event);
}

InfoBarEntry* displayInfoBar(QWidget* context, InfoBarEntry::Builder builder, QPointF alignment, int durationMs) {
  if (!context) return nullptr;
  QWidget* page = infoBarPageOf(context);
  // Checked before the widget is made, since a result may arrive after the user has gone
  // elsewhere.
  if (page && isPageLeft(page)) {
    qInfo().noquote() << QStringLiteral("[InfoBar] 所属页面已离开，不再显示提示");
    return nullptr;
  }
  QWidget* overlay = context->window();
  auto* entry = new InfoBarEntry(overlay, std::move(builder), alignment, durationMs, theme::kAnimationPeriodMs);
  entry->belongTo(page);
  return entry;
}

}  // namespace zv

#include "moc_info_bar_entry.cpp"

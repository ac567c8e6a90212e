// One floating info bar over a window: hidden, fades in one animation period
// after insertion, stays for its duration, fades out and removes itself. It
// stays above dialogs opened over the window after it. A bar that belongs
// to a page goes at once when the user leaves that page. Bars shown at the
// same time stand beside each other (info_bar_stack.h).
#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace zv {

// The transparent room around a bar's card that keeps its shadow inside the
// bar, in pixels at the sides and below; half of it above.
inline constexpr int kInfoBarShadowRoom = 12;

class InfoBarEntry : public QWidget {
  Q_OBJECT
 public:
  // Builds the card from its parent and the bar's close action.
  using Builder = std::function<QWidget*(QWidget* parent, std::function<void()> close)>;

  InfoBarEntry(QWidget* overlay, Builder builder, QPointF alignment, int durationMs, int animationPeriodMs);

  bool isHiddenState() const { return hidden_; }
  bool isStarted() const { return started_; }
  bool isClosing() const { return closing_; }
  bool isRemoved() const { return removed_; }
  int durationMs() const { return durationMs_; }
  QPointF alignment() const { return alignment_; }
  QWidget* card() const { return card_; }
  // Rises with each bar made: older bars have smaller numbers.
  quint64 order() const { return order_; }

  // The close action; runs at most once, also when the timer and the close
  // button race.
  void close();
  // Removes the bar at once, without fading, also while it fades in.
  void dismiss();
  // Ties the bar to [page]: the page's end, its hiding or a page opened
  // over it dismisses the bar.
  void belongTo(QWidget* page);
  QWidget* page() const { return page_; }

 signals:
  void removed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showSequence();
  void safeRemove();
  void place();
  void fadeTo(double opacity);

  QPointer<QWidget> overlay_;
  QPointer<QWidget> page_;
  QWidget* card_;
  QImage shadow_;  // for the card's size when it was made
  QGraphicsOpacityEffect* opacity_;
  QPointer<QPropertyAnimation> fade_;
  QPointF alignment_;
  quint64 order_;
  int durationMs_;
  int periodMs_;
  bool hidden_ = true;
  bool started_ = false;
  bool closing_ = false;
  bool removed_ = false;
};

// Inserts a bar built by [builder] over the window of [context] and returns
// it at once (not when it closes). [alignment] is x and y in -1..1 (default
// bottom centre). Nothing is shown, and null returned, without a context.
// The bar belongs to the page that holds [context]; nothing is shown for a
// page the user has already left.
InfoBarEntry* displayInfoBar(QWidget* context, InfoBarEntry::Builder builder, QPointF alignment = QPointF(0, 1),
                             int durationMs = 3000);

}  // namespace zv

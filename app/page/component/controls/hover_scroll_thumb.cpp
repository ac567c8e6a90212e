/*
 * Shows and hides a scroll bar's handle by swapping its style sheet between a translucent white
 * and a transparent fill, with the sizes the same in both. An event filter on the scroll area
 * turns Enter into shown and Leave or Hide into hidden. The state lives in a dynamic property on
 * the vertical bar, which the setter and the query share.
 */
#include "page/component/controls/hover_scroll_thumb.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

namespace zv {

namespace {

constexpr char kThumbShownProperty[] = "zvScrollThumbShown";

QString hoverThumbStyle(bool shown) {
  return QStringLiteral(
             "QScrollBar:vertical{width:6px;background:transparent;margin:2px 0 2px 0;}"
             "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:24px;}"
             "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
             "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
      .arg(shown ? QStringLiteral("rgba(255,255,255,90)") : QStringLiteral("transparent"));
}

void setThumbShown(QAbstractScrollArea* area, bool shown) {
  QScrollBar* bar = area->verticalScrollBar();
  // Before the first call the property is unset and matches neither state, so even a first false
  // installs the style; later repeats skip the restyling.
  if (bar->property(kThumbShownProperty).isValid() && bar->property(kThumbShownProperty).toBool() == shown) return;
  bar->setProperty(kThumbShownProperty, shown);
  bar->setStyleSheet(hoverThumbStyle(shown));
}

// Enter and Leave reach the area only when the pointer crosses its outer
// edge, not when it moves onto the viewport or the bar inside it.
class HoverThumbFilter : public QObject {
 public:
  explicit HoverThumbFilter(QAbstractScrollArea* area) : QObject(area), area_(area) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == area_) {
      if (event->type() == QEvent::Enter) setThumbShown(area_, true);
      else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) setThumbShown(area_, false);
    }
    // False lets the area go on to handle the event itself.
    return false;
  }

 private:
  QAbstractScrollArea* area_;
};

}  // namespace

void showScrollThumbOnlyOnHover(QAbstractScrollArea* area) {
  if (!area) return;
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The pointer may already rest over the area, and then no Enter would come to show the thumb.
  setThumbShown(area, area->underMouse());
  area->installEventFilter(new HoverThumbFilter(area));
}

bool scrollThumbShown(const QAbstractScrollArea* area) {
  return area && area->verticalScrollBar()->property(kThumbShownProperty).toBool();
}

}  // namespace zv

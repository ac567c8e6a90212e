// The info bars a window shows now, read back as title + content.
#pragma once

#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace zv::testing_support {

// Bars of [severity] over [w]'s window that are not closing.
inline QStringList shownInfoBarTexts(QWidget* w, InfoBarSeverity severity) {
  QStringList out;
  for (InfoBarEntry* bar : w->window()->findChildren<InfoBarEntry*>()) {
    auto* card = qobject_cast<InfoBarCard*>(bar->card());
    if (card && card->severity() == severity && !bar->isClosing()) out << card->title() + card->content();
  }
  return out;
}

// The texts of a bar's card whose label cannot show them whole: wrapped at
// the label's width they need more room than it has, or the label reaches
// out of the card, or the card out of the window.
inline QStringList infoBarTextsCutShort(InfoBarEntry* bar) {
  QStringList cut;
  QWidget* card = bar->card();
  const QRect window = bar->window()->rect();
  const QRect cardInWindow(card->mapTo(bar->window(), QPoint(0, 0)), card->size());
  for (QLabel* label : card->findChildren<QLabel*>()) {
    if (label->text().isEmpty() || label->isHidden()) continue;
    const QRect room = label->contentsRect();
    const QRect needed = QFontMetrics(label->font()).boundingRect(QRect(0, 0, room.width(), 100000),
                                                                  Qt::TextWordWrap, label->text());
    const bool fits = needed.height() <= room.height() && needed.width() <= room.width() &&
                      card->rect().contains(label->geometry()) && window.contains(cardInWindow);
    if (!fits) cut << label->text();
  }
  return cut;
}

}  // namespace zv::testing_support

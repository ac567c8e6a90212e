// The info bars a window shows now, read back as title + content.
#pragma once

#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"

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

}  // namespace zv::testing_support

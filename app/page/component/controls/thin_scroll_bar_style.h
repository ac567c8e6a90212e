// A thin vertical scroll bar for dark panels: a faint rounded handle on
// nothing, without step buttons.
#pragma once

#include <QString>

namespace zv {

inline QString thinScrollBarStyle() {
  return QStringLiteral(
      "QScrollBar:vertical{width:6px;background:transparent;margin:0;}"
      "QScrollBar::handle:vertical{background:rgba(255,255,255,0.25);border-radius:3px;min-height:24px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}");
}

}  // namespace zv

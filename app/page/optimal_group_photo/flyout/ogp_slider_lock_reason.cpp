/*
 * Builds an empty, word-wrapped orange label for the given parent; the caller fills in its text.
 */
#include "page/optimal_group_photo/flyout/ogp_slider_lock_reason.h"

#include <QLabel>

#include "constants/theme.h"

namespace zv::ogp {

QLabel* ogpSliderLockReasonLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setFont(theme::font(11));
  label->setStyleSheet(QStringLiteral("color:#FFB340;"));
  return label;
}

}  // namespace zv::ogp

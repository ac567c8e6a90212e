// The remote-pick promotion that the title bar's service pill opens: the
// headline, the looping promotional videos and "打开「卓维克」".
#pragma once

#include <QFuture>
#include <QWidget>

namespace zv {

QFuture<void> showRemotePickPromotionDialog(QWidget* context);

}  // namespace zv

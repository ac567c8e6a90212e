// The watermark's "文字颜色" dialog of the pick settings: the hue ring in
// its narrow layout inside a scroll area, "取消" and "确定".
#pragma once

#include <QColor>
#include <QFuture>

#include <functional>

class QWidget;

namespace zv {

// "确定" hands the colour chosen so far to [chosen] and closes; "取消"
// closes and hands nothing. Completes when the dialog has closed.
QFuture<void> showPpTextColourDialog(QWidget* context, const QColor& start, std::function<void(const QColor&)> chosen);

}  // namespace zv

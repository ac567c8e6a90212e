#pragma once

#include <QFuture>
#include <QString>

class QWidget;

namespace zv {

// A modal notice "尺寸不符合要求" with `message` and one button "知道了";
// a click outside, the button or Enter closes it. Completes when closed.
QFuture<void> showAlertDialog(QWidget* context, const QString& message);

}  // namespace zv

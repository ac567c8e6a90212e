// The pick screens' yes-or-no question ("确定" / "再想想") as a future answer.
#pragma once

#include <QFuture>
#include <QString>

class QWidget;

namespace zv {

// True once "确定" was pressed; false for "再想想", Esc or a click outside.
QFuture<bool> pickAskQuestion(QWidget* context, const QString& title, const QString& text);

}  // namespace zv

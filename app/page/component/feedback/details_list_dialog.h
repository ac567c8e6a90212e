// The names behind an outcome, on demand: a modal list under a title and a
// caption (for example the files an import could not read), closed by
// "知道了", Esc or a click outside.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

class QWidget;

namespace zv {

QFuture<void> showDetailsListDialog(QWidget* context, const QString& title, const QString& caption,
                                   const QStringList& lines);

}  // namespace zv

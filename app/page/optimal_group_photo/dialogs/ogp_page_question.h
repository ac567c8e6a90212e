// The yes-or-no questions of the group-photo page as futures of the answer:
// the standard confirmation, and the "瑕疵高亮" question with its own
// buttons. Closing a dialog without a button answers no.
#pragma once

#include <QFuture>
#include <QString>

#include "page/component/dialog/confirm_dialog.h"

class QWidget;

namespace zv::ogp {

// True when the confirm button (or Enter) closed the dialog; false without a context.
QFuture<bool> ogpAskConfirm(QWidget* context, const QString& title, const ConfirmDialogOptions& options);

// The "瑕疵高亮" dialog (at most 368 wide): [body] lines, a plain button
// [noText] and a filled button [yesText].
QFuture<bool> ogpAskIssueMarkQuestion(QWidget* context, const QStringList& body, const QString& noText,
                                      const QString& yesText);

}  // namespace zv::ogp

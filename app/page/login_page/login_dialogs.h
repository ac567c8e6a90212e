// The two dialogs of the login page: the agreement (true when accepted) and
// the choice among the accounts a sub-account may enter.
#pragma once

#include "service/api/account_parts.h"

#include <QFuture>
#include <QList>

#include <optional>

class QWidget;

namespace zv {

QFuture<bool> showAgreementDialog(QWidget* context);
QFuture<std::optional<PhotogSimple>> showSelectPhotogAccountDialog(QWidget* context, const QList<PhotogSimple>& accounts);

}  // namespace zv

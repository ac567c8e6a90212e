// The links a customer opens: the registered server's preferred global
// IPv6 address on the HTTP port, with the project's current token.
#pragma once

#include <QFuture>
#include <QHostAddress>
#include <QString>

namespace zv {

// "http://[addr]:9876/pick/<id>?t=<token>", or "" without a registered
// server or address (no token is made then).
QFuture<QString> pickGuestUrlForProject(qint64 projectId);
// The same with "/deliver/".
QFuture<QString> deliveryGuestUrlForProject(qint64 projectId);

// The link text for an address and token (the host bracketed when it holds ":").
QString guestUrlFor(const QHostAddress& address, const QString& kindPath, qint64 projectId, const QString& token);

}  // namespace zv

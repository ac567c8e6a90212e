/*
 * Builds guest links in a coroutine that takes the registered server's address, awaits the
 * project's token and formats both into a URL; the two public calls differ only in the path and
 * token kind they ask for.
 */
#include "service/pick_server/pick_guest_links.h"

#include <QUrl>

#include "service/model/async_task.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"

namespace zv {

namespace {

AsyncTask<QString> guestLinkWithToken(qint64 projectId, bool delivery) {
  Server* server = Server::registered();
  if (!server || !server->preferredIpv6()) co_return QString();
  // Copied before the co_await, so nothing is read from the server after the coroutine resumes.
  const QHostAddress address = *server->preferredIpv6();
  if (address.toString().isEmpty()) co_return QString();
  QFuture<QString> ensured = server->ensureGuestToken(projectId, delivery);
  const QString token = co_await ensured;
  co_return guestUrlFor(address, delivery ? QStringLiteral("deliver") : QStringLiteral("pick"), projectId, token);
}

}  // namespace

QString guestUrlFor(const QHostAddress& address, const QString& kindPath, qint64 projectId, const QString& token) {
  QString host = address.toString();
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
  // The token goes in last: an escape such as "%2B" in it would look like a place marker to a
  // later arg().
  return QStringLiteral("http://%1:%2/%3/%4?t=%5")
      .arg(host)
      .arg(Server::kHttpPort)
      .arg(kindPath)
      .arg(projectId)
      .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

QFuture<QString> pickGuestUrlForProject(qint64 projectId) { return guestLinkWithToken(projectId, false); }
QFuture<QString> deliveryGuestUrlForProject(qint64 projectId) { return guestLinkWithToken(projectId, true); }

}  // namespace zv

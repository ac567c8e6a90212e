/*
 * Creates the shared network manager on first use and hands out the same one afterwards.
 */
#include "service/api/zorvik_http_overrides.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>

namespace zv {

namespace {
QPointer<QNetworkAccessManager>& clientSlot() {
  // QPointer turns null when the application object deletes its child manager, so a later call
  // creates a new one instead of returning a dangling pointer.
  static QPointer<QNetworkAccessManager> slot;
  return slot;
}
}  // namespace

void ZorvikHttpOverrides::install() { createHttpClient(); }

QNetworkAccessManager* ZorvikHttpOverrides::createHttpClient() {
  QPointer<QNetworkAccessManager>& slot = clientSlot();
  if (!slot) {
    auto* nam = new QNetworkAccessManager(QCoreApplication::instance());
    nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    slot = nam;
  }
  return slot;
}

}  // namespace zv

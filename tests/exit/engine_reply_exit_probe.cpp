// A program that ends with an engine reply still queued for its loop and a
// watcher on the reply's future that outlives the application object, as a
// page's may: the application object goes, then main returns. Exit code 3:
// a reply queued while the loop ran was not delivered.
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>

#include "service/native/engine_queued_promise.h"

namespace {
std::shared_ptr<QPromise<QByteArray>> queued(QObject* context) {
  auto promise = std::make_shared<QPromise<QByteArray>>();
  promise->start();
  QMetaObject::invokeMethod(
      context,
      [promise = EngineQueuedPromise<QPromise<QByteArray>>(promise)] {
        (*promise).addResult(QByteArray("reply"));
        (*promise).finish();
      },
      Qt::QueuedConnection);
  return promise;
}
}  // namespace

int main(int argc, char** argv) {
  auto* app = new QCoreApplication(argc, argv);
  auto delivered = queued(app);
  QCoreApplication::processEvents();
  if (!delivered->future().isFinished() || delivered->future().result() != "reply") return 3;

  auto* watcher = new QFutureWatcher<QByteArray>();  // never deleted: it outlives the application
  watcher->setFuture(queued(app)->future());
  delete app;
  return 0;
}

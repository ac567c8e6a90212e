// Receives what QDesktopServices would hand to the browser, so that links a
// test opens never leave the test.
#pragma once

#include <QList>
#include <QObject>
#include <QThread>
#include <QUrl>

namespace zv::testing_support {

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  // The file manager may be started from a worker: the list is only ever
  // touched on the catcher's own thread.
  void open(const QUrl& url) {
    if (QThread::currentThread() == thread()) {
      opened << url;
      return;
    }
    QMetaObject::invokeMethod(this, [this, url] { opened << url; }, Qt::QueuedConnection);
  }
};

}  // namespace zv::testing_support

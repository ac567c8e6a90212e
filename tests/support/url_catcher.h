// Receives what QDesktopServices would hand to the browser, so that links a
// test opens never leave the test.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace zv::testing_support {

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

}  // namespace zv::testing_support

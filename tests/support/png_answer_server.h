// For tests only: a loopback server that answers every request with one
// PNG of a single colour and notes each request as "path?query".
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include "image_cache_testing.h"
#include "online_service/mini_http_server.h"

namespace zv {

class TestingPngServer {
 public:
  TestingPngServer(QSize size, QColor colour)
      : server_([this, png = testingPng(size, colour, colour)](const standin::HttpRequest& r) {
          requested_ << r.path + QLatin1Char('?') + r.query.toString();
          return standin::HttpResponse::bytes(png, "image/png");
        }) {}

  bool listen() { return server_.listen(); }
  // The address of [path] ("/a.png") on the server.
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.port()) + path; }
  const QStringList& requested() const { return requested_; }

 private:
  QStringList requested_;
  standin::MiniHttpServer server_;
};

}  // namespace zv

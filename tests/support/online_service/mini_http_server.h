// A small HTTP/1.1 server on QTcpServer for tests: one request per
// connection, answered by a handler, with faults a real network shows (a
// connection dropped without answer, an answer that never comes). A HEAD
// request gets the head of the handler's answer: its length, no body. A
// handler that must wait for something (a probe of another host) answers
// later through `later`.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

namespace zv::standin {

struct HttpRequest {
  QString method;
  QString path;
  QUrlQuery query;
  QHash<QString, QString> headers;  // names lower-cased
  QByteArray body;

  bool hasHeader(const QString& name) const { return headers.contains(name.toLower()); }
  QString header(const QString& name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
  enum class Kind { Answer, Drop, Hang, Later };
  using Reply = std::function<void(const HttpResponse&)>;
  Kind kind = Kind::Answer;
  int status = 200;
  QByteArray contentType = "application/json; charset=utf-8";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;  // besides the type and length
  // Kind::Later: called at once with the function that sends the answer;
  // an answer given after the client left goes nowhere.
  std::function<void(Reply)> later;

  static HttpResponse json(const QByteArray& body, int status = 200);
  static HttpResponse bytes(const QByteArray& body, const QByteArray& contentType = "application/octet-stream");
  static HttpResponse redirect(const QByteArray& location);
  static HttpResponse drop() { return {Kind::Drop, 0, {}, {}, {}, {}}; }
  static HttpResponse hang() { return {Kind::Hang, 0, {}, {}, {}, {}}; }
  static HttpResponse deferred(std::function<void(Reply)> later) {
    return {Kind::Later, 0, {}, {}, {}, std::move(later)};
  }
};

class MiniHttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit MiniHttpServer(Handler handler);
  ~MiniHttpServer();

  // Listens on `address`; port 0 picks a free one. False on failure.
  bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  quint16 port() const;
  void close();

 private:
  void onConnection();

  QTcpServer server_;
  Handler handler_;
};

}  // namespace zv::standin

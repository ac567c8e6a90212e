#include "online_service/mini_http_server.h"

#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace zv::standin {

namespace {

constexpr qsizetype kMaxRequestBytes = 8 * 1024 * 1024;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

// Parses the head once it is complete; false while more bytes are needed.
bool parseHead(const QByteArray& buffer, HttpRequest& req, qsizetype& bodyStart, qsizetype& bodyLength) {
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0) return false;
  const QList<QByteArray> lines = buffer.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  req.method = QString::fromLatin1(first.value(0));
  const QByteArray target = first.value(1);
  const qsizetype q = target.indexOf('?');
  req.path = QString::fromUtf8(QByteArray::fromPercentEncoding(q < 0 ? target : target.left(q)));
  if (q >= 0) req.query = QUrlQuery(QString::fromLatin1(target.mid(q + 1)));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    req.headers.insert(QString::fromLatin1(line.left(colon)).trimmed().toLower(),
                       QString::fromUtf8(line.mid(colon + 1)).trimmed());
  }
  bodyStart = end + 4;
  bodyLength = req.headers.value(QStringLiteral("content-length")).toLongLong();
  return true;
}

void send(QTcpSocket& socket, bool head, const HttpResponse& res) {
  if (res.kind == HttpResponse::Kind::Drop) {
    socket.abort();
    return;
  }
  if (res.kind != HttpResponse::Kind::Answer) return;
  QByteArray out = "HTTP/1.1 " + QByteArray::number(res.status) + ' ' + reasonPhrase(res.status) + "\r\n";
  out += "Content-Type: " + res.contentType + "\r\n";
  for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + QByteArray::number(res.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (!head) out += res.body;
  socket.write(out);
  socket.disconnectFromHost();
}

}  // namespace

HttpResponse HttpResponse::json(const QByteArray& body, int status) {
  HttpResponse r;
  r.status = status;
  r.body = body;
  return r;
}

HttpResponse HttpResponse::bytes(const QByteArray& body, const QByteArray& contentType) {
  HttpResponse r;
  r.contentType = contentType;
  r.body = body;
  return r;
}

HttpResponse HttpResponse::redirect(const QByteArray& location) {
  HttpResponse r;
  r.status = 302;
  r.contentType = "text/plain; charset=utf-8";
  r.headers = {{"Location", location}};
  return r;
}

MiniHttpServer::MiniHttpServer(Handler handler) : handler_(std::move(handler)) {
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { onConnection(); });
}

MiniHttpServer::~MiniHttpServer() { close(); }

bool MiniHttpServer::listen(const QHostAddress& address, quint16 port) { return server_.listen(address, port); }

quint16 MiniHttpServer::port() const { return server_.serverPort(); }

void MiniHttpServer::close() { server_.close(); }

void MiniHttpServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    auto handled = std::make_shared<bool>(false);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, handled] {
      if (*handled) return;
      buffer->append(socket->readAll());
      if (buffer->size() > kMaxRequestBytes) {
        socket->abort();
        return;
      }
      HttpRequest req;
      qsizetype bodyStart = 0;
      qsizetype bodyLength = 0;
      if (!parseHead(*buffer, req, bodyStart, bodyLength)) return;
      if (buffer->size() < bodyStart + bodyLength) return;
      req.body = buffer->mid(bodyStart, bodyLength);
      *handled = true;
      const HttpResponse res = handler_(req);
      if (res.kind == HttpResponse::Kind::Later) {
        QPointer<QTcpSocket> alive(socket);
        const bool head = req.method == QLatin1String("HEAD");
        res.later([alive, head](const HttpResponse& answer) {
          if (alive) send(*alive, head, answer);
        });
        return;
      }
      send(*socket, req.method == QLatin1String("HEAD"), res);
    });
  }
}

}  // namespace zv::standin

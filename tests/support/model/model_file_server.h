// Test-only: a model download server on loopback. Serves byte files under
// "/model/<relative path>" to HEAD and GET, and shows the faults a real
// network has: a body cut short, a size that disagrees with the HEAD
// answer, a dropped connection, a server that stalls, a missing length.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace zv::model_testing {

enum class ServeFault {
  None,
  Truncate,      // announces the full length, sends half, closes
  CutUnframed,   // GET: no length, half the body, then the connection closes
  WrongSize,     // HEAD announces 7 bytes more than GET sends
  Drop,          // GET: the connection closes without an answer
  StallBody,     // GET: head and a first chunk, then silence
  StallHead,     // GET: silence before any answer
  NotFound,      // GET: 404
  NoHeadLength,  // HEAD: 200 without Content-Length
  HeadStall,     // HEAD: never answered
  HeadRefused,   // HEAD: 405
  Drip,          // GET: the body in 1 KiB chunks every 10 ms
};

class ModelFileServer {
 public:
  ModelFileServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { onConnection(); });
  }

  bool start() { return server_.listen(QHostAddress::LocalHost, 0); }
  // http://127.0.0.1:<port>, the download host.
  QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

  void serve(const QString& relativePath, const QByteArray& bytes, ServeFault fault = ServeFault::None) {
    files_.insert(QStringLiteral("/model/") + relativePath, {bytes, fault});
  }
  void setFault(const QString& relativePath, ServeFault fault) {
    files_[QStringLiteral("/model/") + relativePath].fault = fault;
  }
  int getCount(const QString& relativePath) const { return gets_.value(QStringLiteral("/model/") + relativePath); }
  int totalGets() const {
    int n = 0;
    for (int c : gets_) n += c;
    return n;
  }

 private:
  struct File {
    QByteArray bytes;
    ServeFault fault = ServeFault::None;
  };

  static QByteArray head(int status, qint64 length, bool withLength = true) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/octet-stream\r\n";
    if (withLength) out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return out + "Connection: close\r\n\r\n";
  }

  void onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
        buffer->clear();
        answer(socket, QString::fromLatin1(first.value(0)),
               QString::fromUtf8(QByteArray::fromPercentEncoding(first.value(1))));
      });
    }
  }

  void answer(QTcpSocket* socket, const QString& method, const QString& path) {
    if (!files_.contains(path)) {
      socket->write(head(404, 0));
      socket->disconnectFromHost();
      return;
    }
    const File file = files_.value(path);
    const qint64 size = file.bytes.size();
    if (method == QLatin1String("HEAD")) {
      if (file.fault == ServeFault::HeadStall) return;
      if (file.fault == ServeFault::HeadRefused) {
        socket->write(head(405, 0));
      } else if (file.fault == ServeFault::NoHeadLength) {
        socket->write(head(200, 0, false));
      } else {
        socket->write(head(200, file.fault == ServeFault::WrongSize ? size + 7 : size));
      }
      socket->disconnectFromHost();
      return;
    }
    ++gets_[path];
    switch (file.fault) {
      case ServeFault::Drop:
        socket->abort();
        return;
      case ServeFault::StallHead:
        return;
      case ServeFault::NotFound:
        socket->write(head(404, 0));
        socket->disconnectFromHost();
        return;
      case ServeFault::Truncate:
        socket->write(head(200, size) + file.bytes.left(size / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
      case ServeFault::CutUnframed:
        socket->write(head(200, 0, false) + file.bytes.left(size / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
      case ServeFault::StallBody:
        socket->write(head(200, size) + file.bytes.left(size / 2));
        socket->flush();
        return;
      case ServeFault::Drip:
        drip(socket, file.bytes);
        return;
      default:
        socket->write(head(200, size) + file.bytes);
        socket->disconnectFromHost();
    }
  }

  static void drip(QTcpSocket* socket, const QByteArray& bytes) {
    socket->write(head(200, bytes.size()));
    auto* timer = new QTimer(socket);
    auto offset = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, offset] {
      socket->write(bytes.mid(*offset, 1024));
      *offset += 1024;
      if (*offset >= bytes.size()) {
        timer->stop();
        socket->disconnectFromHost();
      }
    });
    timer->start(10);
  }

  QTcpServer server_;
  QHash<QString, File> files_;
  QHash<QString, int> gets_;
};

}  // namespace zv::model_testing

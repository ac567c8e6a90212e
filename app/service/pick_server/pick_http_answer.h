// One HTTP answer that may be written after waits: the socket is held by a
// guarded pointer, so a guest that hung up meanwhile is simply not answered.
#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>

namespace zv {

using PickHttpHeaders = QList<QPair<QByteArray, QByteArray>>;

class PickHttpAnswer {
 public:
  explicit PickHttpAnswer(QHttpServerResponder&& responder)
      : responder_(std::move(responder)), socket_(responder_.socket()) {}

  bool connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  QTcpSocket* socket() const { return socket_.data(); }

  // Status, headers, Content-Length and the body; every answer also says
  // nosniff so a browser never runs a file as another type.
  void send(QHttpServerResponder::StatusCode status, const PickHttpHeaders& headers, const QByteArray& body);
  void text(QHttpServerResponder::StatusCode status, const QByteArray& body);
  // Status and headers with the length of a body the caller streams.
  void begin(QHttpServerResponder::StatusCode status, const PickHttpHeaders& headers, qint64 length);

 private:
  QHttpServerResponder responder_;
  QPointer<QTcpSocket> socket_;
};

}  // namespace zv

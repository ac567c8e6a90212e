#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <optional>

class QTcpSocket;
class QWebSocket;

namespace zv {

// One text message for many pages: framed once and written, as the same
// shared bytes, on each page's own connection. QWebSocket converts the
// text to UTF-8 and copies it twice for every socket it is sent on, which
// for a snapshot of thousands of photos cost more than reading them.
class PickWsTextMessage {
 public:
  explicit PickWsTextMessage(QByteArray utf8);

  // A server's frame header (final, text, unmasked) for [size] bytes.
  static QByteArray frameHeader(qint64 size);

  // On [transport] when it is [socket]'s open connection, else through
  // the socket; nothing on a socket that is not open.
  void sendTo(QWebSocket* socket, QTcpSocket* transport) const;

 private:
  QByteArray utf8_;
  QByteArray header_;
  mutable std::optional<QString> text_;  // for sockets without a known connection
};

}  // namespace zv

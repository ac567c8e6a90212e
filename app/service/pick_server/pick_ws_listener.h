#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace zv {

// The WebSocket port: reads the request line first, answers an empty 404 to
// any path but "/pick/ws" and "/pick/ws/", and hands the rest to the
// WebSocket server with a size limit on what a guest may send. Each
// upgraded socket is attached together with the connection it was made
// from, so that large messages can be written there directly.
class PickWsListener : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxMessageBytes = 64 * 1024;
  static constexpr int kMaxRequestLineBytes = 8 * 1024;

  using Attach = std::function<void(QWebSocket*, QTcpSocket* transport)>;
  PickWsListener(Attach attach, QObject* parent = nullptr);
  ~PickWsListener() override;

  // Binds `address` (IPv6 only for the any-address) on `port`; false with
  // the platform's text in `error`.
  bool listen(const QHostAddress& address, quint16 port, QString* error);
  // Forceful: open connections are dropped.
  void close();
  QHostAddress serverAddress() const { return tcp_.serverAddress(); }
  quint16 serverPort() const { return tcp_.serverPort(); }

 private:
  void onNewConnection();
  void onRequestBytes(QTcpSocket* socket);
  QTcpSocket* takeHandedOver(const QWebSocket* socket);

  Attach attach_;
  QTcpServer tcp_;
  std::unique_ptr<QWebSocketServer> ws_;
  QList<QPointer<QWebSocket>> upgraded_;
  QList<QPointer<QTcpSocket>> handed_over_;  // to the WebSocket server, not yet upgraded
};

}  // namespace zv

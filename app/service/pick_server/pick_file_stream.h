#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace zv {

// Writes an open file to a socket in chunks as the socket drains, so a
// large delivery never sits in memory whole; ends with the socket.
class PickFileStream : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kChunkBytes = 64 * 1024;
  static constexpr qint64 kQueuedBytes = 4 * kChunkBytes;

  static void start(QTcpSocket* socket, std::unique_ptr<QFile> file);

 private:
  PickFileStream(QTcpSocket* socket, std::unique_ptr<QFile> file);
  void pump();

  QPointer<QTcpSocket> socket_;
  std::unique_ptr<QFile> file_;
  qint64 left_;
};

}  // namespace zv

#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>

#include <memory>

namespace zv {

class PickHttpConnection;

// Sends an answer's head, then an open file as its body: through the
// system's zero-copy path, or a piece at a time read for a system that
// cannot send the file directly, and when the system is full it waits for
// the socket to take more, with nothing queued in the socket; a bounded
// connection is handed no more than its part of what the system may hold
// (see PickOutputWatch::systemRoom). An answer the
// socket takes at once (most thumbnails) is sent without a stream object.
// Never holds the file in memory; ends with the connection.
class PickFileStream : public QObject {
  Q_OBJECT
 public:
  static void start(PickHttpConnection* connection, quint64 serial, QByteArray head, std::unique_ptr<QFile> file);

 private:
  PickFileStream(PickHttpConnection* connection, quint64 serial, QByteArray head, std::unique_ptr<QFile> file);
  void pump();
  // Until the system takes more.
  void wait();
  // Until the system holds less than the connection's part of it.
  void waitForRoom();
  void fail();

  QPointer<PickHttpConnection> connection_;
  quint64 serial_;
  QByteArray head_;
  std::unique_ptr<QFile> file_;
  qint64 offset_ = 0;
  qint64 left_ = 0;
  bool zero_copy_ = true;
};

}  // namespace zv

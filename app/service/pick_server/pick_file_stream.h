#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>

#include <memory>

namespace zv {

class PickHttpConnection;

// Sends an open file as the body of one answer: through the system's
// zero-copy path while the socket takes it, and a chunk through the
// connection's one reused buffer when the socket is full (its draining then
// resumes the stream). A file the socket takes at once is sent without a
// stream object. Never holds the file in memory; ends with the connection.
class PickFileStream : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kChunkBytes = 64 * 1024;

  static void start(PickHttpConnection* connection, quint64 serial, std::unique_ptr<QFile> file);

 private:
  PickFileStream(PickHttpConnection* connection, quint64 serial, std::unique_ptr<QFile> file, qint64 offset,
                 qint64 left, bool zeroCopy);
  void pump();
  bool sendChunk();
  void fail();

  QPointer<PickHttpConnection> connection_;
  quint64 serial_;
  std::unique_ptr<QFile> file_;
  qint64 offset_;
  qint64 left_;
  bool zero_copy_;
};

}  // namespace zv

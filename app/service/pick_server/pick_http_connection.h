#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QBasicTimer>

#include <memory>

#include "service/pick_server/pick_connection_caps.h"
#include "service/pick_server/pick_http_request.h"
#include "service/pick_server/pick_output_watch.h"
#include "service/pick_server/pick_transport_limits.h"

namespace zv {

class PickHttpConnection;
class PickHttpServer;

using PickHttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The right to answer one request of a connection; empty once the guest
// left or the answer was written.
struct PickHttpResponder {
  QPointer<PickHttpConnection> connection;
  quint64 serial = 0;
};

// One guest's connection to the HTTP port: reads one request head at a time
// within the limits (nothing beyond them is buffered: the socket's own
// buffer is capped as well), hands it to the server, and reads the next
// only once it is answered, and once what the guest has not taken of the
// answers is back under the cap (see PickOutputWatch; a guest that takes
// nothing for the drain timeout is dropped). Bodies are never read: a
// request that may carry one closes the connection after its answer. Owns
// its socket, and is counted out of the caps when it is destroyed.
class PickHttpConnection : public QObject, public PickCappedConnection {
  Q_OBJECT
 public:
  // `key`: its guest's (pickGuestKey), as the server counted it.
  PickHttpConnection(QTcpSocket* socket, QString key, PickHttpServer& server, const PickTransportLimits& limits);
  ~PickHttpConnection() override;

  // Whom it counts against (pickGuestKey).
  QString guestKey() const { return key_; }
  bool open(quint64 serial) const;
  QTcpSocket* socket() const { return socket_; }

  // The answer to request `serial`: head, then body bytes or a stream, then
  // `answered`. Writes go straight to the system while nothing is queued.
  void writeHead(quint64 serial, int status, const PickHttpHeaders& headers, qint64 length);
  void write(const char* data, qint64 size);
  // Head and a body held in memory in one write: one send, not two, for the
  // small answers most requests get.
  void writeAnswer(quint64 serial, int status, const PickHttpHeaders& headers, const QByteArray& body);
  void answered(quint64 serial);
  // A buffer that streams of this connection reuse.
  QByteArray& streamBuffer() { return stream_buffer_; }
  // Progress of a streamed body: keeps the idle timeout from firing while
  // the guest reads.
  void progressed() { armTimer(Phase::kSending); }

  // Answers with `status` and `reason`, logs the refusal and closes.
  void refuse(int status, const QByteArray& reason);

  // Waiting for a request (or between them, kept alive), or closing; while
  // answering, only once the guest left the answer unread.
  qint64 reusableSince() override;
  bool hungUp() const override;
  void evict() override;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  QByteArray head(int status, const PickHttpHeaders& headers, qint64 length) const;
  enum class State { kReading, kHandling, kDraining, kLingering };
  enum class Phase { kIdle, kHeader, kSending };
  // Its guest ended it, or it failed: counted out and freed.
  void ended();
  void onReadyRead();
  void readHead();
  void readNext();
  void onStalled();
  void onTimeout();
  void armTimer(Phase phase);
  void closeAfterFlush();
  void linger();
  void discard();

  QTcpSocket* socket_;
  QPointer<PickHttpServer> server_;
  PickTransportLimits limits_;
  QString key_;
  QByteArray buffer_;
  QByteArray stream_buffer_;
  // A timer id, not a QTimer: thousands of held connections each pay for
  // one.
  QBasicTimer timer_;
  PickOutputWatch* output_;
  State state_ = State::kReading;
  Phase phase_ = Phase::kHeader;
  quint64 serial_ = 0;
  bool keep_alive_ = true;
  bool head_started_ = false;
  qint64 waiting_since_ = PickConnectionCaps::now();
  // Where the buffer's unended line starts, and whether the buffer changed
  // other than by new bytes: a head is read again only when a line ends or
  // grows past its limit, never for each byte a slow guest drips.
  qsizetype line_start_ = 0;
  bool reread_ = false;
};

}  // namespace zv

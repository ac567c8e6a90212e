#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

#include "service/pick_server/transport/pick_connection_caps.h"
#include "service/pick_server/transport/pick_deadlines.h"
#include "service/pick_server/transport/pick_http_request.h"
#include "service/pick_server/transport/pick_output_watch.h"
#include "service/pick_server/transport/pick_refusal_log.h"
#include "service/pick_server/transport/pick_transport_limits.h"

namespace zv {

class PickHttpConnection;

using PickHttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The right to answer one request of a connection; empty once the guest
// left or the answer was written.
struct PickHttpResponder {
  QPointer<PickHttpConnection> connection;
  quint64 serial = 0;
};

// What connections hand their requests to (the server and its routes,
// above them), and where they log whom they refused or dropped.
class PickHttpHost : public QObject {
 public:
  using QObject::QObject;
  virtual void dispatch(const PickHttpRequest& request, PickHttpResponder responder) = 0;
  virtual PickRefusalLog& refusals() = 0;
  // The timeouts of its connections, on its thread.
  virtual PickDeadlines& deadlines() = 0;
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
  PickHttpConnection(QTcpSocket* socket, QString key, PickHttpHost& host, const PickTransportLimits& limits);
  ~PickHttpConnection() override;

  // Whom it counts against (pickGuestKey).
  QString guestKey() const { return key_; }
  bool open(quint64 serial) const;
  QTcpSocket* socket() const { return socket_; }

  // The answer to request `serial`: a head and a body held in memory,
  // streamed from where they lie (shared, never copied) straight to the
  // system as the guest takes them; answered once all is out. Nothing of it
  // waits in the socket's queue, which would hold a block for each guest
  // reading slowly.
  void writeAnswer(quint64 serial, int status, const PickHttpHeaders& headers, const QByteArray& body);
  // The head of an answer whose `length` bytes of body a stream of its own
  // sends (see PickFileStream), then calls answered().
  QByteArray answerHead(int status, const PickHttpHeaders& headers, qint64 length) const {
    return head(status, headers, length);
  }
  void answered(quint64 serial);
  // Progress of a streamed body: keeps the idle timeout from firing while
  // the guest reads.
  void progressed() { armTimer(Phase::kSending); }

  // Answers with `status` and `reason`, logs the refusal and closes.
  void refuse(int status, const QByteArray& reason);
  // The same without lingering and counted out at once: a refused newcomer
  // holds nothing here.
  void refuseNow(int status, const QByteArray& reason);

  // Waiting for a request (or between them, kept alive), or closing; while
  // answering, only once the guest left the answer unread.
  qint64 reusableSince() override;
  bool hungUp() const override;
  bool betweenRequests() const override;
  bool asked() const override;
  qint64 bytesMoved() const override;
  void evict() override;

 private:
  QByteArray head(int status, const PickHttpHeaders& headers, qint64 length) const;
  enum class State { kReading, kHandling, kDraining, kLingering };
  enum class Phase { kIdle, kHeader, kSending };
  // Its guest ended it, or it failed: counted out and freed.
  void ended();
  void onReadyRead();
  void readHead();
  void readNext();
  bool streaming() const { return !head_out_.isNull(); }
  void pump();
  void onStalled();
  void onTooSlow();
  void onTimeout();
  void armTimer(Phase phase);
  void setDeadline(int ms);
  void onDeadline();
  // The timer, if running, finds nothing due when it fires.
  void clearDeadline() { deadline_ = 0; }
  void closeAfterFlush();
  void linger();
  void discard();

  QTcpSocket* socket_;
  QPointer<PickHttpHost> server_;
  PickTransportLimits limits_;
  QString key_;
  QByteArray buffer_;
  // An answer being streamed, and how much of it is out.
  QByteArray head_out_;
  QByteArray body_out_;
  qint64 out_ = 0;
  enum class After { kNothing, kAnswered, kClose } after_ = After::kNothing;
  // On the host's shared deadlines, not a timer of its own: thousands are
  // held at once.
  PickDeadline timer_{[this] { onDeadline(); }};
  // When the phase's timeout is due (0: none), and when the timer fires.
  qint64 deadline_ = 0;
  qint64 timer_due_ = 0;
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

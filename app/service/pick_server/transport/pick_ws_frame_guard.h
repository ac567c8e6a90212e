#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <functional>

#include "service/pick_server/transport/pick_ws_frame_watch.h"

namespace zv {

// Watches the frames one WebSocket guest sends after its handshake's head
// for one that is not masked, for the whole life of the connection. It
// looks at the bytes in the socket's buffer as they arrive, before any
// reader: it must be made before the socket first reads, and before
// anything else connects to its readyRead. On an unmasked frame it drops
// that frame and all after it from the buffer (what came before stays for
// its reader), drops what still comes, and says so once.
//
// The socket reads no byte past the handshake's head until the upgrade is
// made: the head's end is looked for in what waits in the system before the
// socket reads, and the socket's read buffer size (its limit for the head
// when the guard is made) is lowered to it. Frames a guest sends with its
// head wait in the system until their reader is there. Once upgraded, the
// socket reads a few KB at a time, or the rest of a frame whole.
class PickWsFrameGuard : public QObject {
  Q_OBJECT
 public:
  // Null when this platform's socket offers no read notifier to look at.
  static PickWsFrameGuard* watch(QTcpSocket* socket);

  // The guest's frames begin after the first `headBytes` bytes it sent,
  // none of which was read from the socket yet (they were only peeked).
  void framesFrom(qint64 headBytes);
  bool violated() const { return watch_.violated(); }
  // Reads nothing more from the system while `full` says so when the
  // socket is about to read: what is not read is not answered (the
  // WebSocket answers pings by itself as it reads them). resume() after
  // `full` may have turned false.
  void holdWhile(std::function<bool()> full) { full_ = std::move(full); }
  void resume();
  // The pings it answers itself are read and not answered while `mute`
  // says so: a guest that leaves the system's queue for it unread reads
  // no pong either, and each would grow that queue.
  void mutePongsWhile(std::function<bool()> mute) { mute_ = std::move(mute); }
  // From now on every byte the guest sends is read from the system and
  // dropped unseen: a socket closed with input unread would end in a reset
  // that loses the output the guest has not read yet, its close among it.
  // The socket is aborted once the guest ends its side.
  void discardFromNowOn();
  // Once upgraded: nothing is read after the head until then. Pings that
  // wait in the system with nothing before them are read and answered
  // here, never reaching the socket's reader. A guest that only pings then
  // costs the event loop no read, no signal and no write notifier turned on
  // and off for each one.
  void answerPingsFromNowOn() {
    answer_pings_ = true;
    resume();
  }

 signals:
  void unmaskedFrame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit PickWsFrameGuard(QTcpSocket* socket);
  // Whether the socket's read event is taken here.
  bool filterReadable();
  void onReadyRead();
  // Judges the buffer's bytes from `from` on.
  void judge(qint64 from);
  // Keeps the buffer's first `keep` bytes, drops the rest.
  void keepOnly(qint64 keep);
  void discardWaiting();
  // Whether what waited was all pings, answered (the last maybe in part,
  // held until its rest comes).
  bool answerWaitingPings();
  // How much more the socket may read now.
  qint64 readNow() const;
  // Lets the socket read up to the head's end, or what waits when it does
  // not end there.
  void readNoFurtherThanTheHead();

  QPointer<QTcpSocket> socket_;
  QPointer<QSocketNotifier> notifier_;
  std::function<bool()> full_;
  std::function<bool()> mute_;
  PickWsFrameWatch watch_;
  bool judging_ = false;
  bool discarding_ = false;
  bool answer_pings_ = false;
  // The buffer's bytes when the socket was about to read: those before
  // were judged already.
  qint64 buffered_before_ = 0;
  qint64 head_limit_ = 0;
  bool head_ended_ = false;
  // The start of a ping taken from the system, its rest still to come.
  QByteArray ping_part_;
  // Bytes given back to the socket's buffer, not judged yet.
  qint64 unjudged_ = 0;
  // The last bytes of the head seen so far: its end may span two reads.
  QByteArray head_tail_;
};

}  // namespace zv

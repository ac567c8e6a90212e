#include "service/pick_server/transport/pick_ws_listener.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>

#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/transport/pick_http_request.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/transport/pick_http_status.h"
#include "service/pick_server/transport/pick_output_watch.h"
#include "service/pick_server/transport/pick_peer_hung_up.h"
#include "service/pick_server/transport/pick_socket_blocks.h"
#include "service/pick_server/transport/pick_socket_bytes.h"
#include "service/pick_server/transport/pick_socket_send.h"
#include "service/pick_server/transport/pick_ws_frame_guard.h"

namespace zv {

// One guest's connection, as counted: counted out when its socket ends, or
// at the latest when the socket is freed, whoever frees it (it is a child
// of the socket: the WebSocket server and an upgraded socket cut every
// signal of the socket they free).
class PickWsListener::Connection : public QObject, public PickCappedConnection {
 public:
  Connection(QTcpSocket* socket, QString key, const PickTransportLimits& limits, PickDeadlines& deadlines)
      : QObject(socket),
        socket_(socket),
        deadlines_(&deadlines),
        key_(std::move(key)),
        output_(new PickOutputWatch(socket, limits)),
        quiet_ms_(limits.reusableAfterMs),
        idle_ms_(limits.idleTimeoutMs) {
    connect(socket, &QTcpSocket::disconnected, this, &Connection::ended);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
      if (socket_->state() != QAbstractSocket::ConnectedState) ended();
    });
  }
  QTcpSocket* socket() const { return socket_; }
  const QString& key() const { return key_; }
  PickOutputWatch* output() const { return output_; }

  // Until its whole head came; once upgraded, while its guest sends no
  // message (only pings, or nothing) and takes what it is sent.
  qint64 reusableSince() override {
    if (!handedOver) return accepted_at_;
    if (!upgraded) return kBusy;
    return std::max(heard_at + quiet_ms_, output_->settledSince(quiet_ms_));
  }
  bool hungUp() const override { return pickPeerHungUp(*socket_); }
  bool asked() const override { return pickGuestHasSent(*socket_); }
  qint64 bytesMoved() const override {
    const PickSocketBytes bytes = pickSocketBytes(socket_->socketDescriptor());
    return bytes.acked + bytes.received;
  }
  void evict() override {
    // What its guest was still taking is dropped with it.
    output_->look();
    if (output_->holding()) pickResetOnClose(*socket_);
    socket_->abort();
    ended();
  }
  // The socket is freed: by the WebSocket made from it once upgraded,
  // otherwise here.
  void ended() {
    // Its descriptor is closed by now.
    releaseSlot();
    pickReleaseEndedBlocks(*socket_);
    if (upgraded) {
      upgraded->deleteLater();
    } else {
      socket_->deleteLater();
    }
  }

  // Not upgraded within `ms`: `late` is called, unless stopped first.
  void startDeadline(int ms, std::function<void()> late) {
    late_ = std::move(late);
    if (deadlines_) timer_.start(*deadlines_, ms);
  }
  void stopDeadline() {
    late_ = nullptr;
    timer_.stop();
  }
  // Upgraded: no deadline, and from now on a page that stays silent is
  // pinged at half the idle timeout (a browser answers by itself); one that
  // answers nothing within it is closed.
  void watchIdle(QWebSocket* socket) {
    late_ = nullptr;
    upgraded = socket;
    heard_at = alive_at_ = PickConnectionCaps::now();
    connect(socket, &QWebSocket::pong, this, [this] { alive_at_ = PickConnectionCaps::now(); });
    pingLater();
  }

  QPointer<QWebSocket> upgraded;
  PickWsFrameGuard* guard = nullptr;
  bool handedOver = false;
  qint64 heard_at = 0;  // the upgrade, then each message's frames

 private:
  void onDeadline() {
    if (late_) return std::exchange(late_, nullptr)();
    if (!upgraded) return;
    if (PickConnectionCaps::now() - std::max(heard_at, alive_at_) >= idle_ms_) {
      upgraded->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle"));
      return;
    }
    upgraded->ping();
    pingLater();
  }
  void pingLater() {
    if (deadlines_) timer_.start(*deadlines_, std::max(1, idle_ms_ / 2));
  }

  QTcpSocket* socket_;
  QPointer<PickDeadlines> deadlines_;
  QString key_;
  PickOutputWatch* output_;
  int quiet_ms_;
  int idle_ms_;
  qint64 accepted_at_ = PickConnectionCaps::now();
  // On the listener's shared deadlines, not a timer each: thousands are
  // held at once. The handshake's deadline, then the idle pings.
  PickDeadline timer_{[this] { onDeadline(); }};
  std::function<void()> late_;
  qint64 alive_at_ = 0;  // the last frame or pong heard
};

namespace {

// What the WebSocket server upgrades; it closes anything else without a
// word, so that is refused here with an answer.
bool isUpgrade(const PickHttpRequest& r) {
  const auto upgrade = r.header("upgrade");
  const auto connection = r.header("connection");
  const auto key = r.header("sec-websocket-key");
  return r.method == "GET" && r.header("host") && upgrade && pickHttpListHasToken(*upgrade, "websocket") && connection &&
         pickHttpListHasToken(*connection, "upgrade") && key && QByteArray::fromBase64(*key).size() == 16 &&
         r.header("sec-websocket-version") == QByteArray("13");
}

// What a server sends to close a WebSocket: unmasked, one frame.
QByteArray closeFrame(QWebSocketProtocol::CloseCode code, const QByteArray& reason) {
  QByteArray frame;
  frame += char(0x88);
  frame += char(2 + reason.size());
  frame += char(quint16(code) >> 8);
  frame += char(quint16(code) & 0xff);
  return frame + reason;
}

// The ports of a connection's two ends, which name it with its guest's
// address.
quint32 pickHandOverKey(quint16 peerPort, quint16 localPort) { return (quint32(peerPort) << 16) | localPort; }

// Drops the entries of freed objects from `list` once it has doubled since
// it last held only live ones: a flood's thousands of connections would
// otherwise cost a walk of them all for each one more.
template <class T>
void pickDropFreed(QList<QPointer<T>>& list, qsizetype& kept) {
  if (list.size() < 2 * kept + 64) return;
  list.removeIf([](const QPointer<T>& p) { return p.isNull(); });
  kept = list.size();
}

}  // namespace

PickWsListener::PickWsListener(Attach attach, PickTransportLimits limits, std::shared_ptr<PickConnectionCaps> caps,
                               QObject* parent)
    : QObject(parent),
      attach_(std::move(attach)),
      limits_(limits),
      caps_(caps ? std::move(caps) : pickConnectionCapsFor(limits_)),
      most_closing_(pickMostClosingRefusals(pickSoftDescriptorLimit(), caps_->total())),
      tcp_([this](const QHostAddress& peer, int descriptor) {
        return pickDoorFor(*caps_, PickConnectionCaps::kWs, refusals_, peer, descriptor, link_judge_, limits_);
      }),
      ws_(std::make_unique<QWebSocketServer>(QStringLiteral("pick"), QWebSocketServer::NonSecureMode)) {
  tcp_.setListenBacklogSize(limits_.listenBacklog);
  connect(&tcp_, &QTcpServer::newConnection, this, &PickWsListener::onNewConnection);
  connect(&tcp_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
    refusals_.noted({}, QStringLiteral("accept failed"), pickAcceptFailedLine(error));
  });
  // The connection's own deadline bounds the handshake from its accept on:
  // the WebSocket server's would be a timer more for each one.
  ws_->setHandshakeTimeout(-1);
  connect(ws_.get(), &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* socket = ws_->nextPendingConnection()) onUpgraded(socket);
  });
}

PickWsListener::~PickWsListener() { close(); }

bool PickWsListener::listen(const QHostAddress& address, quint16 port, QString* error) {
  if (tcp_.listen(address, port)) return true;
  if (error) *error = tcp_.errorString();
  return false;
}

void PickWsListener::close() {
  tcp_.close();
  handed_over_.clear();
  const QList<QPointer<Connection>> open = std::exchange(connections_, {});
  for (const QPointer<Connection>& c : open) {
    if (c) c->evict();
  }
  const QList<QPointer<QWebSocket>> upgraded = std::exchange(upgraded_, {});
  for (const QPointer<QWebSocket>& s : upgraded) {
    if (s) {
      s->abort();
      s->deleteLater();
    }
  }
}

int PickWsListener::socketObjects() const {
  int n = 0;
  for (const QPointer<Connection>& c : connections_) n += c ? 1 : 0;
  for (const QPointer<QWebSocket>& s : upgraded_) n += s ? 1 : 0;
  return n;
}

void PickWsListener::onNewConnection() {
  while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
    const QString key = pickGuestKey(socket->peerAddress());
    const PickConnectionCaps::Verdict verdict = caps_->room(PickConnectionCaps::kWs, key);
    const bool link = socket->property(PickAdmittingTcpServer::kLinkProperty).toBool();
    const bool probation =
        !link && verdict == PickConnectionCaps::kTotalFull && link_judge_ && caps_->probationPlace(key);
    if (verdict != PickConnectionCaps::kAdmitted && !probation && !link) {
      const QByteArray reason = verdict == PickConnectionCaps::kKeyFull ? "busy" : "full";
      refusals_.refused(key, 503, reason);
      refuseAtOnce(socket, 503, reason, most_closing_, deadlines_);
      continue;
    }
    // Qt would otherwise read whatever arrives into memory, without end.
    socket->setReadBufferSize(limits_.headBufferBytes());
    // Before anything reads or listens: it sees every byte first.
    PickWsFrameGuard* guard = PickWsFrameGuard::watch(socket);
    if (!guard) refusals_.noted(key, QStringLiteral("no frame guard"), QStringLiteral("此平台无法检查来宾帧的掩码"));
    auto* connection = new Connection(socket, key, limits_, deadlines_);
    connection->guard = guard;
    if (link) {
      if (caps_->admitWithLink(*connection, PickConnectionCaps::kWs, key) != PickConnectionCaps::kAdmitted) {
        refusals_.refused(key, 503, "full");
        refuseAtOnce(socket, 503, "full", most_closing_, deadlines_);
        continue;
      }
    } else if (probation) {
      caps_->admitOnProbation(*connection, PickConnectionCaps::kWs, key);
    } else {
      caps_->admit(*connection, PickConnectionCaps::kWs, key);
    }
    pickDropFreed(connections_, connections_kept_);
    connections_ << connection;
    // Not upgraded in time: refused while its head has not ended, dropped
    // while the WebSocket server still waits on it.
    connection->startDeadline(limits_.handshakeTimeoutMs, [this, connection] {
      if (!connection->handedOver) return refuse(connection, 408, "timeout");
      refusals_.refused(connection->key(), 408, "handshake timeout");
      connection->evict();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onRequestBytes(connection); });
  }
}

void PickWsListener::refuse(Connection* connection, int status, const QByteArray& reason) {
  QTcpSocket* socket = connection->socket();
  if (status != 404) refusals_.refused(connection->key(), status, reason);
  socket->disconnect(this);
  connection->stopDeadline();
  socket->setReadBufferSize(1);
  socket->write(status == 404 ? QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                              : pickHttpClosingAnswer(status, reason));
  socket->disconnectFromHost();
  // A guest that takes nothing of the answer is not waited on.
  deadlines_.after(kCloseGraceMs, socket, [socket] { socket->abort(); });
}

void PickWsListener::onRequestBytes(Connection* connection) {
  QTcpSocket* socket = connection->socket();
  // Peek, so that the WebSocket server still reads the whole handshake.
  const QByteArray head = socket->peek(limits_.headBufferBytes());
  const PickHttpHeadRead read = readPickHttpHead(head, limits_);
  if (read.kind == PickHttpHeadRead::kIncomplete) {
    if (head.size() >= limits_.headBufferBytes()) refuse(connection, 431, "headers too large");
    return;
  }
  if (read.kind == PickHttpHeadRead::kRefused) return refuse(connection, read.status, read.reason);
  const QString method = QString::fromLatin1(read.request.method);
  const QString path = read.request.url.path();
  if (path != QLatin1String("/pick/ws") && path != QLatin1String("/pick/ws/")) return refuse(connection, 404, {});
  if (!isUpgrade(read.request)) return refuse(connection, 400, "not a websocket upgrade");
  refusals_.noted(connection->key(), QStringLiteral("handshake"),
                  QStringLiteral("握手 ") + method + QStringLiteral(" ") + path + QStringLiteral(" 来源 ") + connection->key());
  socket->disconnect(this);
  if (!link_judge_ || connection->showedLink()) return handOver(connection, read.consumed);
  QPointer<Connection> judged(connection);
  if (!connection->onProbation()) {
    // Judged beside its upgrade: a customer's socket is never taken for a
    // newcomer once known.
    pickWhenJudged(link_judge_(read.request), connection, [this, judged](bool link) {
      if (link && judged) caps_->showedLink(*judged);
    });
    return handOver(connection, read.consumed);
  }
  // Nothing more is read until it is judged: what follows the head stays in
  // the system.
  caps_->judging(*connection);
  pickWhenJudged(link_judge_(read.request), connection, [this, judged, consumed = read.consumed](bool link) {
    if (!judged) return;
    if (!link || !caps_->showedLink(*judged)) {
      judged->releaseSlot();
      return refuse(judged, 503, "full");
    }
    handOver(judged, consumed);
  });
}

void PickWsListener::handOver(Connection* connection, qint64 headBytes) {
  QTcpSocket* socket = connection->socket();
  // What follows the head is frames, judged from here on.
  if (connection->guard) connection->guard->framesFrom(headBytes);
  connection->handedOver = true;
  const quint32 ends = pickHandOverKey(socket->peerPort(), socket->localPort());
  handed_over_.insert(ends, connection);
  // Freed before it was upgraded (timed out, ended by its guest).
  connect(connection, &QObject::destroyed, this, [this, ends] {
    for (auto it = handed_over_.find(ends); it != handed_over_.end() && it.key() == ends;) {
      it = it.value().isNull() ? handed_over_.erase(it) : std::next(it);
    }
  });
  // Freed by the connection or by the WebSocket made from it, not with
  // the listening socket.
  socket->setParent(nullptr);
  ws_->handleConnection(socket);
  // The WebSocket server reads the head on its next turn: a flood's
  // thousands of connections would each hold their buffers until then.
  // Upgraded now, each gives them back before the next is read.
  QCoreApplication::sendPostedEvents(ws_.get(), QEvent::MetaCall);
}

void PickWsListener::onUpgraded(QWebSocket* socket) {
  // An oversized message closes that socket alone.
  socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
  socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
  connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
  QPointer<QWebSocket> guarded(socket);
  // The socket may outlive the listener by a turn of the loop.
  connect(socket, &QWebSocket::aboutToClose, socket, [deadlines = QPointer<PickDeadlines>(&deadlines_), guarded] {
    if (deadlines) deadlines->after(kCloseGraceMs, guarded, [guarded] { guarded->abort(); });
  });
  pickDropFreed(upgraded_, upgraded_kept_);
  upgraded_ << socket;
  Connection* connection = takeHandedOver(socket);
  if (!connection) qWarning().noquote() << QStringLiteral("[PickWS] 找不到已升级连接的来源，已关闭");
  const auto closeUnmasked = [this, guarded, key = connection ? connection->key() : QString()] {
    refusals_.refused(key, 1002, "unmasked frame");
    if (guarded) guarded->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unmasked frame"));
  };
  if (!connection) {
    socket->abort();
    return;
  }
  connection->watchIdle(socket);
  QTcpSocket* transport = connection->socket();
  // The WebSocket's from now on. The WebSocket server's own watch for its
  // end would look for it among every socket it ever upgraded, each time
  // one of the flood's thousands ends; the socket goes with its WebSocket
  // instead.
  transport->disconnect(ws_.get());
  connect(socket, &QObject::destroyed, transport, [transport] { transport->deleteLater(); });
  // The guard held the buffer to the head: a whole message may wait there
  // for its reader.
  transport->setReadBufferSize(limits_.headBufferBytes());
  // The upgrade's answer out now, and the blocks of the head and of the
  // answer freed with it.
  transport->flush();
  pickReleaseIdleBlocks(*transport);
  // What the WebSocket read through the socket's queue leaves its block
  // behind: freed once the WebSocket has taken it.
  connect(
      transport, &QTcpSocket::readyRead, connection, [transport] { pickReleaseIdleBlocks(*transport); },
      Qt::QueuedConnection);
  const auto heard = [connection] { connection->heard_at = PickConnectionCaps::now(); };
  connect(socket, &QWebSocket::textFrameReceived, connection, heard);
  connect(socket, &QWebSocket::binaryFrameReceived, connection, heard);
  watchOutput(socket, connection);
  if (PickWsFrameGuard* guard = connection->guard) {
    guard->answerPingsFromNowOn();
    connect(guard, &PickWsFrameGuard::unmaskedFrame, this, closeUnmasked);
    if (guard->violated()) closeUnmasked();
  }
  attach_(socket, connection->socket());
}

void PickWsListener::watchOutput(QWebSocket* socket, Connection* connection) {
  PickOutputWatch* output = connection->output();
  // Pongs a guest never reads wait in the system's queue, not here: the
  // rule that closes it counts that queue too.
  output->countSystem();
  QPointer<PickOutputWatch> watched(output);
  QPointer<PickWsFrameGuard> guard(connection->guard);
  if (guard) {
    // Past the socket's part of the system's budget no pong is added, and
    // a guest that takes none of it for a while is read no further.
    guard->holdWhile([watched] { return watched && watched->fullCountingSystemPart(); });
    guard->mutePongsWhile([watched] { return watched && watched->systemOverPart(); });
    connect(output, &PickOutputWatch::drained, guard, &PickWsFrameGuard::resume);
  }
  QPointer<QWebSocket> guarded(socket);
  QPointer<QTcpSocket> transport(connection->socket());
  const int drainMs = limits_.drainTimeoutMs;
  auto closing = std::make_shared<bool>(false);
  const auto close = [this, guarded, transport, watched, guard, closing, drainMs, key = connection->key()](const char* reason) {
    // Closing already: its own deadline ends it, however the guest reads.
    if (!guarded || !transport || std::exchange(*closing, true)) return;
    refusals_.refused(key, 1008, reason);
    // The WebSocket's own close drops what the guest has not taken, and its
    // close frame with it: the frame goes behind it instead, and nothing
    // after it. What the guest still sends is dropped unread (closing with
    // input unread is a reset that loses the rest). A frame partly handed
    // to the system cannot be cut short, so what is queued stays: the share
    // bounds it.
    if (watched) watched->shut();
    if (guard) guard->discardFromNowOn();
    transport->write(closeFrame(QWebSocketProtocol::CloseCodePolicyViolated, reason));
    auto flushed = std::make_shared<bool>(false);
    const auto ended = [deadlines = QPointer<PickDeadlines>(&deadlines_), transport, flushed, drainMs] {
      if (!transport || transport->bytesToWrite() > 0 || std::exchange(*flushed, true)) return;
      ::shutdown(int(transport->socketDescriptor()), SHUT_WR);
      // Until the guest ends its side (what it sends is dropped, so the end
      // is seen), or the drain timeout: a guest that sends on and reads
      // later still finds its close, and what the system holds for it is
      // its part at most.
      if (deadlines) deadlines->after(drainMs, transport, [transport] { transport->abort(); });
    };
    connect(transport, &QTcpSocket::bytesWritten, transport, ended);
    ended();
    // A guest that has not taken its close within the drain timeout, read
    // or not, is dropped with what it left.
    deadlines_.after(drainMs, transport, [transport, guarded, flushed] {
      if (*flushed || !transport || !guarded) return;
      pickResetOnClose(*transport);
      guarded->abort();
    });
  };
  connect(output, &PickOutputWatch::stalled, socket, [close] { close("output not read"); });
  connect(output, &PickOutputWatch::tooSlow, socket, [close] { close("too slow"); });
}

PickWsListener::Connection* PickWsListener::takeHandedOver(const QWebSocket* socket) {
  // A connection's two ends name it while it is open.
  const quint32 ends = pickHandOverKey(socket->peerPort(), socket->localPort());
  for (auto it = handed_over_.find(ends); it != handed_over_.end() && it.key() == ends; ++it) {
    Connection* c = it.value();
    if (!c || c->upgraded || c->socket()->peerAddress() != socket->peerAddress()) continue;
    handed_over_.erase(it);
    return c;
  }
  return nullptr;
}

}  // namespace zv

#include "moc_pick_ws_listener.cpp"

/*
 * Decides which guests may connect to the HTTP port and leads their requests to the routes. A
 * newcomer is judged by pickDoorFor on its bare descriptor, then again in onNewConnection, where
 * it becomes a counted connection or is refused. A connection hands its requests to dispatch,
 * which may hold them until the link judge has spoken, and route then offers them to the routes in
 * turn. The caps are held by shared pointer and can be passed in, so their counts may cover more
 * than this server.
 */
#include "service/pick_server/transport/pick_http_server.h"

#include <QFuture>

#include <sys/socket.h>

#include <algorithm>
#include <optional>

#include "service/pick_server/transport/pick_http_answer.h"
#include "service/pick_server/transport/pick_http_status.h"
#include "service/pick_server/transport/pick_send_buffer.h"
#include "service/pick_server/transport/ipv6_address.h"

namespace zv {

namespace {
// Refused sockets still closing, counted over the whole process. A plain int, so refusals and the
// end of their sockets must stay on one thread.
int g_closing = 0;
}  // namespace

int pickMostClosingRefusals(qint64 softLimit, int total) {
  // Half of what the total leaves of the descriptors: the other half stays
  // for the program's own files and checks.
  return int(std::max<qint64>(16, (softLimit - 2 * qint64(total)) / 2));
}

void refuseAtOnce(QTcpSocket* socket, int status, const QByteArray& reason, int mostClosing, PickDeadlines& deadlines) {
  // Past the cap a guest gets no answer, just a dropped connection, so a flood of refusals cannot
  // use up the descriptors.
  if (g_closing >= mostClosing) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  ++g_closing;
  // Tied to the object's end rather than to a disconnect, so each way out, the timeout included,
  // counts down exactly once.
  QObject::connect(socket, &QObject::destroyed, [] { --g_closing; });
  // Keeps what the guest goes on sending out of memory. 0 would mean no limit.
  socket->setReadBufferSize(1);
  // Connected before the write and the close, since the socket may disconnect within those calls.
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  socket->write(pickHttpClosingAnswer(status, reason));
  socket->disconnectFromHost();
  // A guest that takes nothing of it is not waited on.
  if (socket->state() != QAbstractSocket::UnconnectedState) {
    deadlines.after(1000, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
  }
}

// An empty Door lets the guest in, one with bytes refuses it with them as the answer, and the flag
// marks a guest whose link was already found good, which onNewConnection reads back as
// kLinkProperty.
PickAdmittingTcpServer::Door pickDoorFor(PickConnectionCaps& caps, PickConnectionCaps::Port port, PickRefusalLog& log,
                                         const QHostAddress& peer, int descriptor, const PickLinkJudge& judge,
                                         const PickTransportLimits& limits) {
  const QString key = pickGuestKey(peer);
  // Answers stream from files and wait on the system as it takes them; a
  // WebSocket's pongs and messages would queue here instead (its output
  // watch counts the system's queue instead). Set before the first answer,
  // while the system has grown nothing; the watch sets it again as the
  // crowd changes.
  if (port == PickConnectionCaps::kHttp && caps.sendBounded(key, 1)) {
    pickApplySendBound(descriptor, pickSendBound(caps.open() + 1, limits.systemSendBudgetBytes, limits.outputBytes,
                                                 limits.systemSendFloorBytes));
  }
  const PickConnectionCaps::Verdict verdict = caps.room(port, key);
  if (verdict == PickConnectionCaps::kAdmitted) return {};
  if (verdict == PickConnectionCaps::kTotalFull && judge && caps.mayShowLink(key)) {
    // A flood's newcomers, judged here, cost no socket object each, and
    // never crowd a customer out of probation.
    QByteArray head(std::min(limits.headBufferBytes(), 16 * 1024), Qt::Uninitialized);
    // Peeked, so the bytes stay queued and an admitted connection reads the same head again.
    // Without waiting: a guest that has sent nothing yet goes on to probation below.
    const ssize_t n = ::recv(descriptor, head.data(), size_t(head.size()), MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
      head.truncate(n);
      const PickHttpHeadRead read = readPickHttpHead(head, limits);
      if (read.kind == PickHttpHeadRead::kRequest) {
        QFuture<bool> verdict = judge(read.request);
        // Empty when the verdict is not there yet. Such a guest, like one with half a head, may
        // still get a probation place, while a clear no is refused here.
        const std::optional<bool> link = pickJudgedNow(verdict);
        if (link && *link) return {{}, true};
        if (link) {
          log.refused(key, 503, "full");
          return {pickHttpClosingAnswer(503, "full"), false};
        }
      }
    }
    if (caps.probationPlace(key)) return {};
  }
  const QByteArray reason = verdict == PickConnectionCaps::kKeyFull ? "busy" : "full";
  log.refused(key, 503, reason);
  return {pickHttpClosingAnswer(503, reason), false};
}

std::shared_ptr<PickConnectionCaps> pickConnectionCapsFor(const PickTransportLimits& limits) {
  // A total of 0 or less means none was set, and the program's own cap is used.
  return PickConnectionCaps::make(limits.connectionsPerAddress,
                                  limits.totalConnections > 0 ? limits.totalConnections : pickTotalConnectionCap());
}

PickHttpServer::PickHttpServer(PickTransportLimits limits, std::shared_ptr<PickConnectionCaps> caps, QObject* parent)
    : PickHttpHost(parent),
      limits_(limits),
      tcp_([this](const QHostAddress& peer, int descriptor) {
        // Captures `this` alone and looks up the judge at each arrival, so one set after
        // construction counts too.
        return pickDoorFor(*caps_, PickConnectionCaps::kHttp, refusals_, peer, descriptor, link_judge_, limits_);
      }),
      caps_(caps ? std::move(caps) : pickConnectionCapsFor(limits_)),
      most_closing_(pickMostClosingRefusals(pickSoftDescriptorLimit(), caps_->total())) {
  tcp_.setListenBacklogSize(limits_.listenBacklog);
  connect(&tcp_, &QTcpServer::newConnection, this, &PickHttpServer::onNewConnection);
  connect(&tcp_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
    refusals_.noted({}, QStringLiteral("accept failed"), pickAcceptFailedLine(error));
  });
}

// Must run here: left to QObject, child connections would be deleted after the caps, log and
// deadlines they use.
PickHttpServer::~PickHttpServer() { close(); }

bool PickHttpServer::listen(const QHostAddress& address, quint16 port, QString* error) {
  if (tcp_.listen(address, port)) return true;
  if (error) *error = tcp_.errorString();
  return false;
}

void PickHttpServer::close() {
  tcp_.close();
  // A list of its own, since each delete changes the children being walked.
  const QList<PickHttpConnection*> open = findChildren<PickHttpConnection*>(Qt::FindDirectChildrenOnly);
  for (PickHttpConnection* c : open) delete c;
}

void PickHttpServer::onNewConnection() {
  // One signal may stand for several waiting sockets, so the queue is emptied.
  while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
    const QString key = pickGuestKey(socket->peerAddress());
    // Asked again, as others may have been admitted since the door answered.
    const PickConnectionCaps::Verdict verdict = caps_->room(PickConnectionCaps::kHttp, key);
    if (verdict == PickConnectionCaps::kAdmitted && !socket->property(PickAdmittingTcpServer::kLinkProperty).toBool()) {
      caps_->admit(*new PickHttpConnection(socket, key, *this, limits_), PickConnectionCaps::kHttp, key);
      continue;
    }
    if (socket->property(PickAdmittingTcpServer::kLinkProperty).toBool()) {
      auto* connection = new PickHttpConnection(socket, key, *this, limits_);
      // A good link does not guarantee a place, so the connection is built first and turned away
      // if the caps refuse it.
      if (caps_->admitWithLink(*connection, PickConnectionCaps::kHttp, key) != PickConnectionCaps::kAdmitted) {
        connection->refuseNow(503, "full");
      }
      continue;
    }
    if (verdict == PickConnectionCaps::kTotalFull && link_judge_ && caps_->probationPlace(key)) {
      caps_->admitOnProbation(*new PickHttpConnection(socket, key, *this, limits_), PickConnectionCaps::kHttp, key);
      continue;
    }
    // Answered and closed at once, not lingering: a refused guest holds
    // nothing here, not even for a while.
    const QByteArray reason = verdict == PickConnectionCaps::kKeyFull ? "busy" : "full";
    refusals_.refused(key, 503, reason);
    refuseAtOnce(socket, 503, reason, most_closing_, deadlines_);
  }
}

// Without a judge, or once the link was shown, a request goes straight to the routes. Otherwise a
// connection in good standing is answered while it is judged, and one on probation gets its answer
// only after a yes.
void PickHttpServer::dispatch(const PickHttpRequest& request, PickHttpResponder responder) {
  PickHttpConnection* connection = responder.connection;
  if (!connection || !link_judge_ || connection->showedLink()) return route(request, responder);
  if (!connection->onProbation()) {
    // Judged beside its answer: a customer's connection is never taken for
    // a newcomer once known.
    QPointer<PickHttpConnection> c(connection);
    pickWhenJudged(link_judge_(request), connection, [this, c](bool link) {
      if (link && c) caps_->showedLink(*c);
    });
    return route(request, responder);
  }
  caps_->judging(*connection);
  // Copies request and responder, since the verdict may come after this call has returned. By then
  // the guest may have left, which empties the responder.
  pickWhenJudged(link_judge_(request), connection, [this, request, responder](bool link) {
    PickHttpConnection* c = responder.connection;
    if (!c) return;
    // The caps are told only of a yes, and may still say no; either way the guest is refused and
    // its request reaches no route.
    if (!link || !caps_->showedLink(*c)) return c->refuseNow(503, "full");
    route(request, responder);
  });
}

void PickHttpServer::route(const PickHttpRequest& request, PickHttpResponder responder) {
  if (request.method != "GET") {
    // Logged before the responder is moved away below, while its guest can still be named.
    refusals_.refused(responder.connection ? responder.connection->guestKey() : QString(), 403, "method");
    return PickHttpAnswer(std::move(responder)).text(PickHttpStatus::Forbidden, QByteArrayLiteral("method"));
  }
  for (const Route& route : routes_) {
    // The first route to return true has taken the responder and ends the search, so the order of
    // routes matters. One that returns false must leave it untouched for the next.
    if (route(request, responder)) return;
  }
  PickHttpAnswer(std::move(responder)).send(PickHttpStatus::NotFound, {}, QByteArray());
}

}  // namespace zv

#include "moc_pick_http_server.cpp"

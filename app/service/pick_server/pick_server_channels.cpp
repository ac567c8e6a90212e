// The pages attached per project, and what they are sent.
#include "service/pick_server/pick_server_service.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

#include "data/database.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/transport/pick_output_watch.h"
#include "service/pick_server/pick_row_changes.h"
#include "service/pick_server/pick_snapshot.h"
#include "service/pick_server/pick_ws_text_message.h"

namespace zv {

PickServerService::PickServerService(AppDatabase& db, QObject* parent)
    : QObject(parent),
      db_(db),
      projects_(db),
      images_(db),
      settings_(db),
      packages_(db),
      row_changes_(PickRowChanges::of(db)) {
  attach_log_.followOwner(this);
}

PickServerService& PickServerService::instance() {
  static auto* service = new PickServerService(AppDatabase::instance());
  return *service;
}

std::optional<qint64> PickServerService::parseProjectId(const QString& text) {
  // Decimal digits only: no sign, space or other form the number reader
  // would also take, so one id has one spelling.
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const qint64 id = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

void PickServerService::closeInvalid(QWebSocket* socket) {
  if (socket) socket->close(QWebSocketProtocol::CloseCode(kTokenInvalidCloseCode), QStringLiteral("pick_token_invalid"));
}

AsyncTask<void> PickServerService::attachPickWsSession(QWebSocket* given, QTcpSocket* givenTransport) {
  QPointer<QWebSocket> socket(given);
  QPointer<QTcpSocket> transport(givenTransport);
  const QUrlQuery query(socket->requestUrl());
  const std::optional<qint64> id = parseProjectId(query.queryItemValue(QStringLiteral("projectId")));
  const QString token = query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
  bool valid = false;
  if (id) {
    QFuture<bool> check = validateProjectToken(*id, token);
    valid = co_await check;
  }
  if (!socket) co_return;
  const QString key = pickGuestKey(socket->peerAddress());
  if (!valid) {
    // The id is the guest's choice: not part of the kind, or each would
    // get its own line.
    const QString what = id ? QStringLiteral("token") : QStringLiteral("projectId");
    attach_log_.noted(key, QStringLiteral("auth failed ") + what,
                      QStringLiteral("鉴权失败 projectId=") + (id ? QString::number(*id) : QStringLiteral("null")) +
                          QStringLiteral(" ") + what + QStringLiteral(" 来源 ") + key);
    closeInvalid(socket);
    co_return;
  }
  attach_log_.noted(key, QStringLiteral("attached ") + QString::number(*id),
                    QStringLiteral("已连接 projectId=") + QString::number(*id) + QStringLiteral(" 来源 ") + key);
  const qint64 projectId = *id;
  addChannel(projectId, socket, token, transport);
  connect(socket, &QWebSocket::textMessageReceived, this,
          [this, projectId, s = socket.data()](const QString& text) { handleClientFrame(projectId, s, text.toUtf8()); });
  connect(socket, &QWebSocket::binaryMessageReceived, this,
          [this, projectId, s = socket.data()](const QByteArray& bytes) { handleClientFrame(projectId, s, bytes); });
  connect(socket, &QWebSocket::disconnected, this, [this, projectId, s = socket.data()] { removeChannel(projectId, s); });
  connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, projectId, s = socket.data()] { removeChannel(projectId, s); });
  QFuture<void> sent = sendSnapshotJson(socket, projectId, transport);
  co_await sent;
}

void PickServerService::addChannel(qint64 projectId, QWebSocket* socket, QString token, QTcpSocket* transport) {
  Channel channel{socket, std::move(token), transport};
  if (PickOutputWatch* output = PickOutputWatch::of(transport)) {
    const QPointer<QWebSocket> s(socket);
    const QPointer<QTcpSocket> t(transport);
    connect(output, &PickOutputWatch::drained, socket, [this, projectId, s, t, missed = channel.missed] {
      if (s && std::exchange(*missed, false)) sendSnapshotJson(s, projectId, t);
    });
  }
  // Keyed by its address: gone with the socket, however it ends, before
  // another may be made there.
  connect(socket, &QObject::destroyed, this, [this, projectId, socket] { removeChannel(projectId, socket); });
  channels_[projectId].insert(socket, std::move(channel));
}

void PickServerService::removeChannel(qint64 projectId, QWebSocket* socket) {
  auto it = channels_.find(projectId);
  if (it == channels_.end()) return;
  it->remove(socket);
  if (it->isEmpty()) channels_.erase(it);
}

int PickServerService::channelCount(qint64 projectId) const {
  const auto it = channels_.constFind(projectId);
  return it == channels_.constEnd() ? 0 : int(it->size());
}

AsyncTask<QByteArray> PickServerService::buildSnapshotText(qint64 projectId) {
  // The revision is taken before the reads: a patch read later is newer.
  const qint64 revision = ++revision_;
  PickSnapshotRows rows;
  rows.projectId = projectId;
  // All four reads queued at once: each wait would otherwise cost a turn of
  // the interface thread's loop before the next read starts. The photos are
  // composed as their rows are stepped, the last ones while the others run.
  auto photos = std::make_shared<PickSnapshotPhotos>();
  QFuture<void> photosRead =
      images_.visitProjectImageMarks(projectId, [photos](const PpImageMarksView& row) { photos->add(row); })
          .then(QtFuture::Launch::Async, [photos] { photos->finish(); });
  QFuture<std::optional<PpProjectSettings>> settings = settings_.getProjectSettings(projectId);
  QFuture<QList<PpProjectUpsellPackage>> packages = packages_.listByProject(projectId);
  QFuture<std::optional<PpProject>> project = projects_.getProject(projectId);
  co_await photosRead;
  rows.photos = std::move(*photos);
  rows.settings = co_await settings;
  rows.packages = co_await packages;
  rows.project = co_await project;
  // Sorting and joining thousands of photos stays off the interface thread.
  QFuture<QByteArray> text = QtConcurrent::run(
      [rows = std::move(rows), revision]() mutable { return composePickSnapshot(std::move(rows), revision); });
  co_return co_await text;
}

QFuture<QByteArray> PickServerService::sharedSnapshotText(qint64 projectId) {
  // A page attached while it is under way has its channel already: any
  // change announced from now on reaches it as well.
  const auto it = snapshot_builds_.constFind(projectId);
  if (it != snapshot_builds_.constEnd() && it->changes == changes_ && !it->text.isFinished()) return it->text;
  QFuture<QByteArray> text = buildSnapshotText(projectId);
  if (text.isFinished()) {
    snapshot_builds_.remove(projectId);
  } else {
    snapshot_builds_.insert(projectId, SnapshotBuild{text, changes_});
  }
  return text;
}

AsyncTask<void> PickServerService::sendSnapshotJson(QWebSocket* given, qint64 projectId, QTcpSocket* givenTransport) {
  QPointer<QWebSocket> socket(given);
  QPointer<QTcpSocket> transport(givenTransport);
  QPointer<PickServerService> self(this);
  QByteArray text;
  try {
    QFuture<QByteArray> built = sharedSnapshotText(projectId);
    text = co_await built;
  } catch (const std::exception& e) {
    // Nobody waits on this task: without a word the page would wait for ever.
    qWarning().noquote() << QStringLiteral("[PickServer] 快照发送失败: ") + QString::fromUtf8(e.what());
    if (self) sendError(socket, QStringLiteral("照片列表读取失败，请刷新页面重试"));
    co_return;
  }
  PickWsTextMessage(text).sendTo(socket, transport);
}

void PickServerService::sendToProject(qint64 projectId, const QByteArray& text) {
  // A copy: a send that fails ends its page, which leaves the registry.
  const QList<Channel> copy = channels_.value(projectId).values();
  if (copy.isEmpty()) return;
  const PickWsTextMessage message(text);
  for (const Channel& c : copy) {
    // A page that does not take what it was sent is sent no more: what the
    // server holds for it stays capped. It gets the whole state once it
    // catches up (or is closed when it does not).
    PickOutputWatch* output = PickOutputWatch::of(c.transport);
    if (output && output->full()) {
      *c.missed = true;
      continue;
    }
    message.sendTo(c.socket, c.transport);
  }
}

void PickServerService::broadcastSnapshot(qint64 projectId) {
  ++changes_;
  if (channelCount(projectId) == 0) return;
  [](PickServerService* self, qint64 id) -> AsyncTask<void> {
    QPointer<PickServerService> guard(self);
    try {
      QFuture<QByteArray> built = self->sharedSnapshotText(id);
      const QByteArray text = co_await built;
      if (guard) self->sendToProject(id, text);
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("[PickServer] 快照发送失败: ") + QString::fromUtf8(e.what());
    }
  }(this, projectId);
}

void PickServerService::broadcastImageRow(qint64 projectId, qint64 imageId) {
  ++changes_;
  if (channelCount(projectId) == 0) return;
  [](PickServerService* self, qint64 project, qint64 image) -> AsyncTask<void> {
    QPointer<PickServerService> guard(self);
    try {
      const qint64 revision = ++self->revision_;
      QFuture<std::optional<PpImage>> read = self->images_.getImageById(image);
      const std::optional<PpImage> photo = co_await read;
      if (guard && photo) self->sendToProject(project, composePickPatch(project, *photo, revision));
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("[PickServer] 照片更新发送失败: ") + QString::fromUtf8(e.what());
    }
  }(this, projectId, imageId);
}

void PickServerService::broadcastGuestChange(qint64 projectId, qint64 imageId) {
  const std::pair<qint64, qint64> photo(projectId, imageId);
  if (const auto it = guest_patches_.find(photo); it != guest_patches_.end()) {
    // Counted now: a snapshot begun before it must not be shared after.
    ++changes_;
    *it = true;
    return;
  }
  guest_patches_.insert(photo, false);
  broadcastImageRow(projectId, imageId);
  QTimer::singleShot(guestPatchSpacingMs(projectId), this, [this, photo] {
    if (guest_patches_.take(photo)) broadcastGuestChange(photo.first, photo.second);
  });
}

int PickServerService::guestPatchSpacingMs(qint64 projectId) const {
  return std::max(kGuestPatchSpacingMs, int(qint64(channelCount(projectId)) * 1000 / kGuestPatchSendsPerSecond));
}

AsyncTask<void> PickServerService::recheckTokens(qint64 projectId) {
  const QList<Channel> copy = channels_.value(projectId).values();
  for (const Channel& c : copy) {
    QFuture<bool> check = validateProjectToken(projectId, c.token);
    const bool valid = co_await check;
    if (!valid && c.socket) {
      removeChannel(projectId, c.socket);
      closeInvalid(c.socket);
    }
  }
}

AsyncTask<void> PickServerService::dispose() {
  QList<QPointer<QWebSocket>> all;
  for (const Channels& list : std::as_const(channels_)) {
    for (const Channel& c : list) all << c.socket;
  }
  channels_.clear();
  for (const QPointer<QWebSocket>& s : all) {
    if (s) s->close();
  }
  co_return;
}

}  // namespace zv

#include "moc_pick_server_service.cpp"

// What a pick page's messages may change, and how the desktop hears of it.
#include "service/pick_server/pick_server_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <QWebSocket>

#include <cmath>
#include <limits>

#include "data/pick_photo/pp_json_lists.h"
#include "data/pick_photo/pp_pick_remote_sync_payload.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/transport/pick_connection_caps.h"
#include "service/pick_server/pick_snapshot.h"
#include "utils/event_bus.h"
#include "utils/pp_pick_quota.h"

namespace zv {

namespace {

// Three handlers turn on this test: a photo change or a revoke moves either phase back to picking,
// while a second confirm ends without writing.
bool isConfirmedPhase(int phase) { return phase == kPpPhasePicked || phase == kPpPhaseDone; }

// Guests choose among the project's own packages; the required ones are
// always in; single choice keeps one choice, never several.
QSet<qint64> choosePackages(const QList<qint64>& requested, const QList<PpProjectUpsellPackage>& packages,
                            bool allowMulti) {
  // Ids that are not the project's own are dropped, so a page cannot attach another project's
  // package. With packages 1 (required), 2 and 3 and a request of [3, 9], several choices give {3,
  // 1}. Single choice gives {1}, or {3} if nothing is required.
  QSet<qint64> own;
  QSet<qint64> required;
  for (const PpProjectUpsellPackage& p : packages) {
    own.insert(p.id);
    if (p.isRequired > 0) required.insert(p.id);
  }
  QList<qint64> kept;
  for (qint64 id : requested) {
    if (own.contains(id)) kept << id;
  }
  if (!allowMulti) {
    // In single choice a required package replaces the guest's request altogether.
    if (!required.isEmpty()) return required;
    // The first valid id wins, which is why the request stays a list in the page's order until
    // here: a set would lose that order.
    return kept.isEmpty() ? QSet<qint64>{} : QSet<qint64>{kept.first()};
  }
  QSet<qint64> out(kept.begin(), kept.end());
  out.unite(required);
  return out;
}

// Parts are trimmed, so "a, b,,c" offers a, b and c. The guest's tags are trimmed the same way
// before they are compared.
QSet<QString> offeredTags(const std::optional<QString>& joined) {
  QSet<QString> out;
  for (const QString& t : joined.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) out.insert(t.trimmed());
  return out;
}

// The refusal of a tags-and-remark change, or none when it may be stored.
std::optional<QString> tagsRemarkRefusal(const PpImage& photo, const std::optional<QString>& tags,
                                         const std::optional<QString>& remark,
                                         const std::optional<PpProjectSettings>& settings) {
  // QString::size() counts UTF-16 units, so an emoji outside the basic plane takes two of the
  // allowance. The length is checked first, even for text that has not changed.
  if (tags.value_or(QString()).size() > PickServerService::kMaxGuestText ||
      remark.value_or(QString()).size() > PickServerService::kMaxGuestText) {
    return QStringLiteral("标签或备注超过 1000 字");
  }
  const bool tagsOn = settings && settings->statusTags > 0;
  const bool remarkOn = settings && settings->statusRemark > 0;
  // A missing text and an empty one compare as equal, and only a difference from the stored photo
  // is checked. A page that sends both fields can therefore change the remark while tags are
  // switched off, as long as it repeats the stored tags.
  if (tags.value_or(QString()) != photo.tags.value_or(QString())) {
    if (!tagsOn) return QStringLiteral("摄影师未开启标签，标签未保存");
    // Reading settings here relies on tagsOn, which is false without a settings row.
    const QSet<QString> offered = offeredTags(settings->tags);
    // Once the tags differ, each tag in the new text must still be on offer, including those the
    // photo already had. Clearing all tags gives an empty list and passes, provided tags are
    // switched on.
    for (const QString& t : tags.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      if (!offered.contains(t.trimmed())) return QStringLiteral("标签“%1”不在可选标签中").arg(t.trimmed());
    }
  }
  if (remark.value_or(QString()) != photo.remark.value_or(QString()) && !remarkOn) {
    return QStringLiteral("摄影师未开启备注，备注未保存");
  }
  return std::nullopt;
}

// An absent field and a JSON null both come back as no value. Any other non-text type throws;
// handleMessageGuarded catches that and logs it, so nothing is stored and the guest gets no
// answer.
std::optional<QString> textField(const QJsonObject& m, const char* key) {
  const QJsonValue v = m.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) throw std::invalid_argument(std::string(key) + " is not a text");
  return v.toString();
}

}  // namespace

std::optional<qint64> PickServerService::asInt(const QJsonValue& value) {
  if (value.isDouble()) {
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return qint64(d);
  }
  if (value.isString()) return parseProjectId(value.toString());
  return std::nullopt;
}

// Entries that are no id are skipped instead of failing the whole list, and repeats keep their
// first place: [3, null, 3, 7] gives [3, 7]. choosePackages depends on that order in single
// choice. Anything but an array counts as an empty request.
QList<qint64> PickServerService::parsePackageIds(const QJsonValue& value) {
  QList<qint64> out;
  if (!value.isArray()) return out;
  QSet<qint64> seen;
  for (const QJsonValue& v : value.toArray()) {
    const std::optional<qint64> id = asInt(v);
    if (id && !seen.contains(*id)) {
      seen.insert(*id);
      out << *id;
    }
  }
  return out;
}

void PickServerService::notifyDesktopPickRemoteSync(qint64 projectId, std::optional<qint64> imageDbId, bool refreshPhase,
                                                    bool refreshSettings) {
  // The bus calls the desktop's listeners at once: on its own thread only.
  QCoreApplication* app = QCoreApplication::instance();
  // From another thread the call posts itself to the application's thread and returns, so the
  // caller must not expect the listeners to have run. The arguments are captured by value because
  // this frame is gone by then. Without an application object the events go out directly.
  if (app && app->thread() != QThread::currentThread()) {
    QMetaObject::invokeMethod(
        app, [=] { notifyDesktopPickRemoteSync(projectId, imageDbId, refreshPhase, refreshSettings); }, Qt::QueuedConnection);
    return;
  }
  bus().emitEvent(QString::fromLatin1(events::kPpProjectUpdated), projectId);
  // The general event above goes out for each call; this one adds what exactly to reload, and is
  // left out when the caller names neither a photo, the phase nor the settings.
  if (refreshPhase || refreshSettings || imageDbId) {
    PpPickRemoteSyncPayload payload;
    payload.projectId = projectId;
    payload.refreshPhase = refreshPhase;
    payload.imageDbId = imageDbId;
    payload.refreshSettings = refreshSettings;
    bus().emitEvent(QString::fromLatin1(events::kPpPickRemoteSync), payload);
  }
}

// Replies are often sent after a wait in which the page may have left, so callers can pass a null
// or closed socket and the message is dropped.
void PickServerService::sendError(QWebSocket* socket, const QString& message) {
  if (socket && socket->isValid()) socket->sendTextMessage(QString::fromUtf8(composePickError(message, revision_)));
}

// A frame passes two gates, both counted per guest key and not per socket: a budget on how many
// arrive, then a limit on what waits for its turn. Pages with the same key share both.
void PickServerService::handleClientFrame(qint64 projectId, QWebSocket* socket, const QByteArray& utf8) {
  const QString key = pickGuestKey(socket->peerAddress());
  bool first = false;
  if (!message_budget_.take(key, PickConnectionCaps::now(), &first)) {
    attach_log_.noted(key, QStringLiteral("too many messages"), QStringLiteral("消息过多，已丢弃 来源 ") + key);
    // The refusal is sent only when take() reports the first one, so a flood does not earn one
    // reply per frame.
    if (first) sendError(socket, QStringLiteral("操作过于频繁，部分操作未保存，请稍后再试"));
    return;
  }
  // The turn may run after this call has returned, so it carries its own copy of the bytes and a
  // QPointer, which turns null if the socket is deleted meanwhile.
  const PickMessageTurns::Offer offer =
      message_turns_.offer(key, utf8.size(), [this, projectId, s = QPointer<QWebSocket>(socket), utf8, key] {
        handleInTurn(projectId, s, utf8, key);
      });
  if (offer == PickMessageTurns::kQueued) return;
  attach_log_.noted(key, QStringLiteral("too many messages waiting"), QStringLiteral("待处理消息过多，已丢弃 来源 ") + key);
  if (offer == PickMessageTurns::kRefusedFirst) sendError(socket, QStringLiteral("操作过于频繁，部分操作未保存，请稍后再试"));
}

// An accepted turn must end in message_turns_.finished(key), or the guest's later messages would
// be left waiting. Rejected input ends it here; anything else hands that duty to
// handleMessageGuarded.
void PickServerService::handleInTurn(qint64 projectId, QPointer<QWebSocket> socket, const QByteArray& utf8,
                                     const QString& key) {
  QStringDecoder decode(QStringDecoder::Utf8);
  // The decoder works lazily: the bytes are decoded by this conversion to QString, so hasError()
  // means something only after it.
  const QString text = decode(utf8);
  QJsonParseError error{};
  const QJsonDocument doc = decode.hasError() ? QJsonDocument() : QJsonDocument::fromJson(text.toUtf8(), &error);
  // Bad UTF-8, bad JSON and JSON that is not an object are dropped without a reply.
  if (!socket || decode.hasError() || error.error != QJsonParseError::NoError || !doc.isObject()) {
    return message_turns_.finished(key);
  }
  handleMessageGuarded(projectId, socket, doc.object(), key);
}

// Nobody awaits this task, so an exception has to stop here. The parameters are taken by value
// because the coroutine outlives its caller's frame.
AsyncTask<void> PickServerService::handleMessageGuarded(qint64 projectId, QPointer<QWebSocket> socket,
                                                        QJsonObject message, QString key) {
  ++in_flight_;
  // The service can be destroyed while the message is being handled; after the wait no member may
  // be touched until this pointer has been checked.
  QPointer<PickServerService> self(this);
  try {
    QFuture<void> handled = handleWsClientMessage(projectId, socket, std::move(message));
    co_await handled;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PickServer] 消息处理异常: ") + QString::fromUtf8(e.what());
  } catch (...) {
    qWarning().noquote() << QStringLiteral("[PickServer] 消息处理异常: 未知错误");
  }
  if (!self) co_return;
  // Both releases stand after the try block, so a handler that throws still gives back its count
  // and its turn.
  --in_flight_;
  message_turns_.finished(key);
}

AsyncTask<void> PickServerService::handleWsClientMessage(qint64 projectId, QPointer<QWebSocket> socket,
                                                         QJsonObject message) {
  const QJsonValue type = message.value(QStringLiteral("type"));
  if (!type.isString()) co_return;
  // A link revoked, expired or deleted since the page attached ends here.
  const QString token = [&] {
    // The token is the one stored for this socket's channel, not one from the message. A socket
    // that is no longer attached gives an empty token, which validation refuses.
    const auto project = channels_.constFind(projectId);
    if (project == channels_.cend() || !socket) return QString();
    const auto channel = project->constFind(socket.data());
    return channel == project->cend() ? QString() : channel->token;
  }();
  QFuture<bool> check = validateProjectToken(projectId, token);
  const bool valid = co_await check;
  if (!valid) {
    // The socket is tested again because it may have been deleted while the token was being read.
    if (socket) {
      removeChannel(projectId, socket);
      closeInvalid(socket);
    }
    co_return;
  }
  const QString t = type.toString();
  // Types outside these branches are ignored without a reply.
  if (t == QLatin1String("setStatus") || t == QLatin1String("setStars") || t == QLatin1String("setFlag") ||
      t == QLatin1String("setRecommended") || t == QLatin1String("setTagsRemark")) {
    QFuture<void> done = handlePhotoMessage(projectId, socket, t, message);
    co_await done;
  } else if (t == QLatin1String("setSelectedUpsellPackages")) {
    QFuture<void> done = handleSelectPackages(projectId, message);
    co_await done;
  } else if (t == QLatin1String("confirmPick")) {
    QFuture<void> done = handleConfirm(projectId, socket, message);
    co_await done;
  } else if (t == QLatin1String("revokePick")) {
    QFuture<void> done = handleRevoke(projectId);
    co_await done;
  }
}

AsyncTask<void> PickServerService::handlePhotoMessage(qint64 projectId, QPointer<QWebSocket> socket, QString type,
                                                      QJsonObject m) {
  // The new value is parsed first, then the photo is checked, then written, and last the phase is
  // corrected and the others are told. Each early return leaves the database as it was.
  const std::optional<qint64> imageId = asInt(m.value(QStringLiteral("imageId")));
  if (!imageId) co_return;
  if (type == QLatin1String("setRecommended")) {
    // The recommendation is the photographer's mark.
    sendError(socket, QStringLiteral("推荐由摄影师设置，无法修改"));
    co_return;
  }
  std::optional<qint64> value;
  std::optional<QString> tags;
  std::optional<QString> remark;
  if (type == QLatin1String("setTagsRemark")) {
    tags = textField(m, "tags");
    remark = textField(m, "remark");
  } else {
    const char* field = type == QLatin1String("setStatus") ? "status" : type == QLatin1String("setStars") ? "stars" : "flag";
    value = asInt(m.value(QLatin1String(field)));
    // Leaving here without a number is what lets the three number branches below read *value.
    if (!value) co_return;
  }
  QFuture<std::optional<PpImage>> read = images_.getImageById(*imageId);
  const std::optional<PpImage> photo = co_await read;
  // Image ids come from the page, so a photo of another project is turned away here, without
  // telling the page that it exists.
  if (!photo || photo->projectId != projectId) co_return;

  if (type == QLatin1String("setStatus")) {
    // The range is tested on the 64-bit value, before the cast to int could cut a huge number down
    // to a valid one.
    if (*value < 0 || *value > 1) co_return sendError(socket, QStringLiteral("选片状态无效，只能是 0 或 1"));
    QFuture<void> w = images_.updateImageStatus(*imageId, int(*value));
    co_await w;
  } else if (type == QLatin1String("setStars")) {
    if (*value < 0 || *value > 5) co_return sendError(socket, QStringLiteral("星级无效，只能是 0 到 5"));
    QFuture<void> w = images_.updateImageStars(*imageId, int(*value));
    co_await w;
  } else if (type == QLatin1String("setFlag")) {
    if (*value < 0 || *value > 2) co_return sendError(socket, QStringLiteral("旗标无效，只能是 0 到 2"));
    QFuture<void> w = images_.updateImageFlag(*imageId, int(*value));
    co_await w;
  } else {
    // Settings are read anew for each message, so a switch the photographer has just turned off
    // already counts.
    QFuture<std::optional<PpProjectSettings>> readSettings = settings_.getProjectSettings(projectId);
    const std::optional<PpProjectSettings> settings = co_await readSettings;
    if (const std::optional<QString> refusal = tagsRemarkRefusal(*photo, tags, remark, settings)) {
      co_return sendError(socket, *refusal);
    }
    QFuture<void> w = images_.updateImageTagsAndRemark(*imageId, tags, remark);
    co_await w;
  }

  QFuture<std::optional<PpProject>> readProject = projects_.getProject(projectId);
  const std::optional<PpProject> project = co_await readProject;
  bool phaseChanged = false;
  // With the phase at kPpPhaseDone, a new star rating stores the stars first and then sets
  // kPpPhasePicking. The full snapshot goes out only in this case, since it carries the phase.
  if (project && isConfirmedPhase(project->pickPhase)) {
    // A changed photo takes the confirmation back.
    QFuture<void> w = projects_.updatePickPhase(projectId, kPpPhasePicking);
    co_await w;
    phaseChanged = true;
    broadcastSnapshot(projectId);
  }
  notifyDesktopPickRemoteSync(projectId, *imageId, phaseChanged);
  broadcastGuestChange(projectId, *imageId);
}

AsyncTask<void> PickServerService::handleSelectPackages(qint64 projectId, QJsonObject m) {
  const QList<qint64> requested = parsePackageIds(m.value(QStringLiteral("packageIds")));
  QFuture<std::optional<PpProjectSettings>> readSettings = settings_.getProjectSettings(projectId);
  std::optional<PpProjectSettings> settings = co_await readSettings;
  // The choice is a column of the settings row, so without that row there is nowhere to store it.
  if (!settings) co_return;
  QFuture<QList<PpProjectUpsellPackage>> readPackages = packages_.listByProject(projectId);
  const QList<PpProjectUpsellPackage> packages = co_await readPackages;
  // The stored list is replaced, not added to: an empty request clears the guest's earlier choice
  // and leaves the required packages.
  settings->selectedUpsellPackageIds =
      ppEncodeIdList(choosePackages(requested, packages, settings->upsellPackagesAllowMulti >= 1));
  // Only the changed column is written: a settings edit on the desktop in
  // the meantime keeps its own columns.
  QFuture<void> w = settings_.updateProjectSettings(*settings);
  co_await w;
  notifyDesktopPickRemoteSync(projectId, std::nullopt, false, true);
  broadcastSnapshot(projectId);
}

AsyncTask<void> PickServerService::handleRevoke(qint64 projectId) {
  QFuture<std::optional<PpProject>> readProject = projects_.getProject(projectId);
  const std::optional<PpProject> project = co_await readProject;
  // A repeated revoke finds the picking phase and stops, so it causes no second write or
  // broadcast. The photos' marks and the chosen packages stay as they are.
  if (!project || !isConfirmedPhase(project->pickPhase)) co_return;
  QFuture<void> w = projects_.updatePickPhase(projectId, kPpPhasePicking);
  co_await w;
  notifyDesktopPickRemoteSync(projectId, std::nullopt, true);
  broadcastSnapshot(projectId);
}

// The checks run from the phase to the count, the quota and the packages, and nothing is written
// until all have passed.
AsyncTask<void> PickServerService::handleConfirm(qint64 projectId, QPointer<QWebSocket> socket, QJsonObject m) {
  QFuture<std::optional<PpProject>> readProject = projects_.getProject(projectId);
  const std::optional<PpProject> project = co_await readProject;
  if (!project || isConfirmedPhase(project->pickPhase)) co_return;
  QFuture<QList<PpImage>> readPhotos = images_.getProjectImages(projectId);
  const QList<PpImage> photos = co_await readPhotos;
  QFuture<std::optional<PpProjectSettings>> readSettings = settings_.getProjectSettings(projectId);
  std::optional<PpProjectSettings> settings = co_await readSettings;
  QFuture<QList<PpProjectUpsellPackage>> readPackages = packages_.listByProject(projectId);
  const QList<PpProjectUpsellPackage> packages = co_await readPackages;

  const bool starMode = settings && settings->pickMode != 0;
  qint64 count = 0;
  for (const PpImage& p : photos) {
    // In star mode a photo counts once if it has stars or a flag: photos with 3 stars, with only
    // flag 1 and with neither give 2. Otherwise, and also without a settings row, status 1
    // decides.
    if (starMode ? (p.stars > 0 || p.flag > 0) : p.status == 1) ++count;
  }
  if (count == 0) co_return;
  std::optional<PpQuotaSettings> quota;
  if (settings) quota = settings->quota();
  const QList<PpQuotaPackage> quotaPackages = ppQuotaPackages(packages);
  // This check does not look at the guest's packages: if it blocks, no choice of theirs could
  // help, so they are sent to the photographer.
  if (ppPickFloatingPickConfirmBlocked(count, quota, quotaPackages)) {
    co_return sendError(socket, QStringLiteral("当前选片方案无法确认，请联系摄影师"));
  }
  // The packages come from this message, not from an earlier setSelectedUpsellPackages, and pass
  // through the same filter. Without a settings row several are allowed.
  const QSet<qint64> chosen = choosePackages(parsePackageIds(m.value(QStringLiteral("selectedPackageIds"))), packages,
                                             !settings || settings->upsellPackagesAllowMulti >= 1);
  if (const std::optional<QString> gate = ppPickConfirmPackageGateMessage(chosen, count, quota, quotaPackages)) {
    co_return sendError(socket, *gate);
  }
  // The choice is stored before the phase moves. If this write throws, the project stays
  // unconfirmed instead of being confirmed with an outdated choice.
  if (settings) {
    settings->selectedUpsellPackageIds = ppEncodeIdList(chosen);
    QFuture<void> w = settings_.updateProjectSettings(*settings);
    co_await w;
  }
  QFuture<void> phase = projects_.updatePickPhase(projectId, kPpPhasePicked);
  co_await phase;
  notifyDesktopPickRemoteSync(projectId, std::nullopt, false, true);
  broadcastSnapshot(projectId);
}

}  // namespace zv

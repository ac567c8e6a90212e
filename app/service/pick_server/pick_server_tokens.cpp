// Guest tokens of the pick and delivery links.
#include "service/pick_server/pick_server_service.h"

#include <functional>

#include <QCoreApplication>
#include <QDateTime>
#include <QFuture>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "service/pick_server/pick_remote_token_validity.h"
#include "service/pick_server/pick_row_changes.h"
#include "storage/app_storage.h"

namespace zv {

namespace {

// Decides which guest token of a project holds at the moment, checks the tokens guests present
// against it, and issues new ones. Pick checks go through a shared read whose result is kept
// briefly, and delivery checks read the row on each call. Both kinds of row are judged by the same
// rule, and both kinds of link are issued by the same coroutine, which is handed the reads and
// writes of its kind. The kept tokens and running reads belong to the service and are matched
// against row change stamps, so a stamp has to be taken before the read it describes.
QString legacyPickTokenKey(qint64 projectId) { return QStringLiteral("remote_pick_token_") + QString::number(projectId); }

// The application storage is the interface thread's; the service may run
// on the server's own.
template <typename F>
auto onStorageThread(F f) {
  // The continuation runs on the thread of the application object given as its context, and the
  // returned future carries the result of f back to the awaiting coroutine.
  return QtFuture::makeReadyFuture().then(QCoreApplication::instance(), std::move(f));
}

// None for a missing, empty, revoked or expired token, so callers need only one test.
std::optional<QString> currentOf(const PpRemoteTokenRow& row) {
  if (!row.token || row.token->isEmpty() || row.validity == PickRemoteTokenValidity::kRevoked ||
      PickRemoteTokenValidity::isExpired(row.expiresAtMs)) {
    return std::nullopt;
  }
  return row.token;
}

}  // namespace

bool PickServerService::sameToken(const QString& stored, const QString& given) {
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. The length is in bytes, not characters: a token of 32 characters compares 64.
  return stored.size() == given.size() &&
         CRYPTO_memcmp(stored.constData(), given.constData(), size_t(stored.size()) * sizeof(QChar)) == 0;
}

QString PickServerService::randomToken() {
  // 24 is a multiple of 3, so base64 gives exactly 24 / 3 * 4 = 32 characters and has no padding
  // to drop.
  unsigned char bytes[24];
  // Any result but 1 means the buffer was not filled with random bytes, so no token may be made
  // from it.
  if (RAND_bytes(bytes, int(sizeof bytes)) != 1) throw std::runtime_error("安全随机数不可用，无法生成链接");
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), int(sizeof bytes))
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

AsyncTask<std::optional<QString>> PickServerService::currentPickToken(qint64 projectId) {
  QFuture<std::optional<PpRemoteTokenRow>> read = currentPickTokenRow(projectId);
  const std::optional<PpRemoteTokenRow> row = co_await read;
  co_return row ? row->token : std::nullopt;
}

AsyncTask<std::optional<PpRemoteTokenRow>> PickServerService::currentPickTokenRow(qint64 projectId) {
  QFuture<RemotePickTokenRow> read = projects_.getRemotePickTokenRow(projectId);
  RemotePickTokenRow row = co_await read;
  if (!row.token || row.token->isEmpty()) {
    // Older versions kept the pick token in the application storage.
    const QString key = legacyPickTokenKey(projectId);
    QFuture<std::optional<QString>> readLegacy = onStorageThread([key] { return appStorage().readString(key); });
    const std::optional<QString> legacy = co_await readLegacy;
    if (legacy && !legacy->isEmpty()) {
      // Stored in the row before the old key is removed: if the work stops in between, the token
      // is still in at least one of the two places.
      QFuture<void> moved = projects_.setRemotePickToken(projectId, *legacy, std::nullopt);
      co_await moved;
      QFuture<void> forgotten = onStorageThread([key] { appStorage().remove(key); });
      co_await forgotten;
      // Read again so that the check below sees the moved token together with the validity and
      // expiry the row now has.
      QFuture<RemotePickTokenRow> again = projects_.getRemotePickTokenRow(projectId);
      row = co_await again;
    }
  }
  if (!currentOf(row)) co_return std::nullopt;
  co_return row;
}

AsyncTask<std::optional<QString>> PickServerService::currentDeliveryToken(qint64 projectId) {
  QFuture<RemoteDeliveryTokenRow> read = projects_.getRemoteDeliveryTokenRow(projectId);
  const RemoteDeliveryTokenRow row = co_await read;
  co_return currentOf(row);
}

AsyncTask<bool> PickServerService::validateProjectToken(qint64 projectId, QString token) {
  if (token.isEmpty()) co_return false;
  QFuture<std::optional<QString>> current = sharedPickToken(projectId);
  const std::optional<QString> t = co_await current;
  co_return t && sameToken(*t, token);
}

// Tries three sources in order: the kept token, a read still running, then a new read. The first
// two are used only if the project's row has not changed since their stamp.
QFuture<std::optional<QString>> PickServerService::sharedPickToken(qint64 projectId) {
  // As the thumbnails' memory keeps it: a second at most.
  constexpr qint64 kKnownTokenMs = 1000;
  if (const auto known = known_tokens_.constFind(projectId); known != known_tokens_.cend()) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A token asked for at 5000 ms serves until 5999 and is read anew at 6000. A clock set back
    // makes now smaller than readAtMs, which also ends its use. Expiry is tested again because it
    // can fall within that second.
    if (now >= known->readAtMs && now - known->readAtMs < kKnownTokenMs &&
        !row_changes_->projectChangedSince(projectId, known->stamp) &&
        !PickRemoteTokenValidity::isExpired(known->row.expiresAtMs, now)) {
      return QtFuture::makeReadyFuture(std::optional<QString>(known->row.token));
    }
    known_tokens_.erase(known);
  }
  const auto running = token_reads_.constFind(projectId);
  if (running != token_reads_.cend() && !running->token.isFinished() &&
      !row_changes_->projectChangedSince(projectId, running->stamp)) {
    return running->token;
  }
  // Taken before the read starts, so a change that lands during the read counts as later than the
  // stamp.
  const quint64 stamp = row_changes_->stamp();
  ++pick_token_reads_;
  QFuture<std::optional<QString>> read = readSharedPickToken(projectId, stamp);
  // Ended already: nothing to share.
  if (!read.isFinished()) token_reads_.insert(projectId, {read, stamp});
  return read;
}

AsyncTask<std::optional<QString>> PickServerService::readSharedPickToken(qint64 projectId, quint64 stamp) {
  // However the read ends, later askers read anew; a newer read stays.
  struct Forget {
    // The coroutine's frame may be destroyed after the service is gone; the guarded pointer is
    // then null and the map is left alone.
    QPointer<PickServerService> self;
    qint64 projectId;
    quint64 stamp;
    ~Forget() {
      if (!self) return;
      const auto it = self->token_reads_.find(projectId);
      // If this read has stamp 5 and one with stamp 7 has since replaced its entry, the stamps
      // differ and the newer entry stays.
      if (it != self->token_reads_.end() && it->stamp == stamp) self->token_reads_.erase(it);
    }
  } forget{this, projectId, stamp};
  // Queued before the read: a write after the stamp is seen as a change.
  const qint64 readAtMs = QDateTime::currentMSecsSinceEpoch();
  QFuture<void> watched = row_changes_->watch();
  QFuture<std::optional<PpRemoteTokenRow>> read = currentPickTokenRow(projectId);
  co_await watched;
  const std::optional<PpRemoteTokenRow> row = co_await read;
  // Without a valid token nothing is kept, so the next call after this read ends goes to the
  // database again.
  if (row && row->token) {
    const auto known = known_tokens_.constFind(projectId);
    // A read asked for earlier says nothing newer than the one kept.
    if (known == known_tokens_.cend() || known->stamp <= stamp) known_tokens_.insert(projectId, {*row, stamp, readAtMs});
  }
  co_return row ? row->token : std::nullopt;
}

AsyncTask<bool> PickServerService::validateDeliveryToken(qint64 projectId, QString token) {
  if (token.isEmpty()) co_return false;
  QFuture<std::optional<QString>> current = currentDeliveryToken(projectId);
  const std::optional<QString> t = co_await current;
  co_return t && sameToken(*t, token);
}

namespace {

// The writes of one kind of guest link (pick or delivery).
struct GuestTokenColumns {
  std::function<QFuture<int>()> readValidity;
  std::function<QFuture<void>(int)> writeValidity;
  std::function<QFuture<void>(QString, std::optional<qint64>)> store;
};

// A fresh token stored with the expiry of its validity; a revoked link
// issued anew gets the default validity back.
AsyncTask<QString> issueGuestToken(GuestTokenColumns columns) {
  // Made first, so a failure of the random source throws before anything is written.
  const QString token = PickServerService::randomToken();
  QFuture<int> readCode = columns.readValidity();
  int code = co_await readCode;
  // The validity must leave the revoked state, or currentOf would refuse the new token as well.
  // The expiry below is then worked out from the replaced code.
  if (code == PickRemoteTokenValidity::kRevoked) {
    code = 1;
    QFuture<void> reset = columns.writeValidity(code);
    co_await reset;
  }
  QFuture<void> stored = columns.store(token, PickRemoteTokenValidity::expiresAtMs(code, QDateTime::currentDateTime()));
  co_await stored;
  co_return token;
}

}  // namespace

AsyncTask<QString> PickServerService::ensureProjectToken(qint64 projectId) {
  QFuture<std::optional<QString>> current = currentPickToken(projectId);
  const std::optional<QString> t = co_await current;
  // A token that still holds is returned unchanged, so links already handed out keep working.
  // Otherwise the newly issued one takes its place in the row.
  if (t) co_return *t;
  QFuture<QString> issued = issueGuestToken(
      {[this, projectId] { return projects_.getRemotePickTokenValidity(projectId); },
       [this, projectId](int code) { return projects_.setRemotePickTokenValidity(projectId, code); },
       [this, projectId](QString token, std::optional<qint64> expires) {
         return projects_.setRemotePickToken(projectId, std::move(token), expires);
       }});
  co_return co_await issued;
}

// Follows the same steps as the pick link but on the delivery columns, with no lookup in the
// application storage.
AsyncTask<QString> PickServerService::ensureDeliveryToken(qint64 projectId) {
  QFuture<std::optional<QString>> current = currentDeliveryToken(projectId);
  const std::optional<QString> t = co_await current;
  if (t) co_return *t;
  QFuture<QString> issued = issueGuestToken(
      {[this, projectId] { return projects_.getRemoteDeliveryTokenValidity(projectId); },
       [this, projectId](int code) { return projects_.setRemoteDeliveryTokenValidity(projectId, code); },
       [this, projectId](QString token, std::optional<qint64> expires) {
         return projects_.setRemoteDeliveryToken(projectId, std::move(token), expires);
       }});
  co_return co_await issued;
}

}  // namespace zv

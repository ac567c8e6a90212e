#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "data/pick_photo/pp_image_repository.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "data/pick_photo/pp_upsell_package_repository.h"
#include "service/model/async_task.h"
#include "service/pick_server/pick_message_budget.h"
#include "service/pick_server/pick_message_turns.h"
#include "service/pick_server/transport/pick_refusal_log.h"

class QTcpSocket;
class QWebSocket;

namespace zv {

class AppDatabase;
class PickRowChanges;

// The pick pages' side of the local server: guest tokens, the connections
// attached per project, the snapshots and patches they are sent, and what
// their messages may change. Lives on the application's event loop; the
// rows are read and written on the database's worker. A guest's message
// still waiting on a row when the service goes ends there: it never
// resumes on the freed service.
class PickServerService : public QObject, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  static constexpr int kTokenInvalidCloseCode = 4001;
  static constexpr int kMaxGuestText = 1000;  // characters of a tag list or remark

  explicit PickServerService(AppDatabase& db, QObject* parent = nullptr);
  // Over the process-wide database, made on first use.
  static PickServerService& instance();
  AppDatabase& database() const { return db_; }

  // Guest tokens: 24 random bytes as unpadded base64url (32 characters).
  static QString randomToken();
  AsyncTask<bool> validateProjectToken(qint64 projectId, QString token);
  // Reads of a project's pick token it started so far, for tests.
  int pickTokenReads() const { return pick_token_reads_; }
  // The project's pick token with its expiry while it holds; none otherwise.
  AsyncTask<std::optional<PpRemoteTokenRow>> currentPickTokenRow(qint64 projectId);
  // Equal texts, compared in a time that does not tell how much matched.
  static bool sameToken(const QString& stored, const QString& given);
  AsyncTask<bool> validateDeliveryToken(qint64 projectId, QString token);
  AsyncTask<QString> ensureProjectToken(qint64 projectId);
  AsyncTask<QString> ensureDeliveryToken(qint64 projectId);

  // A page's upgraded connection (its request carries projectId and t):
  // attached and sent a snapshot, or closed with 4001 "pick_token_invalid".
  // [transport], when known, is the connection the socket was made from;
  // snapshots and patches are written there.
  AsyncTask<void> attachPickWsSession(QWebSocket* socket, QTcpSocket* transport = nullptr);
  void addChannel(qint64 projectId, QWebSocket* socket, QString token, QTcpSocket* transport = nullptr);
  void removeChannel(qint64 projectId, QWebSocket* socket);
  int channelCount(qint64 projectId) const;
  // Attaches and refused attaches, counted per guest key and minute.
  PickRefusalLog& attachLog() { return attach_log_; }

  AsyncTask<QByteArray> buildSnapshotText(qint64 projectId);
  // The text of a build of the project's snapshot still under way when no
  // change was announced since it began (pages attaching at once share
  // one), otherwise of a new one.
  QFuture<QByteArray> sharedSnapshotText(qint64 projectId);
  AsyncTask<void> sendSnapshotJson(QWebSocket* socket, qint64 projectId, QTcpSocket* transport = nullptr);
  // Started, never awaited; nothing is read while no page is attached.
  void broadcastSnapshot(qint64 projectId);
  void broadcastImageRow(qint64 projectId, qint64 imageId);
  // The same for a change a guest's message made: while a patch of that
  // photo is under way, or went out less than kGuestPatchSpacingMs ago,
  // the next follows it and carries every change made meanwhile. A flood
  // of changes to a photo then costs every page a few patches a second,
  // not one for each change. With thousands of pages attached the spacing
  // grows with them, so that the patches' sends stay near
  // kGuestPatchSendsPerSecond in all: each is a system call on the server's
  // one thread, which answers everyone else between them.
  void broadcastGuestChange(qint64 projectId, qint64 imageId);
  static constexpr int kGuestPatchSpacingMs = 100;
  static constexpr int kGuestPatchSendsPerSecond = 8000;
  int guestPatchSpacingMs(qint64 projectId) const;
  // Closes, with 4001, the project's connections whose token no longer
  // holds (revoked, expired, emptied, or the project deleted).
  AsyncTask<void> recheckTokens(qint64 projectId);
  // Closes every connection and empties the registry.
  AsyncTask<void> dispose();

  // One frame of an attached page: text, or binary holding UTF-8.
  void handleClientFrame(qint64 projectId, QWebSocket* socket, const QByteArray& utf8);
  AsyncTask<void> handleWsClientMessage(qint64 projectId, QPointer<QWebSocket> socket, QJsonObject message);
  static void notifyDesktopPickRemoteSync(qint64 projectId, std::optional<qint64> imageDbId, bool refreshPhase = false,
                                          bool refreshSettings = false);

  // Finished once every message handled so far is done (tests): those
  // handled and those waiting for their turn.
  int messagesInFlight() const { return in_flight_ + message_turns_.waiting(); }

  // "projectId" of a request, or none when absent or not a decimal integer.
  static std::optional<qint64> parseProjectId(const QString& text);
  // A JSON integer, a number truncated toward zero, or a decimal text.
  static std::optional<qint64> asInt(const QJsonValue& value);
  // The integers of an array in their first order, duplicates merged.
  static QList<qint64> parsePackageIds(const QJsonValue& value);

 private:
  struct Channel {
    QPointer<QWebSocket> socket;
    QString token;
    QPointer<QTcpSocket> transport;
    // Sent nothing while its output was full: owed the whole state once it drains.
    std::shared_ptr<bool> missed = std::make_shared<bool>(false);
  };
  AsyncTask<std::optional<QString>> currentPickToken(qint64 projectId);
  // The same, read once for all who ask while it is read, unless the
  // project's row changed since that read was asked for: a flood's
  // thousands of sockets attaching at once would each hold a read. A token
  // read holds for a second after, until its row changes or it expires.
  QFuture<std::optional<QString>> sharedPickToken(qint64 projectId);
  AsyncTask<std::optional<QString>> readSharedPickToken(qint64 projectId, quint64 stamp);
  AsyncTask<std::optional<QString>> currentDeliveryToken(qint64 projectId);
  void sendToProject(qint64 projectId, const QByteArray& text);
  void sendError(QWebSocket* socket, const QString& message);
  static void closeInvalid(QWebSocket* socket);

  AsyncTask<void> handlePhotoMessage(qint64 projectId, QPointer<QWebSocket> socket, QString type, QJsonObject m);
  AsyncTask<void> handleSelectPackages(qint64 projectId, QJsonObject m);
  AsyncTask<void> handleConfirm(qint64 projectId, QPointer<QWebSocket> socket, QJsonObject m);
  AsyncTask<void> handleRevoke(qint64 projectId);
  // A message whose turn came (see PickMessageTurns): parsed and handled,
  // then the next turn starts.
  void handleInTurn(qint64 projectId, QPointer<QWebSocket> socket, const QByteArray& utf8, const QString& key);
  AsyncTask<void> handleMessageGuarded(qint64 projectId, QPointer<QWebSocket> socket, QJsonObject message, QString key);

  AppDatabase& db_;
  PpProjectRepository projects_;
  PpImageRepository images_;
  PpSettingsRepository settings_;
  PpProjectUpsellPackageRepository packages_;
  // By socket: a flood's thousands of pages attach, leave and send at
  // once, and each of those finds its own channel without a walk of all.
  using Channels = QHash<const QWebSocket*, Channel>;
  QHash<qint64, Channels> channels_;
  qint64 revision_ = 0;
  struct SnapshotBuild {
    QFuture<QByteArray> text;
    quint64 changes = 0;  // changes_ when it began
  };
  QHash<qint64, SnapshotBuild> snapshot_builds_;
  std::shared_ptr<PickRowChanges> row_changes_;
  struct TokenRead {
    QFuture<std::optional<QString>> token;
    quint64 stamp = 0;  // row_changes_ when it was asked for
  };
  QHash<qint64, TokenRead> token_reads_;  // while they run
  struct KnownToken {
    PpRemoteTokenRow row;
    quint64 stamp = 0;
    qint64 readAtMs = 0;  // when it was asked for
  };
  // Of projects that have a token: a stranger's made-up ids keep nothing.
  QHash<qint64, KnownToken> known_tokens_;
  int pick_token_reads_ = 0;
  // Changes announced to the pages, of any project.
  quint64 changes_ = 0;
  // Photos (project, image) whose guest patch went out within the spacing:
  // whether another change came since.
  QHash<std::pair<qint64, qint64>, bool> guest_patches_;
  int in_flight_ = 0;
  PickRefusalLog attach_log_{QStringLiteral("PickWS")};
  // Messages each guest key may have handled: past it they are dropped
  // unparsed, and the page is told once.
  PickMessageBudget message_budget_{20, 60};
  // Eight at once. A key may leave waiting what its burst of the budget
  // sends at once (a customer's quick clicks are never dropped), within
  // 64 KB, or one message of any size.
  PickMessageTurns message_turns_{8, 64, 64 * 1024};
};

}  // namespace zv

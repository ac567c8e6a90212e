#include "main/single_instance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace zv {

namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 3000;
constexpr int kReadTimeoutMs = 5000;

QString userScopedName(const QString& base) {
  // Local socket names are shared by every user on the machine; one
  // instance per user, as on the desktop the name stood for.
  const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
  return user.isEmpty() ? base : base + QLatin1Char('_') + user;
}
}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString name, QObject* parent) : QObject(parent) {
  if (name.isEmpty()) name = qEnvironmentVariable("ZORVIK_AI_INSTANCE_NAME", QString::fromLatin1(kDefaultName));
  name_ = userScopedName(name);
  // Only this user's processes may hand arguments to the instance.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.setMaxPendingConnections(8);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) serveConnection(socket);
  });
}

SingleInstanceGuard::~SingleInstanceGuard() { server_.close(); }

SingleInstanceGuard::Role SingleInstanceGuard::ensure(const QStringList& args,
                                                      std::function<void(const QStringList&)> onArguments) {
  // Two starts at once must not both become the first instance.
  QLockFile lock(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(name_ + ".lock"));
  lock.tryLock(5000);

  if (handOver(args)) return Role::HandedOver;

  on_arguments_ = std::move(onArguments);
  if (!server_.listen(name_)) {
    // Nobody answered, so whatever holds the name is a leftover of a crash.
    QLocalServer::removeServer(name_);
    if (!server_.listen(name_)) {
      qWarning("[single-instance] cannot serve %s: %s", qPrintable(name_), qPrintable(server_.errorString()));
    }
  }
  return Role::Primary;
}

bool SingleInstanceGuard::handOver(const QStringList& args) {
  QLocalSocket socket;
  socket.connectToServer(name_, QIODevice::WriteOnly);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  const QByteArray payload = QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact);
  socket.write(payload.left(kMaxMessageBytes));
  socket.waitForBytesWritten(kWriteTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteTimeoutMs);
  return true;
}

void SingleInstanceGuard::serveConnection(QLocalSocket* socket) {
  auto* buffer = new QByteArray;
  auto finish = [this, socket, buffer] {
    const QByteArray data = buffer->left(kMaxMessageBytes);
    delete buffer;
    socket->deleteLater();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return;
    QStringList received;
    for (const QJsonValue& v : doc.array()) received << v.toVariant().toString();
    if (on_arguments_) on_arguments_(received);
  };
  connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
    buffer->append(socket->read(kMaxMessageBytes + 1 - buffer->size()));
    if (buffer->size() > kMaxMessageBytes) socket->abort();
  });
  connect(socket, &QLocalSocket::disconnected, this, finish, Qt::SingleShotConnection);
  // A client that never hangs up must not hold the server's memory forever.
  QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
}

}  // namespace zv

#include "moc_single_instance.cpp"

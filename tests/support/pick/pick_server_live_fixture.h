// The local pick server on the loopback address with ports of the system's
// choosing, and the browser-page sockets and curl calls its tests use.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "database/pp_db_fixture.h"
#include "jpeg_bytes.h"
#include "pick/pick_service_fixture.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"
#include "storage/app_storage.h"

namespace zv {

using testing_support::awaitResult;

template <typename T>
T liveResult(AsyncTask<T> task) {
  return awaitResult(task.future());
}
using testing_support::settle;

// This process's resident memory now.
inline qint64 residentBytes() {
  std::ifstream statm("/proc/self/statm");
  qint64 pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * qint64(::sysconf(_SC_PAGESIZE));
}

// One browser page's socket and what it received.
struct Page {
  QWebSocket socket;
  QList<QJsonObject> messages;
  int closeCode = -1;
  QString closeReason;
  bool closed = false;

  Page() {
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [this](const QString& t) { messages << QJsonDocument::fromJson(t.toUtf8()).object(); });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] {
      closed = true;
      closeCode = socket.closeCode();
      closeReason = socket.closeReason();
    });
  }
  QList<QJsonObject> ofType(const QString& type) const {
    QList<QJsonObject> out;
    for (const QJsonObject& m : messages) {
      if (m.value("type").toString() == type) out << m;
    }
    return out;
  }
  void send(const QJsonObject& m) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact))); }
};

class PickServerLive : public testing_support::PickServiceFixture {
 protected:
  void SetUp() override {
    PickServiceFixture::SetUp();
    if (HasFatalFailure()) return;
    Server::Deps deps;
    deps.bindAddress = QHostAddress::LocalHostIPv6;
    deps.httpPort = 0;
    deps.wsPort = 0;
    deps.limits = limits;
    deps.service = service.get();
    deps.ownThread = ownServerThread;
    deps.pingIpv6 = [this](const QString& ip) {
      pinged << ip;
      return QtFuture::makeReadyFuture(pingAnswer);
    };
    deps.fetchConfig = [this] { return QtFuture::makeReadyFuture(config); };
    server = std::make_unique<Server>(deps);
    server->registerPermanently();
    setNetworkAddressListerForTesting([this] { return addresses; });
    settle(server->setServerEnabled(true));
    ASSERT_TRUE(server->isRunning()) << server->lastError().value_or(QString()).toStdString();
  }
  void TearDown() override {
    setNetworkAddressListerForTesting({});
    pages.clear();
    if (server) settle(server->stop());
    server.reset();
    PickServiceFixture::TearDown();
  }

  // `count` 12-megapixel photos of one flat colour in `dir`, added to the
  // project: what a flood asks for is served from real files. Their ids.
  QStringList addFlatPhotos(qint64 projectId, const QTemporaryDir& dir, int count) {
    QStringList ids;
    const QByteArray jpeg = testing_support::flatJpegBytes(QSize(4000, 3000), QColor(180, 120, 90), 90);
    for (int i = 1; i <= count; ++i) {
      const QString path = dir.filePath(QStringLiteral("DSC_%1.jpg").arg(i));
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return ids;
      }
      f.close();
      ids << QString::number(addImage(projectId, QFileInfo(path).fileName(), {{"path", path}, {"width", 4000}, {"height", 3000}}));
    }
    return ids;
  }
  // Starts the thumbnail guest (tests/support/pick/pick_thumb_guest.py):
  // `rounds` visits of the page, its socket and every one of `photos`.
  void startThumbGuest(QProcess& guest, qint64 projectId, const QString& token, int rounds, const QStringList& photos) {
    guest.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    guest.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/pick_thumb_guest.py"),
                            QString::number(server->httpPort()), QString::number(server->wsPort()),
                            QString::number(projectId), token, QString::number(rounds)} +
                    photos);
  }
  QUrl wsUrl(qint64 projectId, const QString& token, const QString& path = QStringLiteral("/pick/ws")) const {
    return QUrl(QStringLiteral("ws://[::1]:%1%2?projectId=%3&t=%4")
                    .arg(server->wsPort())
                    .arg(path)
                    .arg(projectId)
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(token))));
  }
  Page& open(qint64 projectId, const QString& token) {
    pages.push_back(std::make_unique<Page>());
    Page& p = *pages.back();
    p.socket.open(wsUrl(projectId, token));
    return p;
  }
  bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }
  bool idle() {
    return waitFor([this] { return service->messagesInFlight() == 0; }) && (testing_support::processPendingEvents(), true);
  }
  QJsonObject photoRow(qint64 id) {
    const QVariantMap r = rows("SELECT status, stars, flag, recommended, tags, remark FROM pp_images WHERE id = ?", {id}).first();
    return QJsonObject::fromVariantMap(r);
  }
  // The HTTP status and body curl gets for these arguments.
  std::pair<int, QByteArray> curl(QStringList args) {
    QProcess p;
    p.start(QStringLiteral("curl"), QStringList{"-g", "-6", "-s", "-o", "-", "-w", "\n%{http_code}"} + args);
    EXPECT_TRUE(waitFor([&p] { return p.state() == QProcess::NotRunning; }, 20000));
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype nl = out.lastIndexOf('\n');
    return {out.mid(nl + 1).toInt(), out.left(nl)};
  }

  PickTransportLimits limits;  // a test's own, set before SetUp
  // The server on its own thread, as the program runs it; set before
  // SetUp. Its test then reaches the service and the ports only through
  // server->serverThread().
  bool ownServerThread = false;
  std::unique_ptr<Server> server;
  std::vector<std::unique_ptr<Page>> pages;
  QList<QHostAddress> addresses{QHostAddress(QStringLiteral("2001:db8::5"))};
  QStringList pinged;
  ApiResult<Ipv6PingData> pingAnswer;
  ConfigMap config;
};

}  // namespace zv

// The local pick server under a crowd of pages, each against an anchor run
// in the same process's time:
// - a snapshot of 5,000 photos broadcast to 20 attached pages (the rows read,
//   composed and sent), against the websockets library's own server sending
//   those bytes to 20 pages ("ratio": ours over its; goal ≤ 1.0);
// - `wrk -c20` on an unknown path of the HTTP listener, against nginx
//   answering it on another port ("ratio": our requests/s over its; goal
//   ≥ 0.3).
// Both crowds are separate processes; times are CLOCK_MONOTONIC seconds,
// which every process on the machine shares. Prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/pick_server/ipv6_address.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"
#include "storage/app_storage.h"
#include "../support/smoke.hpp"

namespace {

using namespace zv;

const QString kPython = QStringLiteral("/usr/bin/python3");

double monotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One turn of the event loop, sleeping until something arrives (a tick of
// main's timer at the latest): a spinning loop would take a core from the
// crowd it measures.
void turn() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

template <typename T>
bool waitOn(const QFuture<T>& f, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (!f.isFinished() && t.elapsed() < ms) turn();
  return f.isFinished();
}

// Turns the event loop until [p] has written a line, or ended.
QByteArray readLine(QProcess& p, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (!p.canReadLine() && p.state() != QProcess::NotRunning && t.elapsed() < ms)
    turn();
  return p.canReadLine() ? p.readLine().trimmed() : QByteArray();
}

bool waitEnd(QProcess& p, int ms = 180000) {
  QElapsedTimer t;
  t.start();
  while (p.state() != QProcess::NotRunning && t.elapsed() < ms) turn();
  return p.state() == QProcess::NotRunning;
}

// A pick server on the loopback address over a project of [photos] rows.
struct LoopbackPickServer {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<PickServerService> service;
  std::unique_ptr<Server> server;
  qint64 projectId = 0;
  QString token;
  QString failure;

  explicit LoopbackPickServer(int photos) {
    setAppStorageFolderOverride(dir.filePath(QStringLiteral("storage")));
    initAppStorage();
    db = std::make_unique<AppDatabase>(AppDatabase::Options{dir.filePath(QStringLiteral("pp.db")), {}});
    const QFuture<qint64> made = db->runWrite([photos](SqliteConnection& c) {
      const qint64 id = c.insert("pp_projects", {{"name", "婚礼 5000"}, {"path", "/photos"}, {"created_at", 1}, {"updated_at", 1}});
      c.execute(QStringLiteral("INSERT INTO pp_images (project_id, path, name, created_at, status, stars, tags, remark) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "SELECT ?, '/photos/DSC_' || i || '.jpg', 'DSC_' || i || '.jpg', 1, i % 2, i % 6, "
                               "'精修', '这张要修一下背景' FROM n"),
                {photos, id});
      return id;
    });
    if (!waitOn(made)) {
      failure = QStringLiteral("rows not written");
      return;
    }
    projectId = made.result();
    service = std::make_unique<PickServerService>(*db);
    Server::Deps deps;
    deps.bindAddress = QHostAddress::LocalHostIPv6;
    deps.httpPort = 0;
    deps.wsPort = 0;
    deps.service = service.get();
    deps.pingIpv6 = [](const QString&) { return QtFuture::makeReadyFuture(ApiResult<Ipv6PingData>{}); };
    deps.fetchConfig = [] { return QtFuture::makeReadyFuture(ConfigMap{}); };
    setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
    server = std::make_unique<Server>(deps);
    const QFuture<void> on = server->setServerEnabled(true);
    waitOn(on);
    if (!server->isRunning()) {
      failure = QStringLiteral("server not running: ") + server->lastError().value_or(QString());
      return;
    }
    const QFuture<QString> t = service->ensureProjectToken(projectId).future();
    if (!waitOn(t)) {
      failure = QStringLiteral("no token");
      return;
    }
    token = t.result();
  }
  ~LoopbackPickServer() {
    if (server) waitOn(QFuture<void>(server->stop()));
    server.reset();
    service.reset();
    db.reset();
    setNetworkAddressListerForTesting({});
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
  }
  QString wsUrl() const {
    return QStringLiteral("ws://[::1]:%1/pick/ws?projectId=%2&t=%3")
        .arg(server->wsPort())
        .arg(projectId)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)));
  }
};

// The crowd's last arrival, in CLOCK_MONOTONIC seconds; NaN on failure.
double crowdLastArrival(QProcess& crowd) {
  if (!waitEnd(crowd) || crowd.exitCode() != 0) return NAN;
  const QList<QByteArray> lines = crowd.readAll().trimmed().split('\n');  // "ready" may come first
  const QJsonObject seen = QJsonDocument::fromJson(lines.last()).object();
  return seen.value(QStringLiteral("last")).toDouble(NAN);
}

int gPages = 20;
int gPhotos = 5000;
double gOursSeconds = NAN, gTheirsSeconds = NAN, gBuildSeconds = NAN, gSnapshotBytes = 0;
double gOursRps = NAN, gTheirsRps = NAN;

void BM_SnapshotToTwentyPages(benchmark::State& state) {
  for (auto _ : state) {
    LoopbackPickServer pick(gPhotos);
    if (!pick.failure.isEmpty()) {
      state.SkipWithError(pick.failure.toStdString().c_str());
      return;
    }
    // Each page is sent its snapshot on attaching; the timed one is the
    // broadcast once all are there.
    QProcess crowd;
    crowd.start(kPython, {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/pick_page_crowd.py"), pick.wsUrl(),
                          QString::number(gPages), QStringLiteral("2")});
    if (readLine(crowd) != "ready") {
      state.SkipWithError("the pages did not attach");
      return;
    }
    const double start = monotonicSeconds();
    pick.service->broadcastSnapshot(pick.projectId);
    const double end = crowdLastArrival(crowd);
    if (std::isnan(end)) {
      state.SkipWithError("the pages did not get the broadcast");
      return;
    }
    gOursSeconds = end - start;
    state.SetIterationTime(gOursSeconds);

    // The same bytes from the anchor server to the same crowd.
    const double buildStart = monotonicSeconds();
    const QFuture<QByteArray> text = pick.service->buildSnapshotText(pick.projectId).future();
    waitOn(text);
    gBuildSeconds = monotonicSeconds() - buildStart;
    gSnapshotBytes = double(text.result().size());
    QFile file(pick.dir.filePath(QStringLiteral("snapshot.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.result()) != text.result().size()) {
      state.SkipWithError("snapshot file not written");
      return;
    }
    file.close();
    QProcess anchor;
    anchor.start(kPython, {QStringLiteral(ZV_SOURCE_DIR "/bench/pick_server/ws_fanout_server.py"), file.fileName(),
                           QString::number(gPages)});
    const QByteArray port = readLine(anchor);
    QProcess theirCrowd;
    theirCrowd.start(kPython, {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/pick_page_crowd.py"),
                               QStringLiteral("ws://[::1]:%1/").arg(QString::fromLatin1(port)), QString::number(gPages),
                               QStringLiteral("2")});
    const double theirStart = readLine(anchor, 180000).toDouble();
    const double theirEnd = crowdLastArrival(theirCrowd);
    waitEnd(anchor);
    if (port.isEmpty() || theirStart <= 0 || std::isnan(theirEnd)) {
      state.SkipWithError("the anchor server's run failed");
      return;
    }
    gTheirsSeconds = theirEnd - theirStart;
  }
  state.counters["ours_ms"] = gOursSeconds * 1000;
  state.counters["websockets_ms"] = gTheirsSeconds * 1000;
  state.counters["ratio"] = gOursSeconds / gTheirsSeconds;
  state.counters["snapshot_bytes"] = gSnapshotBytes;
  state.counters["build_ms"] = gBuildSeconds * 1000;  // the rows read and composed, of ours
}

quint16 freeLoopbackPort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0) ? probe.serverPort() : 0;
}

// wrk's requests per second over [url], turning the event loop meanwhile
// (the pick server answers on it); NaN when wrk fails.
double wrkRequestsPerSecond(const QString& url, int seconds) {
  QProcess wrk;
  wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t2"), QStringLiteral("-c20"), QStringLiteral("-d%1s").arg(seconds), url});
  if (!waitEnd(wrk, (seconds + 60) * 1000) || wrk.exitCode() != 0) return NAN;
  const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
  return m.hasMatch() ? m.captured(1).toDouble() : NAN;
}

void BM_UnknownPathUnderWrk(benchmark::State& state) {
  const int seconds = bench::smoke_or(5, 1);
  for (auto _ : state) {
    LoopbackPickServer pick(1);
    if (!pick.failure.isEmpty()) {
      state.SkipWithError(pick.failure.toStdString().c_str());
      return;
    }
    gOursRps = wrkRequestsPerSecond(QStringLiteral("http://[::1]:%1/other").arg(pick.server->httpPort()), seconds);

    // nginx in a folder of its own, in the foreground, answering 404.
    const quint16 port = freeLoopbackPort();
    QDir prefix(pick.dir.filePath(QStringLiteral("nginx")));
    prefix.mkpath(QStringLiteral("logs"));
    QFile conf(prefix.filePath(QStringLiteral("nginx.conf")));
    if (!conf.open(QIODevice::WriteOnly)) {
      state.SkipWithError("nginx configuration not written");
      return;
    }
    conf.write(QStringLiteral("worker_processes 1;\npid %1/nginx.pid;\nerror_log %1/logs/error.log;\n"
                              "events { worker_connections 1024; }\n"
                              "http { access_log off; client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                              "  fastcgi_temp_path %1/fcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                              "  server { listen [::1]:%2; location / { return 404; } } }\n")
                   .arg(prefix.absolutePath())
                   .arg(port)
                   .toUtf8());
    conf.close();
    QProcess nginx;
    nginx.start(QStringLiteral("/usr/sbin/nginx"), {QStringLiteral("-p"), prefix.absolutePath(), QStringLiteral("-c"),
                                                   conf.fileName(), QStringLiteral("-g"), QStringLiteral("daemon off;")});
    if (!nginx.waitForStarted(10000)) {
      state.SkipWithError("nginx did not start");
      return;
    }
    QElapsedTimer up;
    up.start();
    while (up.elapsed() < 5000 && nginx.state() == QProcess::Running) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHostIPv6, port);
      if (s.waitForConnected(200)) break;
    }
    gTheirsRps = wrkRequestsPerSecond(QStringLiteral("http://[::1]:%1/other").arg(port), seconds);
    nginx.terminate();
    waitEnd(nginx, 10000);
    if (std::isnan(gOursRps) || std::isnan(gTheirsRps)) {
      state.SkipWithError("a wrk run failed");
      return;
    }
    state.SetIterationTime(double(seconds));
  }
  state.counters["ours_rps"] = gOursRps;
  state.counters["nginx_rps"] = gTheirsRps;
  state.counters["ratio"] = gOursRps / gTheirsRps;
}

BENCHMARK(BM_SnapshotToTwentyPages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_UnknownPathUnderWrk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_LOGGING_RULES", "*.info=false;*.debug=false");
  QCoreApplication app(argc, argv);
  QTimer tick;
  tick.start(1);
  gPhotos = bench::smoke_or(5000, 200);
  gPages = bench::smoke_or(20, 3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("snapshot of %d photos (%.0f bytes) to %d pages: ours %.1f ms (of which %.1f ms reading and composing), "
              "websockets %.1f ms, ratio %.2f (goal <= 1.0)\n",
              gPhotos, gSnapshotBytes, gPages, gOursSeconds * 1000, gBuildSeconds * 1000, gTheirsSeconds * 1000,
              gOursSeconds / gTheirsSeconds);
  std::printf("wrk -c20 on /other: ours %.0f requests/s, nginx %.0f requests/s, ratio %.2f (goal >= 0.3)\n", gOursRps,
              gTheirsRps, gOursRps / gTheirsRps);
  benchmark::Shutdown();
  return 0;
}

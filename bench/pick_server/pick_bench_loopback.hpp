// What the pick server's benchmarks share: turning the event loop while
// other processes run, a pick server on the loopback address over a
// project of generated rows, wrk's figure for a URL and an nginx anchor.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <time.h>

#include <cmath>
#include <memory>

#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"
#include "storage/app_storage.h"

namespace zv::pick_bench {

inline const QString kPython = QStringLiteral("/usr/bin/python3");

inline double monotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One turn of the event loop, sleeping until something arrives (a tick of
// main's timer at the latest): a spinning loop would take a core from the
// crowd it measures.
inline void turn() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

template <typename T>
bool waitOn(const QFuture<T>& f, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (!f.isFinished() && t.elapsed() < ms) turn();
  return f.isFinished();
}

// Turns the event loop until [p] has written a line, or ended.
inline QByteArray readLine(QProcess& p, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (!p.canReadLine() && p.state() != QProcess::NotRunning && t.elapsed() < ms)
    turn();
  return p.canReadLine() ? p.readLine().trimmed() : QByteArray();
}

inline bool waitEnd(QProcess& p, int ms = 180000) {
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

inline quint16 freeLoopbackPort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0) ? probe.serverPort() : 0;
}

// Processor seconds this thread has used: the pick server's, whose event
// loop the benchmark's main thread turns.
inline double threadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor seconds used by the processes whose parent is [parent] (an
// nginx master's workers).
inline double childrenCpuSeconds(qint64 parent) {
  double ticks = 0;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (!pid.front().isDigit()) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // After the name in parentheses: state, ppid, ... utime (14th field), stime.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13 || rest[1].toLongLong() != parent) continue;
    ticks += rest[11].toDouble() + rest[12].toDouble();
  }
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// The processors this process may run on (fewer under taskset).
inline int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// wrk's requests per second over [url] with [connections] open, turning the event loop meanwhile
// (the pick server answers on it); NaN when wrk fails.
inline double wrkRequestsPerSecond(const QString& url, int seconds, int connections = 20, bool onlyOk = false) {
  QProcess wrk;
  wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t2"), QStringLiteral("-c%1").arg(connections),
                                    QStringLiteral("-d%1s").arg(seconds), url});
  if (!waitEnd(wrk, (seconds + 60) * 1000) || wrk.exitCode() != 0) return NAN;
  const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
  // Errors answered fast are no figure of serving.
  if (onlyOk && out.contains(QStringLiteral("Non-2xx"))) return NAN;
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
  return m.hasMatch() ? m.captured(1).toDouble() : NAN;
}


// nginx in a folder of its own below [dir], in the foreground, on a free
// loopback port with [locations] inside its one server block; its port,
// or 0 when it did not come up.
inline quint16 startLoopbackNginx(QProcess& nginx, const QString& dir, const QString& locations) {
  const quint16 port = freeLoopbackPort();
  QDir prefix(dir);
  prefix.mkpath(QStringLiteral("logs"));
  QFile conf(prefix.filePath(QStringLiteral("nginx.conf")));
  if (!conf.open(QIODevice::WriteOnly)) return 0;
  // Started by root, nginx's worker would run as nobody and answer 403 from
  // the 0700 folders the files are in: the same user serves them instead.
  if (::geteuid() == 0) conf.write("user root;\n");
  conf.write(QStringLiteral("worker_processes 1;\npid %1/nginx.pid;\nerror_log %1/logs/error.log;\n"
                            "events { worker_connections 1024; }\n"
                            "http { access_log off; client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                            "  fastcgi_temp_path %1/fcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                            "  server { listen [::1]:%2; %3 } }\n")
                 .arg(prefix.absolutePath())
                 .arg(port)
                 .arg(locations)
                 .toUtf8());
  conf.close();
  nginx.start(QStringLiteral("/usr/sbin/nginx"), {QStringLiteral("-p"), prefix.absolutePath(), QStringLiteral("-c"),
                                                 conf.fileName(), QStringLiteral("-g"), QStringLiteral("daemon off;")});
  if (!nginx.waitForStarted(10000)) return 0;
  QElapsedTimer up;
  up.start();
  while (up.elapsed() < 5000 && nginx.state() == QProcess::Running) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHostIPv6, port);
    if (s.waitForConnected(200)) return port;
  }
  return 0;
}

// A pick benchmark program: info and debug logs quiet, a timer waking the
// event loop each millisecond (turn() sleeps until something arrives), then
// [prepare], the benchmarks the command line selects and [report] after
// them. [prepare] returns false, having said why, to end with 2 before any
// benchmark runs. Returns the program's exit code.
template <typename Prepare, typename Report>
int run_pick_bench(int& argc, char** argv, Prepare&& prepare, Report&& report) {
  qputenv("QT_LOGGING_RULES", "*.info=false;*.debug=false");
  QCoreApplication app(argc, argv);
  QTimer tick;
  tick.start(1);
  if (!prepare()) return 2;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  report();
  benchmark::Shutdown();
  return 0;
}

}  // namespace zv::pick_bench

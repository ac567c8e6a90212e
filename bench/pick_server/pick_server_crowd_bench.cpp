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
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/server.h"
#include "storage/app_storage.h"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "pick_bench_loopback.hpp"
#include "pick_wrk_against_nginx.hpp"

namespace {

using namespace zv;
using namespace zv::pick_bench;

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

void BM_UnknownPathUnderWrk(benchmark::State& state) {
  // nginx answering 404 on another port.
  const WrkRates rates = wrkAgainstNginx(
      state, QStringLiteral("/other"), [](const QString&) { return QStringLiteral("location / { return 404; }"); },
      bench::smoke_or(5, 1));
  gOursRps = rates.ours;
  gTheirsRps = rates.nginx;
}

BENCHMARK(BM_SnapshotToTwentyPages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_UnknownPathUnderWrk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const auto sizeRun = [] {
    gPhotos = bench::smoke_or(5000, 200);
    gPages = bench::smoke_or(20, 3);
    return true;
  };
  const auto report = [] {
    std::printf("snapshot of %d photos (%.0f bytes) to %d pages: ours %.1f ms (of which %.1f ms reading and composing), "
                "websockets %.1f ms, ratio %.2f (goal <= 1.0)\n",
                gPhotos, gSnapshotBytes, gPages, gOursSeconds * 1000, gBuildSeconds * 1000, gTheirsSeconds * 1000,
                gOursSeconds / gTheirsSeconds);
    std::printf("wrk -c20 on /other: ours %.0f requests/s, nginx %.0f requests/s, ratio %.2f (goal >= 0.3)\n", gOursRps,
                gTheirsRps, gOursRps / gTheirsRps);
    bench::print_goal("snapshot to the pages, ours / the websockets library's", gOursSeconds / gTheirsSeconds, 1.0);
    bench::print_goal("wrk -c20 on /other, our requests/s over nginx's", gOursRps / gTheirsRps, 0.3, false);
  };
  return run_pick_bench(argc, argv, sizeRun, report);
}

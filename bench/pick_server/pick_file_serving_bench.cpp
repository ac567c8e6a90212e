// The pick server serving files under `wrk -c64`, each against nginx
// (one worker, sendfile on) serving the same bytes from a folder in the
// same run:
// - the watermarked thumbnail of a 24-megapixel camera-like photo once it
//   is cached ("ratio": our requests/s over nginx's on the cached file;
//   goal >= 0.5);
// - the original photo through the delivery route ("ratio": ours over
//   nginx's; goal >= 0.8);
// - the first request of that thumbnail, timed by curl, over making it
//   alone through the engine (goal <= 1.2).
// With the cached thumbnail it also prints the processor time each request
// cost the pick server's thread and nginx's worker. Run it as it stands for
// all cores and under `taskset -c 0,1` for two (wrk and nginx, its
// children, share the same cores). Prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>

#include "data/pick_photo/pp_pick_settings.h"
#include "service/native/engine_lib.h"
#include "service/native/image_operations.h"
#include "service/pick_server/pick_web_routes.h"
#include "utils/app_paths.h"
#include "../support/photo_fixture.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "pick_bench_loopback.hpp"

namespace {

using namespace zv;
using namespace zv::pick_bench;

constexpr int kEdge = 1280;  // the project's thumbnail edge when none is set
constexpr int kConnections = 64;

double gAloneSeconds = NAN, gFirstSeconds = NAN;
double gThumbRps = NAN, gThumbNginxRps = NAN, gOriginalRps = NAN, gOriginalNginxRps = NAN;
double gThumbCpuUs = NAN, gThumbNginxCpuUs = NAN;  // processor microseconds a request
qint64 gThumbBytes = 0, gOriginalBytes = 0;

// The watermark the project's settings hold: a text one.
PpPickRules watermarkRules() {
  PpPickRules r;
  r.wmEnabled = 1;
  r.wmType = 0;
  r.wmText = QStringLiteral("样片 仅供选片");
  r.wmOpacity = 60;
  return r;
}

// The seconds curl reports for one whole answer of [url]; NaN on failure.
double curlSeconds(const QString& url, const QString& out) {
  QProcess curl;
  curl.start(QStringLiteral("curl"), {QStringLiteral("-g"), QStringLiteral("-s"), QStringLiteral("-o"), out,
                                      QStringLiteral("-w"), QStringLiteral("%{http_code} %{time_total}"), url});
  if (!waitEnd(curl, 120000) || curl.exitCode() != 0) return NAN;
  const QList<QByteArray> parts = curl.readAllStandardOutput().split(' ');
  return parts.size() == 2 && parts[0] == "200" ? parts[1].toDouble() : NAN;
}

// A pick server whose one photo is a camera-like 24-megapixel JPEG under a
// text watermark, and whose delivery folder holds that photo.
struct PhotoServer {
  LoopbackPickServer pick{1};
  bench::PhotoFixture photo = bench::make_camera_like_jpeg("pick_serving_photo");
  QString thumbUrl, originalUrl, anchorDir;

  PhotoServer() {
    if (!pick.failure.isEmpty()) return;
    anchorDir = pick.dir.filePath(QStringLiteral("anchor"));
    QDir().mkpath(anchorDir);
    // nginx's worker reads as another user.
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(pick.dir.path(), readable);
    QFile::setPermissions(anchorDir, readable);
    const QString original = QDir(anchorDir).filePath(QStringLiteral("original.jpg"));
    QFile::copy(QString::fromStdString(photo.path), original);
    const PpPickRules wm = watermarkRules();
    const QFuture<void> written = pick.db->runWrite([this, original, wm](SqliteConnection& c) {
      c.execute(QStringLiteral("UPDATE pp_images SET path = ? WHERE project_id = ?"), {original, pick.projectId});
      c.insert("pp_project_settings", QVariantMap{{"project_id", pick.projectId}, {"wm_enabled", wm.wmEnabled},
                                                   {"wm_type", wm.wmType}, {"wm_text", wm.wmText.value_or(QString())}, {"wm_opacity", wm.wmOpacity}});
    });
    waitOn(written);
    PpProjectRepository projects(*pick.db);
    waitOn(projects.setRemoteDeliveryRootPath(pick.projectId, anchorDir));
    const QFuture<QString> delivery = pick.service->ensureDeliveryToken(pick.projectId).future();
    waitOn(delivery);
    const QFuture<qint64> image = pick.db->read([this](SqliteConnection& c) {
      return c.queryValue(QStringLiteral("SELECT id FROM pp_images WHERE project_id = ?"), {pick.projectId}).toLongLong();
    });
    waitOn(image);
    const QString base = QStringLiteral("http://[::1]:%1").arg(pick.server->httpPort());
    thumbUrl = base + QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3")
                          .arg(pick.projectId)
                          .arg(image.result())
                          .arg(QString::fromLatin1(QUrl::toPercentEncoding(pick.token)));
    originalUrl = base + QStringLiteral("/deliver/api/file?projectId=%1&rel=original.jpg&t=%2")
                             .arg(pick.projectId)
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(delivery.result())));
  }
};

void BM_PickFilesAgainstNginx(benchmark::State& state) {
  const int seconds = bench::smoke_or(5, 1);
  for (auto _ : state) {
    PhotoServer s;
    if (!s.pick.failure.isEmpty() || s.thumbUrl.isEmpty()) {
      state.SkipWithError("the pick server did not start");
      return;
    }
    bench::print_fixture("photo", s.photo);
    const QString original = QDir(s.anchorDir).filePath(QStringLiteral("original.jpg"));

    // The thumbnail made alone, as the route asks the engine for it.
    const QString json = QString::fromUtf8(pickThumbWatermarkJson(watermarkRules(), std::nullopt));
    const double aloneStart = monotonicSeconds();
    const QFuture<QByteArray> alone = resizePickThumbWithWatermark(original, kEdge, 82, json);
    if (!waitOn(alone) || alone.result().isEmpty()) {
      state.SkipWithError("the thumbnail was not made");
      return;
    }
    gAloneSeconds = monotonicSeconds() - aloneStart;
    gFirstSeconds = curlSeconds(s.thumbUrl, s.pick.dir.filePath(QStringLiteral("first.jpg")));

    // The file the cache keeps, served by nginx beside it.
    QFile made(s.pick.dir.filePath(QStringLiteral("first.jpg")));
    if (!made.copy(QDir(s.anchorDir).filePath(QStringLiteral("thumb.jpg")))) {
      state.SkipWithError("no thumbnail to serve");
      return;
    }
    QFile::setPermissions(QDir(s.anchorDir).filePath(QStringLiteral("thumb.jpg")), QFile::ReadOwner | QFile::ReadOther);
    QFile::setPermissions(original, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    gThumbBytes = made.size();
    gOriginalBytes = QFileInfo(original).size();
    const double ourCpu = threadCpuSeconds();
    gThumbRps = wrkRequestsPerSecond(s.thumbUrl, seconds, kConnections, true);
    gThumbCpuUs = (threadCpuSeconds() - ourCpu) / (gThumbRps * seconds) * 1e6;
    gOriginalRps = wrkRequestsPerSecond(s.originalUrl, seconds, kConnections, true);

    QProcess nginx;
    const quint16 port = startLoopbackNginx(nginx, s.pick.dir.filePath(QStringLiteral("nginx")),
                                            QStringLiteral("sendfile on; location / { root %1; }").arg(s.anchorDir));
    if (port == 0) {
      state.SkipWithError("nginx did not start");
      return;
    }
    const double nginxCpu = childrenCpuSeconds(nginx.processId());
    gThumbNginxRps = wrkRequestsPerSecond(QStringLiteral("http://[::1]:%1/thumb.jpg").arg(port), seconds, kConnections, true);
    gThumbNginxCpuUs = (childrenCpuSeconds(nginx.processId()) - nginxCpu) / (gThumbNginxRps * seconds) * 1e6;
    gOriginalNginxRps =
        wrkRequestsPerSecond(QStringLiteral("http://[::1]:%1/original.jpg").arg(port), seconds, kConnections, true);
    nginx.terminate();
    waitEnd(nginx, 10000);
    if (std::isnan(gThumbRps) || std::isnan(gOriginalRps) || std::isnan(gThumbNginxRps) || std::isnan(gOriginalNginxRps)) {
      state.SkipWithError("a wrk run failed");
      return;
    }
    state.SetIterationTime(double(seconds) * 4);
  }
  state.counters["thumb_rps"] = gThumbRps;
  state.counters["thumb_nginx_rps"] = gThumbNginxRps;
  state.counters["original_rps"] = gOriginalRps;
  state.counters["original_nginx_rps"] = gOriginalNginxRps;
  state.counters["thumb_cpu_us"] = gThumbCpuUs;
  state.counters["thumb_nginx_cpu_us"] = gThumbNginxCpuUs;
  state.counters["alone_ms"] = gAloneSeconds * 1000;
  state.counters["first_ms"] = gFirstSeconds * 1000;
}

BENCHMARK(BM_PickFilesAgainstNginx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const auto loadEngine = [] {
    if (waitOn(QFuture<void>(initEngineLib(QStringLiteral(ZV_BIN_DIR))))) return true;
    std::fprintf(stderr, "the engine did not load\n");
    return false;
  };
  const auto report = [] {
    std::printf("wrk -c%d on %d cores: cached thumbnail (%lld bytes) ours %.0f requests/s, nginx %.0f; original (%lld bytes) "
                "ours %.0f, nginx %.0f; first thumbnail %.0f ms, made alone %.0f ms\n",
                kConnections, usableCores(), gThumbBytes, gThumbRps, gThumbNginxRps, gOriginalBytes, gOriginalRps,
                gOriginalNginxRps, gFirstSeconds * 1000, gAloneSeconds * 1000);
    std::printf("processor time a cached thumbnail request: ours %.1f us (the server's thread), nginx %.1f us (its worker)\n",
                gThumbCpuUs, gThumbNginxCpuUs);
    bench::print_goal("cached thumbnail requests/s, ours over nginx's", gThumbRps / gThumbNginxRps, 0.5, false);
    bench::print_goal("original requests/s, ours over nginx's (sendfile on)", gOriginalRps / gOriginalNginxRps, 0.8, false);
    bench::print_goal("first thumbnail request over making it alone", gFirstSeconds / gAloneSeconds, 1.2);
  };
  return run_pick_bench(argc, argv, loadEngine, report);
}

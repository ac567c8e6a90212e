// The pick server's HTTP routes under load, against anchors run in the
// same process's time:
// - `wrk -c20` on a page file (/assets/pick.js), against nginx serving the
//   same bytes from a folder on another port ("ratio": ours over its;
//   goal >= 0.3);
// - `wrk -c20` on the thumbnail route at the default long edge of 1280
//   over a 24 MP photo (requests/s, each an engine job; no anchor);
// - the peak resident memory while a 256 MiB delivered file is streamed
//   to curl (goal < 64 MiB for the step).
// Prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QTimer>

#include <cstdio>

#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "pick_bench_loopback.hpp"
#include "pick_wrk_against_nginx.hpp"
#include "real_size_photo_files.h"
#include "service/native/engine_lib.h"

namespace {

using namespace zv;
using namespace zv::pick_bench;

// The benchmarks leave their figures here because the report runs outside them, with no benchmark
// state at hand. A figure that was never measured stays NaN, and so does any ratio made from it.
double gPageRps = NAN, gNginxRps = NAN, gThumbRps = NAN, gStreamMiB = NAN, gStreamPeakMiB = NAN, gStreamSeconds = NAN;

// wrkAgainstNginx runs the state's loop, sets the iteration time and records the counters, so this
// body only supplies the path and nginx's side. The final `true` makes any answer but 2xx fail the
// run.
void BM_PageFileUnderWrk(benchmark::State& state) {
  // The same file for nginx.
  const WrkRates rates = wrkAgainstNginx(
      state, QStringLiteral("/assets/pick.js"),
      [](const QString& dir) {
        // The folders mirror the URL: nginx appends the whole request path to `root`, so
        // /assets/pick.js is looked up as www/assets/pick.js.
        QDir root(QDir(dir).filePath(QStringLiteral("www/assets")));
        root.mkpath(QStringLiteral("."));
        // If the copy fails, nginx has no file to serve, and its 404s fail the run instead of
        // counting as fast answers.
        QFile::copy(QStringLiteral(":/web/assets/pick.js"), root.filePath(QStringLiteral("pick.js")));
        return QStringLiteral("location / { root %1; }").arg(QDir(dir).filePath(QStringLiteral("www")));
      },
      bench::smoke_or(5, 1), true);
  gPageRps = rates.ours;
  gNginxRps = rates.nginx;
}

// Every request asks for the same photo. The iteration time is simply wrk's duration, so the
// result to read is thumbs_per_s, not the time column.
void BM_ThumbnailsUnderWrk(benchmark::State& state) {
  const int seconds = bench::smoke_or(8, 1);
  for (auto _ : state) {
    LoopbackPickServer pick(1);
    if (!pick.failure.isEmpty()) {
      state.SkipWithError(pick.failure.toStdString().c_str());
      return;
    }
    const QString photo = pick.dir.filePath(QStringLiteral("DSC_0001.jpg"));
    const QSize size = bench::smoke() ? QSize(1200, 800) : testing_support::kRealSize;
    testing_support::writeRealSizeJpeg(testing_support::paintRealSizePhoto(
                                           [](QPainter& p, const QSize& s) { p.fillRect(QRect(QPoint(), s), QColor(180, 120, 90)); },
                                           2, 1, size),
                                       photo, 90);
    // No WHERE is needed, since the project was made with one photo. The wait below matters: wrk
    // must not start while the row still holds its earlier path.
    const QFuture<void> moved = pick.db->runWrite([photo](SqliteConnection& c) {
      c.execute(QStringLiteral("UPDATE pp_images SET path = ?"), {photo});
    });
    waitOn(moved);
    const QFuture<QList<QVariantMap>> ids = pick.db->read([](SqliteConnection& c) {
      return c.query(QStringLiteral("SELECT id FROM pp_images"));
    });
    waitOn(ids);
    // The URL names no edge, which leaves the route at its default. The token goes in last because
    // chained arg() calls fill the lowest marker left: an encoded "%2B" inserted earlier could be
    // taken for marker %2.
    gThumbRps = wrkRequestsPerSecond(QStringLiteral("http://[::1]:%1/pick/api/thumb?projectId=%2&id=%3&t=%4")
                                         .arg(pick.server->httpPort())
                                         .arg(pick.projectId)
                                         .arg(ids.result().first().value(QStringLiteral("id")).toLongLong())
                                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(pick.token))),
                                     seconds);
    if (std::isnan(gThumbRps)) {
      state.SkipWithError("the wrk run failed");
      return;
    }
    state.SetIterationTime(double(seconds));
  }
  state.counters["thumbs_per_s"] = gThumbRps;
}

void BM_StreamALargeDelivery(benchmark::State& state) {
  const qint64 bytes = bench::smoke_or<qint64>(256ll << 20, 8ll << 20);
  for (auto _ : state) {
    LoopbackPickServer pick(1);
    if (!pick.failure.isEmpty()) {
      state.SkipWithError(pick.failure.toStdString().c_str());
      return;
    }
    QDir root(pick.dir.filePath(QStringLiteral("交付")));
    root.mkpath(QStringLiteral("."));
    QFile big(root.filePath(QStringLiteral("film.mp4")));
    if (!big.open(QIODevice::WriteOnly)) {
      state.SkipWithError("file not written");
      return;
    }
    // Both sizes are whole multiples of this 1 MiB chunk (256 or 8 writes), so the file ends at
    // exactly `bytes`, which the check on curl's count relies on.
    const QByteArray chunk(1 << 20, 'z');
    for (qint64 done = 0; done < bytes; done += chunk.size()) big.write(chunk);
    big.close();
    // The delivery root becomes the folder just filled, so that `rel=film.mp4` in the request
    // names the file relative to it.
    const QFuture<void> set = pick.db->runWrite([path = root.absolutePath(), id = pick.projectId](SqliteConnection& c) {
      c.execute(QStringLiteral("UPDATE pp_projects SET remote_delivery_root_path = ? WHERE id = ?"), {path, id});
    });
    waitOn(set);
    const QFuture<QString> token = pick.service->ensureDeliveryToken(pick.projectId).future();
    waitOn(token);
    // Created after the file is written and the token is ready, so that the setup comes before the
    // start the step is measured from.
    const zv::bench::StepMemory memory;
    const double start = monotonicSeconds();
    QProcess curl;
    // `-g` keeps curl from reading the brackets of [::1] as a glob. The body is discarded and `-w`
    // leaves only the byte count on stdout. The rate cap puts a floor under the time: 256 MiB at
    // 200 MiB/s takes about 1.3 s.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-g"), QStringLiteral("-6"), QStringLiteral("-s"), QStringLiteral("-o"),
                                        QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{size_download}"),
                                        QStringLiteral("--limit-rate"), QStringLiteral("200M"),
                                        QStringLiteral("http://[::1]:%1/deliver/api/file?projectId=%2&t=%3&rel=film.mp4")
                                            .arg(pick.server->httpPort())
                                            .arg(pick.projectId)
                                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(token.result())))});
    // The byte count is the proof of success: a refusal or a cut-off body gives a number other
    // than `bytes`, such as 8388608 in the smoke run.
    if (!waitEnd(curl, 300000) || curl.readAllStandardOutput().toLongLong() != bytes) {
      state.SkipWithError("the download did not complete");
      return;
    }
    gStreamSeconds = monotonicSeconds() - start;
    // Must come before the two reads below, which take the counters it records; a counter not yet
    // set would read as 0.
    memory.report(state);
    gStreamMiB = state.counters["step_MiB"];
    gStreamPeakMiB = state.counters["peak_MiB"];
    state.SetIterationTime(gStreamSeconds);
  }
}

// Manual time means only what SetIterationTime was given is reported, leaving out server setup and
// fixture writing. With one iteration, the globals hold that single run.
BENCHMARK(BM_PageFileUnderWrk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ThumbnailsUnderWrk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StreamALargeDelivery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const auto loadEngine = [] {
    // The thumbnail route needs the engine for its jobs, so it is bound before any benchmark runs,
    // and only if that has not happened yet.
    if (!EngineLib::instance().isBound()) waitOn(QFuture<void>(initEngineLib(QStringLiteral(ZV_BIN_DIR))));
    return true;
  };
  const auto report = [] {
    std::printf("wrk -c20 on /assets/pick.js: ours %.0f requests/s, nginx %.0f requests/s, ratio %.2f (goal >= 0.3)\n",
                gPageRps, gNginxRps, gPageRps / gNginxRps);
    std::printf("wrk -c20 on the thumbnail route at 1280 over a 24 MP photo: %.1f thumbnails/s\n", gThumbRps);
    std::printf("streaming a %s delivered file: %.2f s, step %.1f MiB above the start (goal < 64), process peak %.1f MiB\n",
                bench::smoke() ? "8 MiB" : "256 MiB", gStreamSeconds, gStreamMiB, gStreamPeakMiB);
    // The trailing `false` marks a goal to reach or exceed. The memory goal below leaves it out,
    // as lower is better there: a 32 MiB step gives 0.5 against a limit of 1.0.
    bench::print_goal("wrk -c20 on /assets/pick.js, our requests/s over nginx's", gPageRps / gNginxRps, 0.3, false);
    bench::print_goal("delivered file streamed: memory step / 64 MiB", gStreamMiB / 64.0, 1.0);
  };
  return run_pick_bench(argc, argv, loadEngine, report);
}

// The refreshes of a whole smart-pick run over 5,000 photos: a run makes
// two per photo, each re-reading the project and its whole photo list in
// file-name order. Times a sample of refreshes through the detail
// controller and prints the whole run's share (10,000 refreshes), beside
// the run's analysis time: operation 114 (stand-in models) on a 24-MP
// JPEG with a face, three in flight as the run keeps them, on all cores.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "../support/photo_fixture.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "sp_analysis_models.hpp"
#include "controller/smart_pick/sp_project_detail_controller.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"

namespace {

// The second value is the smoke run's, enough to show that the code works but too small for a
// meaningful time.
const int kPhotos = zv::bench::smoke_or(5000, 200);
const int kSample = zv::bench::smoke_or(200, 3);
const int kAnalysisRounds = zv::bench::smoke_or(5, 1);

// Seconds of the two halves of a run, for the closing line.
double g_run_refreshes_s = 0;
// Stays 0 when the analysis benchmark is filtered out or skipped, and main takes that 0 as the
// sign that there is nothing to compare with.
double g_run_analysis_s = 0;

// Polls instead of blocking, so work queued to this thread's event loop still runs while the
// future is pending; it therefore needs a live QCoreApplication. By the last lines the future has
// finished, so they return at once, passing on the value or rethrowing a stored exception.
template <typename T>
T wait(QFuture<T> f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  if constexpr (!std::is_void_v<T>) return f.result();
  else f.waitForFinished();
}

void BM_RunRefreshes(benchmark::State& state) {
  // Declared before the database so that it is destroyed after it: the folder goes only once the
  // database object is gone.
  QTemporaryDir dir;
  zv::AppDatabase db(zv::AppDatabase::Options{dir.filePath(QStringLiteral("sp.db")), {}});
  const qint64 project = wait(db.runWrite([](zv::SqliteConnection& c) {
    const qint64 id = c.insert(QStringLiteral("sp_projects"), {{"name", "bench"}, {"path", "/nowhere"},
                                                               {"settings_json", "{}"}, {"created_at", 1},
                                                               {"updated_at", 1}});
    // One transaction for all the rows spares a commit per photo, which would make the set-up
    // slow.
    c.transaction([&] {
      for (int i = 0; i < kPhotos; ++i) {
        // Neighbouring rows land in different folders: i = 4 gives /shoot/day1/IMG_4.CR2 and i = 5
        // gives /shoot/day2/IMG_5.CR2. Every fifth photo gets ai_blur 1.
        c.execute(QStringLiteral("INSERT INTO sp_images (project_id, path, created_at, analysis_state, ai_blur) "
                                 "VALUES (?, ?, 1, 3, ?)"),
                  {id, QStringLiteral("/shoot/day%1/IMG_%2.CR2").arg(i % 3).arg(i), i % 5 == 0});
      }
    });
    return id;
  }));
  zv::SpProject p;
  p.id = project;
  zv::SpProjectDetailController controller(p, {&db, nullptr, {}, 1000, {}, 0});
  // One refresh outside the timer keeps first-use costs out of the sample.
  wait(controller.refreshProject());
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Each refresh is waited for before the next starts, so they never overlap and the sum divides
    // evenly by kSample.
    for (int i = 0; i < kSample; ++i) wait(controller.refreshProject());
    seconds += timer.nsecsElapsed() / 1e9;
  }
  // With 200 refreshes in 4 s, one takes 20 ms, and the 2 × 5,000 of a whole run come to 200 s.
  const double perRefresh = seconds / double(state.iterations()) / kSample;
  state.counters["refresh_ms"] = perRefresh * 1000;
  state.counters["run_refreshes_s"] = perRefresh * 2 * kPhotos;
  g_run_refreshes_s = perRefresh * 2 * kPhotos;
  std::printf("%d photos: one refresh %.2f ms; a whole run's %d refreshes %.1f s\n", kPhotos, perRefresh * 1000,
              2 * kPhotos, g_run_refreshes_s);
}
// One iteration is enough because the body repeats the refresh itself. Real time also counts work
// done off this thread.
BENCHMARK(BM_RunRefreshes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RunAnalysis(benchmark::State& state) {
  const int cores = int(std::thread::hardware_concurrency());
  if (!zv::bench::load_models(cores)) return state.SkipWithError("stand-in models could not be built");
  const std::string& path = zv::bench::camera_like_jpeg_one_face().path;
  zv::bench::batch_scope();
  // Atomic because several calls may set it at once; it is read only after every thread has been
  // joined.
  std::atomic<bool> failed = false;
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // A round ends with its slowest call, since all threads are joined before the next round
    // starts.
    for (int r = 0; r < kAnalysisRounds; ++r) {
      std::vector<std::thread> calls;
      for (int i = 0; i < zv::bench::kInFlight; ++i) {
        calls.emplace_back([&] {
          if (!zv::smart_pick::analyze_image_for_smart_pick(path, zv::bench::every_test()).ok()) failed = true;
        });
      }
      for (auto& t : calls) t.join();
    }
    seconds += timer.nsecsElapsed() / 1e9;
  }
  if (failed) return state.SkipWithError("the analysis failed");
  // This is wall time shared among the photos, not how long one call lasts: 5 rounds of 3 in 30 s
  // give 2 s a photo, although each call may have run for about 6 s.
  const double perPhoto = seconds / double(state.iterations()) / (kAnalysisRounds * zv::bench::kInFlight);
  g_run_analysis_s = perPhoto * kPhotos;
  state.counters["photo_s"] = perPhoto;
  state.counters["run_analysis_s"] = g_run_analysis_s;
  std::printf("%d photos, %d cores, three in flight: %.3f s a photo; the whole run's analysis %.1f s\n", kPhotos,
              cores, perPhoto, g_run_analysis_s);
}
BENCHMARK(BM_RunAnalysis)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must exist before the benchmarks run, as wait() pumps its events.
  QCoreApplication app(argc, argv);
  zv::bench::print_fixture("JPEG with one face", zv::bench::camera_like_jpeg_one_face());
  benchmark::RunSpecifiedBenchmarks();
  if (g_run_analysis_s > 0) {
    std::printf("\nA run over %d photos: refreshes %.1f s beside the analysis %.1f s (%.0f%% of it)\n", kPhotos,
                g_run_refreshes_s, g_run_analysis_s, 100.0 * g_run_refreshes_s / g_run_analysis_s);
  }
  zv::bench::print_no_goal("none is set for the refreshes, only their time beside the analysis");
  // NAN stands for a ratio that could not be formed and avoids dividing by zero.
  zv::bench::print_ratio("a run's refreshes / its analysis", g_run_analysis_s > 0 ? g_run_refreshes_s / g_run_analysis_s : NAN);
  benchmark::Shutdown();
  return 0;
}

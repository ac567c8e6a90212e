// The refreshes of a whole smart-pick run over 5,000 photos: a run makes
// two per photo, each re-reading the project and its whole photo list in
// file-name order. Times a sample of refreshes through the detail
// controller and prints the whole run's share (10,000 refreshes).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "../support/smoke.hpp"
#include "controller/smart_pick/sp_project_detail_controller.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"

namespace {

const int kPhotos = zv::bench::smoke_or(5000, 200);
const int kSample = zv::bench::smoke_or(200, 3);

template <typename T>
T wait(QFuture<T> f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  if constexpr (!std::is_void_v<T>) return f.result();
  else f.waitForFinished();
}

void BM_RunRefreshes(benchmark::State& state) {
  QTemporaryDir dir;
  zv::AppDatabase db(zv::AppDatabase::Options{dir.filePath(QStringLiteral("sp.db")), {}});
  const qint64 project = wait(db.runWrite([](zv::SqliteConnection& c) {
    const qint64 id = c.insert(QStringLiteral("sp_projects"), {{"name", "bench"}, {"path", "/nowhere"},
                                                               {"settings_json", "{}"}, {"created_at", 1},
                                                               {"updated_at", 1}});
    c.transaction([&] {
      for (int i = 0; i < kPhotos; ++i) {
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
  wait(controller.refreshProject());
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSample; ++i) wait(controller.refreshProject());
    seconds += timer.nsecsElapsed() / 1e9;
  }
  const double perRefresh = seconds / double(state.iterations()) / kSample;
  state.counters["refresh_ms"] = perRefresh * 1000;
  state.counters["run_refreshes_s"] = perRefresh * 2 * kPhotos;
  std::printf("%d photos: one refresh %.2f ms; a whole run's %d refreshes %.1f s\n", kPhotos, perRefresh * 1000,
              2 * kPhotos, perRefresh * 2 * kPhotos);
}
BENCHMARK(BM_RunRefreshes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  QCoreApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Opening a person of a hundred 24-megapixel photos in the clustered view,
// to the last tile painted, and a photo click after it, against decoding the
// same hundred thumbnails with TurboJPEG's scaled decode on as many threads
// as the view's decode pool, in the same run. The view is tall enough to
// show every tile. Runs offscreen; prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <turbojpeg.h>

#include <cstdio>
#include <memory>

#include "controller/face_cluster/fc_clustered_controller.h"
#include "data/database.h"
#include "data/face_cluster/project_repository.h"
#include "page/component/face_cluster/image_with_face_annotations.h"
#include "page/face_cluster/view/clustered_view.h"
#include "page/face_cluster/view/fc_photo_tile.h"
#include "../support/ratio_reporter.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/smoke.hpp"
#include "service/photo_cache/decoded_photo_cache.h"

namespace {

// Turns the event loop until [done] holds or [ms] pass.
template <typename F>
bool waitFor(F done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // The condition is tested before the clock, so one that already holds returns true even with a
    // limit of 0; false means the time ran out.
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The short sleep leaves processor time to the decode threads; it also makes each wait coarse
    // by about a millisecond.
    QThread::msleep(1);
  }
  return true;
}

// Sends a left press and release to the widget's centre. sendEvent delivers directly, so both
// handlers have run on return. The release carries NoButton as its held buttons, because the left
// one is up by then.
void clickOn(QWidget* w) {
  const QPointF at = QRectF(w->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

const int kPhotos = zv::bench::smoke_or(100, 8);
// Sets both the cache's thread count and the TurboJPEG pool's, so change it here to keep the two
// sides comparable.
constexpr int kThreads = 4;
constexpr int kTileBox = 192;  // the tile's picture box at a pixel ratio of 1

// The camera-like fixture's bytes, every photo a copy of them.
QByteArray cameraJpeg() {
  QFile file(QString::fromStdString(zv::bench::camera_like_jpeg().path));
  if (!file.open(QIODevice::ReadOnly)) zv::bench::fixture_failed("cannot read the camera-like JPEG");
  return file.readAll();
}

// Members are destroyed in reverse order, so the database goes before the temporary directory that
// holds its file; keep dir declared first.
struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<zv::AppDatabase> db;
  QStringList paths;
  zv::fc::Project project;
  qint64 person = 0;

  Fixture() {
    db = std::make_unique<zv::AppDatabase>(zv::AppDatabase::Options{dir.filePath(QStringLiteral("fc.db")), {}});
    const QByteArray jpeg = cameraJpeg();
    // The face box below is given for a picture 6000 pixels wide. A fixture 3000 wide gives 0.5,
    // so x 2550 becomes 1275 and the width 900 becomes 450.
    const double scale = zv::bench::fixture_width() / 6000.0;
    // Waits for each write to finish, so the returned row id is ready for the next insert and the
    // lambdas' references to locals stay valid while they run.
    auto write = [&](auto fn) {
      auto f = db->runWrite(std::move(fn));
      f.waitForFinished();
      return f.result();
    };
    const qint64 id = write([&](zv::SqliteConnection& c) {
      return c.insert("fc_projects", {{"name", "bench"}, {"path", dir.path()}, {"created_at", 1}, {"updated_at", 1},
                                      {"is_clustered", 1}});
    });
    person = write([&](zv::SqliteConnection& c) {
      return c.insert("fc_clusters", {{"project_id", id}, {"name", "全员"}, {"is_isolated", 0}, {"created_at", 1},
                                      {"updated_at", 1}});
    });
    for (int i = 0; i < kPhotos; ++i) {
      const QString path = dir.filePath(QStringLiteral("p_%1.jpg").arg(i));
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      file.write(jpeg);
      file.close();
      paths << path;
      const qint64 image = write([&](zv::SqliteConnection& c) {
        return c.insert("fc_images", {{"project_id", id}, {"path", path}, {"width", zv::bench::fixture_width()},
                                      {"height", zv::bench::fixture_height()},
                                      {"created_at", 1}, {"is_deleted", 0}});
      });
      write([&](zv::SqliteConnection& c) {
        return c.insert("fc_faces", {{"image_id", image}, {"cluster_id", person}, {"x", 2550.0 * scale},
                                     {"y", 1250.0 * scale}, {"width", 900.0 * scale}, {"height", 1100.0 * scale}, {"confidence", 0.9},
                                     {"feature", QByteArray(8, '\0')}});
      });
    }
    // Done last because the faces need the cluster's id first, and the cluster then needs a face's
    // id. MIN(id) over the whole table is enough, as this database holds one project and one
    // person.
    write([&](zv::SqliteConnection& c) {
      return c.execute(QStringLiteral("UPDATE fc_clusters SET image_count = ?, representative_face_id = (SELECT "
                                      "MIN(id) FROM fc_faces) WHERE id = ?"),
                       {kPhotos, person});
    });
    auto p = zv::fc::ProjectRepository(*db).getProject(id);
    p.waitForFinished();
    project = *p.result();
  }
};

// Built on the first call and shared by both benchmarks, which call it before their loops so that
// writing the files and rows is not timed.
Fixture& fixture() {
  static Fixture f;
  return f;
}

bool allTilesPainted(QWidget* view) {
  const QList<zv::fc::FcFacePhotoTile*> tiles = view->findChildren<zv::fc::FcFacePhotoTile*>();
  // Without the count check, a view that has not made its tiles yet would pass, since the loop
  // below has nothing to reject in an empty list.
  if (tiles.size() != kPhotos) return false;
  for (zv::fc::FcFacePhotoTile* t : tiles) {
    if (!t->annotations()->photoReady()) return false;
  }
  return true;
}

// One run: a fresh cache, the view opened on the person, every tile's photo
// decoded and painted; then a click on a photo, to its repaint.
void BM_OpenPersonToLastTile(benchmark::State& state) {
  Fixture& f = fixture();
  double clickMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zv::DecodedPhotoCache cache(zv::DecodedPhotoCache::kDefaultBudget, kThreads);
    // Installed before the view is built, so that no iteration starts with photos decoded by the
    // one before.
    zv::DecodedPhotoCache::setInstanceForTesting(&cache);
    state.ResumeTiming();
    auto view = std::make_unique<zv::fc::FcClusteredView>(f.project, f.db.get());
    // Tall enough that every tile is in view and painted.
    view->resize(1400, 5400);
    view->show();
    waitFor([&] { return allTilesPainted(view.get()); }, 120000);
    // One more pass delivers paint events still queued when the last photo became ready, while the
    // clock still runs.
    QCoreApplication::processEvents();
    state.PauseTiming();
    // Index 10 of a hundred tiles, or 7 when the smoke run has only 8.
    zv::fc::FcFacePhotoTile* tile = view->findChildren<zv::fc::FcFacePhotoTile*>().value(std::min(10, kPhotos - 1));
    QElapsedTimer clock;
    clock.start();
    clickOn(tile);
    waitFor([&] { return tile->selected(); }, 5000);
    // repaint() paints at once, where update() would only queue it, so the click's time includes
    // the painting.
    tile->repaint();
    clickMs += double(clock.nsecsElapsed()) / 1e6;
    // The view and anything it left to deleteLater go first, while the cache is still installed
    // and alive; the cache itself is destroyed at the end of the iteration.
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zv::DecodedPhotoCache::setInstanceForTesting(nullptr);
    state.ResumeTiming();
  }
  state.counters["click_ms"] = clickMs / std::max<double>(1, double(state.iterations()));
}

// The same hundred files, each decoded by TurboJPEG at the coarsest scale
// that keeps the tile's box covered, on as many threads.
void BM_TurboJpegScaledThumbnails(benchmark::State& state) {
  Fixture& f = fixture();
  QThreadPool pool;
  pool.setMaxThreadCount(kThreads);
  for (auto _ : state) {
    QFuture<int> all = QtConcurrent::mapped(&pool, f.paths, [](const QString& path) {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      const QByteArray bytes = file.readAll();
      // Each call has its own handle, as one handle must not be used by several threads at once.
      tjhandle tj = tjInitDecompress();
      int w = 0, h = 0, sub = 0, space = 0;
      tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size(), &w,
                          &h, &sub, &space);
      int count = 0;
      tjscalingfactor* factors = tjGetScalingFactors(&count);
      int sw = w, sh = h;
      for (int i = 0; i < count; ++i) {
        const int fw = TJSCALED(w, factors[i]), fh = TJSCALED(h, factors[i]);
        // Takes the smallest size at least 192 wide and 128 high. For 1200 x 800, 1/8 gives 150 x
        // 100 and fails, so 1/4 wins with 300 x 200. If no factor qualifies, the full size stays.
        if (fw >= kTileBox && fh * 3 >= kTileBox * 2 && fw * fh < sw * sh) sw = fw, sh = fh;
      }
      std::vector<unsigned char> out(size_t(sw) * sh * 4);
      // A pitch of 0 means rows packed without padding, matching the buffer's four bytes per BGRX
      // pixel.
      tjDecompress2(tj, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size(),
                    out.data(), sw, 0, sh, TJPF_BGRX, TJFLAG_FASTDCT);
      tjDestroy(tj);
      return int(out[out.size() / 2]);
    });
    all.waitForFinished();
    benchmark::DoNotOptimize(all.results());
  }
}

// Wall time, because the decoding happens on other threads and the main thread's CPU time would
// miss it.
BENCHMARK(BM_OpenPersonToLastTile)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3))->UseRealTime();
BENCHMARK(BM_TurboJpegScaledThumbnails)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zv::bench::print_fixture("JPEG, every photo", zv::bench::camera_like_jpeg());
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  zv::bench::print_goal("open person to last tile / TurboJPEG scaled thumbnails",
                        reporter.realRatio("BM_OpenPersonToLastTile", "BM_TurboJpegScaledThumbnails"), 1.5);
  benchmark::Shutdown();
  return 0;
}

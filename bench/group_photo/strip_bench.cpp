// Scrolling the group-photo thumbnail strip of 500 photos through its first
// half, frame by frame to the last shown tile painted, against decoding the
// thumbnails those frames showed with QImageReader 500 pixels wide in a
// plain loop, in the same run (goal: at most 1.2×). The strip runs with the
// cache's worker pool and with a single worker, so the overhead of a decode
// through the strip shows apart from the parallel speed-up. Counts the
// decodes that ran against the tiles ever shown: a tile never shown must not
// be decoded, and the tile widgets built, at the start and halfway. Runs
// offscreen; prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/photo_cache/decoded_photo_cache.h"
#include "service/photo_cache/photo_decode.h"

namespace {

const int kPhotos = zv::bench::smoke_or(500, 24);
constexpr int kStripHeight = 860;
constexpr int kDecodeWidth = 500;

// Turns the event loop as the application would, sleeping until the next
// event (a decoded picture, a fade step, a paint), until [done] holds.
template <typename F>
bool waitUntil(F done, int ms) {
  QElapsedTimer clock;
  clock.start();
  // Wakes the loop now and then, should no event come.
  QTimer wake;
  wake.start(20);
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// A burst frame the size of a reduced camera photo, with its two faces.
QByteArray burstJpeg(int variant) {
  QImage image(1800, 1200, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 1800, 1200);
  sky.setColorAt(0, QColor::fromHsv((variant * 47) % 360, 90, 200));
  sky.setColorAt(1, QColor::fromHsv((variant * 47 + 120) % 360, 120, 90));
  p.fillRect(image.rect(), sky);
  p.fillRect(300 + variant * 60, 450, 90, 90, QColor(255, 0, 0));
  p.fillRect(1260, 720, 90, 90, QColor(255, 0, 0));
  p.end();
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 90);
  return jpeg;
}

struct StripFixture {
  QTemporaryDir dir;
  zv::ogp::OgpStripState state;
  QStringList paths;

  StripFixture() {
    QList<QByteArray> variants;
    for (int v = 0; v < 5; ++v) variants << burstJpeg(v);
    state.projectFolder = dir.path();
    for (int i = 0; i < kPhotos; ++i) {
      const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      file.write(variants[i % variants.size()]);
      file.close();
      zv::ogp::OgpImageModel image;
      image.id = i + 1;
      image.path = path;
      image.width = 1800;
      image.height = 1200;
      state.images << image;
      paths << path;
    }
  }
};

StripFixture& stripFixture() {
  static StripFixture f;
  return f;
}

// What one strip run saw, for the closing summary.
struct StripFigures {
  double scrollMs = 0;  // all frames, per run
  double frames = 0;
  int shown = 0;             // tiles that were ever in view
  int decodes = 0;           // decodes the cache ran
  int decodedNeverShown = 0;  // asked for although never in view
};
std::map<int, StripFigures> g_strip;  // by worker count (0: the default pool)
std::vector<int> g_shownIndexes;
double g_loopMs = 0;
double g_callMs = 0;

// One run: a fresh cache and strip, scrolled through the first half a frame
// at a time, each frame waiting for its tiles' pictures.
void BM_ScrollStripHalfway(benchmark::State& state) {
  StripFixture& f = stripFixture();
  const int workers = int(state.range(0));
  double frames = 0, scrollMs = 0, buildMs = 0, builtAtStart = 0, builtAtEnd = 0;
  StripFigures last;
  for (auto _ : state) {
    state.PauseTiming();
    zv::DecodedPhotoCache cache(zv::DecodedPhotoCache::kDefaultBudget, workers);
    zv::DecodedPhotoCache::setInstanceForTesting(&cache);
    QElapsedTimer build;
    build.start();
    auto strip = std::make_unique<zv::ogp::OgpThumbStrip>(zv::ogp::OgpStripActions{});
    strip->resize(100, kStripHeight);
    strip->setState(f.state);
    strip->show();
    QCoreApplication::processEvents();
    buildMs += double(build.nsecsElapsed()) / 1e6;
    builtAtStart += double(strip->findChildren<zv::ogp::OgpThumbTile*>().size());
    std::vector<bool> everShown(size_t(kPhotos), false);
    std::vector<zv::ogp::OgpThumbTile*> inView;
    state.ResumeTiming();
    QElapsedTimer scroll;
    scroll.start();
    QScrollBar* bar = strip->scrollArea()->verticalScrollBar();
    const int end = bar->maximum() / 2;
    int runFrames = 0;
    for (int at = 0;; at = std::min(end, at + kStripHeight / 2)) {
      bar->setValue(at);
      inView.clear();
      for (int i = 0; i < strip->tileCount(); ++i) {
        zv::ogp::OgpThumbTile* tile = strip->builtTile(i);
        if (!tile || tile->visibleRegion().isEmpty()) continue;
        everShown[size_t(i)] = true;
        inView.push_back(tile);
      }
      waitUntil(
          [&] {
            return std::all_of(inView.begin(), inView.end(), [](zv::ogp::OgpThumbTile* t) { return t->pictureShown(); });
          },
          60000);
      // The frame with every picture in it.
      strip->repaint();
      ++runFrames;
      if (at == end) break;
    }
    scrollMs += double(scroll.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    builtAtEnd += double(strip->findChildren<zv::ogp::OgpThumbTile*>().size());
    frames += runFrames;
    last = {};
    last.frames = runFrames;
    g_shownIndexes.clear();
    for (int i = 0; i < strip->tileCount(); ++i) {
      const bool asked = strip->builtTile(i) && strip->builtTile(i)->pictureRequested();
      if (everShown[size_t(i)]) {
        ++last.shown;
        g_shownIndexes.push_back(i);
      } else if (asked) {
        ++last.decodedNeverShown;
      }
    }
    strip.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    cache.waitForIdle();
    last.decodes = cache.decodeCount();
    zv::DecodedPhotoCache::setInstanceForTesting(nullptr);
    state.ResumeTiming();
  }
  // Every tile in view got its picture.
  if (last.shown == 0) {
    state.SkipWithError("no thumbnail was shown");
    return;
  }
  const double runs = std::max<double>(1, double(state.iterations()));
  last.scrollMs = scrollMs / runs;
  g_strip[workers] = last;
  state.counters["frames"] = frames / runs;
  state.counters["ms_per_frame"] = scrollMs / std::max(1.0, frames);
  state.counters["build_ms"] = buildMs / runs;
  state.counters["tiles_built_at_start"] = builtAtStart / runs;
  state.counters["tiles_built_halfway"] = builtAtEnd / runs;
  state.counters["shown_tiles"] = last.shown;
  state.counters["decodes"] = last.decodes;
  state.counters["decoded_never_shown"] = last.decodedNeverShown;
}

// Runs [decode] over each thumbnail the last strip run showed (the first
// half when none ran), once an iteration; the mean milliseconds of a pass.
template <typename F>
double loopOverShownThumbnails(benchmark::State& state, F decode) {
  std::vector<int> shown = g_shownIndexes;
  if (shown.empty()) {
    for (int i = 0; i < kPhotos / 2; ++i) shown.push_back(i);
  }
  double ms = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    for (int i : shown) benchmark::DoNotOptimize(decode(i));
    ms += double(t.nsecsElapsed()) / 1e6;
  }
  state.counters["decodes"] = double(shown.size());
  return ms / std::max<double>(1, double(state.iterations()));
}

// The thumbnails the strip showed, each decoded 500 pixels wide in a loop.
void BM_QImageReaderShownThumbnails(benchmark::State& state) {
  StripFixture& f = stripFixture();
  g_loopMs = loopOverShownThumbnails(state, [&f](int i) {
    QImageReader reader(f.paths[i]);
    const QSize size = reader.size();
    reader.setScaledSize(QSize(kDecodeWidth, qRound(double(size.height()) * kDecodeWidth / size.width())));
    return reader.read();
  });
}

// The strip's own decode call (upright, display file looked up) in the same
// loop: what of the strip's time is the call and what the frames around it.
void BM_StripDecodeCallShownThumbnails(benchmark::State& state) {
  StripFixture& f = stripFixture();
  g_callMs = loopOverShownThumbnails(state, [&f](int i) {
    const zv::ogp::OgpImageModel& image = f.state.images[i];
    return zv::decodeUprightFor(zv::ogp::ogpPreviewDisplayPath(f.state.projectFolder, image.id, image.path),
                                QSize(kDecodeWidth, kDecodeWidth * 8), Qt::KeepAspectRatio);
  });
}

BENCHMARK(BM_ScrollStripHalfway)->ArgName("workers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_QImageReaderShownThumbnails)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_StripDecodeCallShownThumbnails)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));

void printStripSummary() {
  if (g_loopMs <= 0) return;
  std::printf("\nQImageReader loop over the shown thumbnails: %.1f ms; the strip's decode call in that loop: %.1f ms\n",
              g_loopMs, g_callMs);
  // The goal is the strip as it runs; one worker only shows the cost around each decode.
  for (const auto& [workers, s] : g_strip) {
    const double ratio = s.scrollMs / g_loopMs;
    std::printf("strip, %-12s %.1f ms over %.0f frames (%.2f ms a frame), %d shown, %d decoded, "
                "%d decoded but never shown; ratio %.2f  %s\n",
                workers == 0 ? "worker pool:" : "one worker:", s.scrollMs, s.frames, s.scrollMs / std::max(1.0, s.frames),
                s.shown, s.decodes, s.decodedNeverShown, ratio,
                workers != 0                                        ? "(overhead figure)"
                : ratio <= 1.2 && s.decodedNeverShown == 0 ? "goal met"
                                                                    : "GOAL MISSED");
    if (workers != 0) continue;
    zv::bench::print_goal("worker pool: scroll / QImageReader loop over the shown thumbnails", ratio, 1.2);
    zv::bench::print_goal("worker pool: tiles decoded but never shown (count)", double(s.decodedNeverShown), 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printStripSummary();
  return 0;
}

// Scrolling the group-photo thumbnail strip of 500 photos through its first
// half, frame by frame to the last shown tile painted, against decoding the
// thumbnails those frames showed with QImageReader at 500 pixels in a plain
// loop, in the same run. Counts the decodes the strip asked for: tiles
// never shown must not be decoded. Runs offscreen; prints figures, asserts
// nothing.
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
#include <QThread>

#include <memory>

#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "service/photo_cache/decoded_photo_cache.h"

namespace {

constexpr int kPhotos = 500;
constexpr int kStripHeight = 860;
constexpr int kDecodeSide = 500;

template <typename F>
bool waitUntil(F done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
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

int g_shownTiles = 0;

// One run: a fresh cache and strip, scrolled through the first half a frame
// at a time, each frame waiting for its tiles' pictures.
void BM_ScrollStripHalfway(benchmark::State& state) {
  StripFixture& f = stripFixture();
  double frames = 0, requested = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zv::DecodedPhotoCache cache;
    zv::DecodedPhotoCache::setInstanceForTesting(&cache);
    auto strip = std::make_unique<zv::ogp::OgpThumbStrip>(zv::ogp::OgpStripActions{});
    strip->resize(100, kStripHeight);
    strip->setState(f.state);
    strip->show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    QScrollBar* bar = strip->scrollArea()->verticalScrollBar();
    const int end = bar->maximum() / 2;
    for (int at = 0;; at = std::min(end, at + kStripHeight / 2)) {
      bar->setValue(at);
      strip->repaint();
      waitUntil(
          [&] {
            strip->repaint();
            for (int i = 0; i < strip->tileCount(); ++i) {
              zv::ogp::OgpThumbTile* tile = strip->tile(i);
              if (!tile->visibleRegion().isEmpty() && !tile->pictureShown()) return false;
            }
            return true;
          },
          60000);
      ++frames;
      if (at == end) break;
    }
    state.PauseTiming();
    int asked = 0;
    for (int i = 0; i < strip->tileCount(); ++i) asked += strip->tile(i)->pictureRequested() ? 1 : 0;
    requested += asked;
    g_shownTiles = asked;
    strip.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zv::DecodedPhotoCache::setInstanceForTesting(nullptr);
    state.ResumeTiming();
  }
  const double runs = std::max<double>(1, double(state.iterations()));
  state.counters["frames"] = frames / runs;
  state.counters["decoded_tiles"] = requested / runs;
  state.counters["never_shown_tiles"] = kPhotos - requested / runs;
}

// The thumbnails the strip showed, each decoded at 500 pixels in a loop.
void BM_QImageReaderShownThumbnails(benchmark::State& state) {
  StripFixture& f = stripFixture();
  const int count = g_shownTiles > 0 ? g_shownTiles : kPhotos / 2;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      QImageReader reader(f.paths[i]);
      const QSize size = reader.size();
      reader.setScaledSize(size.scaled(kDecodeSide, kDecodeSide, Qt::KeepAspectRatioByExpanding));
      benchmark::DoNotOptimize(reader.read());
    }
  }
  state.counters["decodes"] = count;
}

BENCHMARK(BM_ScrollStripHalfway)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QImageReaderShownThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

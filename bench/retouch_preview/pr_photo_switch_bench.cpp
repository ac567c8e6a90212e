// Switching the retouch preview to another 24-megapixel photo: the time
// from the page's "pr_preview_update" for the new photo to the first picture
// on the stage (the original, decoded off the interface thread), for a JPEG,
// a PNG and a camera RAW file (a DNG written here), against the bare decode
// of the same file by TurboJPEG, libspng and LibRaw in the same run. Each
// switch also reports the longest stretch the interface thread went without
// turning its event loop (max_gap_ms). Goal: the first picture within 1.2x
// of the bare decode, and no gap above 50 ms. Beside each bare decode, the
// same library's way to the picture the stage shows (its size, and for RAW
// the preview's development settings), the like-for-like anchor.
// Every switch goes to a photo not seen before (a fresh copy, a fresh cache
// folder), so no decode is shared between switches. Last, each switch and
// its bare decode are taken in turn for several rounds, so that the load of
// a shared machine falls on both sides alike; that ratio is the verdict
// (for RAW also against its like-for-like anchor).
// Then the switch as the photographer meets it, with the real engine behind
// the preview, to a 24-megapixel JPEG and to the real CR2 of rawtran-doc:
// the time to the new photo's first picture on the stage (goal 0.5 s) and
// to its final preview, the original at the preview's size with nothing
// left loading (goal 1.5 s), each beside its anchor taken in turn: the same
// library's way to the same picture (TurboJPEG at the smallest halving that
// covers the stage; LibRaw at the preview's development settings and size,
// into its own 8-bit sRGB), fitted to the stage (goal for the CR2: 1.2x);
// run it held to 4 cores (taskset -c 0-3).
// Last, graded photos (a look on every segment, real faces: the set-up's
// sample photos enlarged to 24 megapixels, one of them a group of five, and
// the CR2), never shown before: by the engine alone, opened and rendered or
// opened ahead and rendered, and through the preview with nothing opened
// ahead or with the photo's session opened ahead as the page opens those
// of the photos beside the current one (goal 1.5 s to the final preview).
// The engine alone also meets a jump after a rest of 5 s on the photo
// before, the photo's session opening ahead from the rest's start (goal
// 1.5 s). ZV_SWITCH_ENGINE_ALONE=1 keeps only the engine alone's graded
// figures, ZV_SWITCH_GRADED_ONLY_CASE=text only the graded photos whose
// name holds the text (say "group").
// ZV_SWITCH_ENGINE_ONLY=1 leaves out the rounds in turn (with
// --benchmark_filter=none, only the switches with the real engine run).
#include <benchmark/benchmark.h>
#include <libraw/libraw.h>
#include <spng.h>
#include <turbojpeg.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "event_loop_gap.h"
#include "page/portrait_retouch/view/preview/pr_original_decode.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "page/portrait_retouch/view/preview/pr_stage_status.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "service/portrait_retouch/portrait_retouching_service.h"
#include "common/inference/testing/inference_fixtures.hpp"
#include "fake_retouch_preview_engine.h"
#include "../support/photo_fixture.hpp"
#include "../support/event_loop_wait.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "real_size_photo.h"

namespace {

using namespace zv;

const int kW = int(zv::bench::fixture_width());
const int kH = int(zv::bench::fixture_height());

QString workDir() {
  static const QString dir = [] {
    const QString d = QStringLiteral(ZV_TEST_TMP_DIR "/pr_photo_switch");
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
  }();
  return dir;
}

// Turns the event loop until `done` holds or `timeoutMs` pass, asleep
// between events and a check every millisecond: a loop that polled would
// take a core from the engine it waits on.
template <typename Done>
void turnUntil(Done done, qint64 timeoutMs) {
  if (done()) return;
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() > timeoutMs) loop.quit();
  });
  poll.start();
  loop.exec();
}

// Turns the event loop, asleep between events, for `ms`.
void restFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The camera-like fixture's pixels, 8 bits per channel.
std::vector<uint8_t> picture() { return zv::bench::camera_like_pixels(uint32_t(kW), uint32_t(kH)).data; }

void writeFile(const QString& path, const void* data, size_t size) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(static_cast<const char*>(data), qint64(size));
}

std::vector<uint8_t> readAll(const QString& path);

// The fixture's JPEG of the same pixels.
QString writeJpeg() {
  const QString path = workDir() + QStringLiteral("/photo.jpg");
  const std::vector<uint8_t> bytes = readAll(QString::fromStdString(zv::bench::camera_like_jpeg().path));
  writeFile(path, bytes.data(), bytes.size());
  return path;
}

QString writePng(const std::vector<uint8_t>& rgb) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = kW;
  ihdr.height = kH;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  int error = 0;
  void* png = spng_get_png_buffer(ctx, &size, &error);
  const QString path = workDir() + QStringLiteral("/photo.png");
  writeFile(path, png, size);
  std::free(png);
  spng_ctx_free(ctx);
  return path;
}

// An uncompressed 16-bit RGGB mosaic in a minimal DNG: what a camera gives
// before development, 12 bits of range.
QString writeDng(const std::vector<uint8_t>& rgb) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  std::vector<uint8_t> out;
  auto put16 = [&out](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
  auto put32 = [&put16](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
  // Extra data (matrices, strings) after the IFD; the mosaic last.
  std::vector<uint8_t> extra;
  const char* model = "Synthetic Bench";
  std::vector<Entry> entries;
  const uint16_t kCount = 20;
  const uint32_t ifdSize = 2 + kCount * 12 + 4;
  const uint32_t extraAt = 8 + ifdSize;
  auto extraOffset = [&] { return extraAt + uint32_t(extra.size()); };
  auto addBytes = [&extra](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    extra.insert(extra.end(), b, b + n);
    if (extra.size() % 2) extra.push_back(0);
  };
  const uint32_t modelAt = extraOffset();
  addBytes(model, std::strlen(model) + 1);
  const uint32_t modelLen = uint32_t(std::strlen(model) + 1);
  const uint32_t matrixAt = extraOffset();
  // XYZ to camera close to sRGB's, in ten-thousandths.
  const int32_t matrix[9] = {32404, -15371, -4985, -9693, 18760, 416, 556, -2040, 10572};
  for (int32_t m : matrix) {
    const int32_t pair[2] = {m, 10000};
    addBytes(pair, sizeof pair);
  }
  const uint32_t neutralAt = extraOffset();
  for (int i = 0; i < 3; ++i) {
    const uint32_t pair[2] = {1, 1};
    addBytes(pair, sizeof pair);
  }
  const uint32_t dataAt = extraOffset();
  const uint32_t dataSize = uint32_t(kW) * kH * 2;
  entries = {{254, 4, 1, 0},
             {256, 4, 1, uint32_t(kW)},
             {257, 4, 1, uint32_t(kH)},
             {258, 3, 1, 16},
             {259, 3, 1, 1},
             {262, 3, 1, 32803},
             {271, 2, modelLen, modelAt},
             {272, 2, modelLen, modelAt},
             {273, 4, 1, dataAt},
             {274, 3, 1, 1},
             {277, 3, 1, 1},
             {278, 4, 1, uint32_t(kH)},
             {279, 4, 1, dataSize},
             {284, 3, 1, 1},
             {33421, 3, 2, 2u | (2u << 16)},
             {33422, 1, 4, 0u | (1u << 8) | (1u << 16) | (2u << 24)},
             {50706, 1, 4, 1u | (4u << 8)},
             {50717, 4, 1, 4095},
             {50721, 10, 9, matrixAt},
             {50728, 5, 3, neutralAt}};
  out.insert(out.end(), {'I', 'I', 42, 0});
  put32(8);
  put16(kCount);
  for (const Entry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(e.count);
    put32(e.value);
  }
  put32(0);
  out.insert(out.end(), extra.begin(), extra.end());
  out.reserve(out.size() + dataSize);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
      const uint16_t v = uint16_t(rgb[(size_t(y) * kW + x) * 3 + channel] * 16);
      put16(v);
    }
  const QString path = workDir() + QStringLiteral("/photo.dng");
  writeFile(path, out.data(), out.size());
  return path;
}

struct Photos {
  QString jpeg, png, raw;
};

const Photos& photos() {
  static const Photos made = [] {
    const std::vector<uint8_t> rgb = picture();
    return Photos{writeJpeg(), writePng(rgb), writeDng(rgb)};
  }();
  return made;
}

std::vector<uint8_t> readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray b = f.readAll();
  return std::vector<uint8_t>(b.begin(), b.end());
}

// The anchors run as in a program of their own: the toolkit's AVX code can
// leave upper vector halves in use on this thread, which slows every
// instruction of code built without AVX (LibRaw's, by about a third).
void cleanVectorRegisters() {
  if (__builtin_cpu_supports("avx")) asm volatile("vzeroupper");
}

void decodeJpegInto(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& pixels, int width, int height,
                    TJPF format) {
  cleanVectorRegisters();
  tjhandle tj = tjInitDecompress();
  tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.data(), width, width * tjPixelSize[format], height, format, 0);
  tjDestroy(tj);
}

void decodePngInto(const std::vector<uint8_t>& png, std::vector<uint8_t>& pixels, spng_format format) {
  cleanVectorRegisters();
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_decode_image(ctx, pixels.data(), pixels.size(), format, 0);
  spng_ctx_free(ctx);
}

// LibRaw's half-size development into its own 8-bit sRGB output (the
// preview is at most half the sensor), with LibRaw's defaults or with the
// settings the preview's development uses; `use` sees the picture.
template <typename Use>
void developHalf(const std::string& path, bool previewSettings, Use use) {
  cleanVectorRegisters();
  libraw_data_t* h = libraw_init(0);
  libraw_open_file(h, path.c_str());
  libraw_unpack(h);
  libraw_output_params_t& p = h->params;
  if (previewSettings) {
    p.gamm[0] = 0.45;
    p.gamm[1] = 4.5;
    p.highlight = 2;
    p.user_qual = 12;
    p.use_camera_wb = 1;
    p.use_camera_matrix = 3;
  }
  p.half_size = 1;
  libraw_dcraw_process(h);
  int rc = 0;
  libraw_processed_image_t* img = libraw_dcraw_make_mem_image(h, &rc);
  use(*img);
  libraw_dcraw_clear_mem(img);
  libraw_close(h);
}

// LibRaw's development of a camera file for the stage, as the preview
// develops it: at half size where half the sensor still covers the stage,
// else the whole sensor by AHD where the stage takes at most three quarters
// of it, with the preview's settings, into LibRaw's own 8-bit sRGB, fitted
// to the stage by the toolkit. LibRaw runs on all the cores it may use.
QImage developedForStage(const std::string& path) {
  cleanVectorRegisters();
  libraw_data_t* h = libraw_init(0);
  libraw_open_file(h, path.c_str());
  libraw_unpack(h);
  libraw_output_params_t& p = h->params;
  p.gamm[0] = 0.45;
  p.gamm[1] = 4.5;
  p.highlight = 2;
  p.use_camera_wb = 1;
  p.use_camera_matrix = 3;
  const double w = h->sizes.width, ht = h->sizes.height;
  const double scale = std::min(1.0, double(kPrOriginalLongSide) / std::max(w, ht));
  const double tw = std::round(w * scale), th = std::round(ht * scale);
  p.half_size = std::floor((w + 1) / 2) >= tw && std::floor((ht + 1) / 2) >= th;
  p.user_qual = !p.half_size && tw * 4 <= w * 3 && th * 4 <= ht * 3 ? 3 : 12;
  libraw_dcraw_process(h);
  int rc = 0;
  libraw_processed_image_t* img = libraw_dcraw_make_mem_image(h, &rc);
  QImage fitted;
  if (img) {
    const QImage decoded(img->data, img->width, img->height, img->width * 3, QImage::Format_RGB888);
    fitted = decoded.scaled(kPrOriginalLongSide, kPrOriginalLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  libraw_dcraw_clear_mem(img);
  libraw_close(h);
  return fitted;
}

// TurboJPEG's way to the stage: the file read and decoded at the smallest
// halving that covers the stage, into 32-bit pixels, fitted by the toolkit.
QImage decodedJpegForStage(const QString& path) {
  cleanVectorRegisters();
  const std::vector<uint8_t> jpeg = readAll(path);
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace);
  int denominator = 8;
  while (denominator > 1 && std::max(width, height) / denominator < kPrOriginalLongSide) denominator /= 2;
  const int w = (width + denominator - 1) / denominator, h = (height + denominator - 1) / denominator;
  QImage decoded(w, h, QImage::Format_RGB32);
  tjDecompress2(tj, jpeg.data(), jpeg.size(), decoded.bits(), w, int(decoded.bytesPerLine()), h, TJPF_BGRX, 0);
  tjDestroy(tj);
  return decoded.scaled(kPrOriginalLongSide, kPrOriginalLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The bare decodes: the whole file to 8-bit pixels.
void BM_BareDecode_Jpeg(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = readAll(photos().jpeg);
  std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
  for (auto _ : state) {
    decodeJpegInto(jpeg, rgb, kW, kH, TJPF_RGB);
    benchmark::DoNotOptimize(rgb.data());
  }
}

void BM_BareDecode_Png(benchmark::State& state) {
  const std::vector<uint8_t> png = readAll(photos().png);
  std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
  for (auto _ : state) {
    decodePngInto(png, rgba, SPNG_FMT_RGBA8);
    benchmark::DoNotOptimize(rgba.data());
  }
}

void BM_BareDecode_Raw(benchmark::State& state) {
  const std::string path = photos().raw.toStdString();
  for (auto _ : state)
    developHalf(path, false, [](const libraw_processed_image_t& img) { benchmark::DoNotOptimize(img.data); });
}

// The same libraries giving what the stage shows: a displayable picture with
// its long side at 2000. TurboJPEG decodes at half size, the smallest
// halving that covers it; LibRaw develops with the preview's settings
// (camera white balance and matrix, highlight blend, gamma 0.45 / 4.5).
// Each picture is fitted to the stage's size by the toolkit's smooth
// scaling, from 32-bit pixels where the library gives them (the toolkit
// converts 24-bit ones first, as it must for LibRaw's).
QImage fittedToStage(const QImage& decoded) {
  return decoded.scaled(kPrOriginalLongSide, kPrOriginalLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void BM_BarePreview_Jpeg(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = readAll(photos().jpeg);
  const int w = kW / 2, h = kH / 2;
  std::vector<uint8_t> bgrx(size_t(w) * h * 4);
  for (auto _ : state) {
    decodeJpegInto(jpeg, bgrx, w, h, TJPF_BGRX);
    const QImage decoded(bgrx.data(), w, h, w * 4, QImage::Format_RGB32);
    benchmark::DoNotOptimize(fittedToStage(decoded).constBits());
  }
}

void BM_BarePreview_Png(benchmark::State& state) {
  const std::vector<uint8_t> png = readAll(photos().png);
  std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
  for (auto _ : state) {
    decodePngInto(png, rgba, SPNG_FMT_RGBA8);
    const QImage decoded(rgba.data(), kW, kH, kW * 4, QImage::Format_RGBX8888);
    benchmark::DoNotOptimize(fittedToStage(decoded).constBits());
  }
}

void barePreviewRaw(const std::string& path) {
  developHalf(path, true, [](const libraw_processed_image_t& img) {
    const QImage decoded(img.data, img.width, img.height, img.width * 3, QImage::Format_RGB888);
    benchmark::DoNotOptimize(fittedToStage(decoded).constBits());
  });
}

void BM_BarePreview_Raw(benchmark::State& state) {
  const std::string path = photos().raw.toStdString();
  for (auto _ : state) barePreviewRaw(path);
}

// The preview's own decode of the original (the file read, decoded with its
// long side at 2000, on the calling thread): the part of a switch that is
// decoding, apart from everything around it.
void BM_PreviewDecode_Jpeg(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decodePrOriginalFile(photos().jpeg, kPrOriginalLongSide).image);
}
void BM_PreviewDecode_Png(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decodePrOriginalFile(photos().png, kPrOriginalLongSide).image);
}

// The switch on the real preview view; the engine side of the render is a
// stand-in that knows the photo's size (default values need no render).
class PhotoSwitcher {
 public:
  PhotoSwitcher() : view_(engine()) {
    view_.resize(1200, 800);
    view_.show();
  }

  // One switch to a fresh copy of `source` (no decode shared with an
  // earlier switch): the milliseconds to the first picture on the stage.
  // The copy is made before the clock starts; `gapMs` gets the longest
  // stretch without an event-loop turn.
  double switchTo(const QString& source, const char* suffix, qint64& gapMs) {
    const int n = ++switches_;
    const QString path = workDir() + QStringLiteral("/switch_%1.%2").arg(n).arg(QLatin1String(suffix));
    QFile::remove(path);
    QFile::copy(source, path);
    PrPreviewUpdateEvent e;
    e.imagePath = path;
    e.imageId = n;
    e.params = prStateToRetouchParams(PrAdjustState::defaults());
    e.cacheDir = workDir() + QStringLiteral("/cache_%1").arg(n);

    testing_support::EventLoopGapMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!view_.original().image().isNull() && view_.stageStatus()->look() == PrStageStatus::Look::none) loop.quit();
      if (clock.elapsed() > 60000) loop.quit();
    });
    poll.start();
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    gapMs = meter.stop();
    return ms;
  }

 private:
  static testing_support::FakePreviewEngine& engine() {
    static testing_support::FakePreviewEngine fake;
    fake.dimensions = {uint32_t(kW), uint32_t(kH)};
    return fake;
  }

  // Counted across switchers, so that every switch has a file of its own.
  static inline int switches_ = 0;
  PrPreviewWidget view_;
};

void switchTo(benchmark::State& state, const QString& source, const char* suffix) {
  PhotoSwitcher switcher;
  qint64 longestGap = 0;
  for (auto _ : state) {
    qint64 gap = 0;
    state.SetIterationTime(switcher.switchTo(source, suffix, gap) / 1000.0);
    longestGap = std::max(longestGap, gap);
  }
  state.counters["max_gap_ms"] = double(longestGap);
}

void BM_Switch_Jpeg(benchmark::State& state) { switchTo(state, photos().jpeg, "jpg"); }
void BM_Switch_Png(benchmark::State& state) { switchTo(state, photos().png, "png"); }
void BM_Switch_Raw(benchmark::State& state) { switchTo(state, photos().raw, "dng"); }

BENCHMARK(BM_BareDecode_Jpeg)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5));
BENCHMARK(BM_BarePreview_Jpeg)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5));
BENCHMARK(BM_PreviewDecode_Jpeg)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5));
BENCHMARK(BM_Switch_Jpeg)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5))->UseManualTime();
BENCHMARK(BM_BareDecode_Png)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_BarePreview_Png)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_PreviewDecode_Png)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_Switch_Png)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3))->UseManualTime();
BENCHMARK(BM_BareDecode_Raw)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_BarePreview_Raw)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_Switch_Raw)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3))->UseManualTime();

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The switch and its bare decode taken in turn, round after round, so that
// both meet the same load on a shared machine: the medians of each side and
// of each round's own ratio. The verdict takes the rounds' ratios: the bare
// decode alone swings by a third between rounds on a quiet machine, and a
// round's two sides meet the same moment.
template <typename Bare>
void inTurn(const char* name, const QString& source, const char* suffix, int rounds, Bare bare) {
  PhotoSwitcher switcher;
  std::vector<double> switchMs, bareMs, ratios;
  qint64 longestGap = 0;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer clock;
    clock.start();
    bare();
    const double b = double(clock.nsecsElapsed()) / 1e6;
    qint64 gap = 0;
    const double s = switcher.switchTo(source, suffix, gap);
    longestGap = std::max(longestGap, gap);
    switchMs.push_back(s);
    bareMs.push_back(b);
    ratios.push_back(s / std::max(1e-9, b));
  }
  const double ratio = medianOf(switchMs) / std::max(1e-9, medianOf(bareMs));
  std::printf("%-4s in turn, %d rounds: switch median %7.1f ms  bare decode median %7.1f ms  ratio %.2f  "
              "(round ratios' median %.2f)  max_gap_ms %lld  %s\n",
              name, rounds, medianOf(switchMs), medianOf(bareMs), ratio, medianOf(ratios),
              static_cast<long long>(longestGap),
              medianOf(ratios) <= 1.2 && longestGap <= 50 ? "goal met" : "GOAL MISSED");
  const std::string what = std::string(name) + " switch to first picture / bare decode, rounds in turn";
  zv::bench::print_goal(what.c_str(), medianOf(ratios), 1.2);
  const std::string gap = std::string(name) + " switch: longest event-loop gap / 50 ms";
  zv::bench::print_goal(gap.c_str(), double(longestGap) / 50.0, 1.0);
  std::fflush(stdout);
}

void runInTurn() {
  const std::vector<uint8_t> jpeg = readAll(photos().jpeg);
  std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
  inTurn("JPEG", photos().jpeg, "jpg", zv::bench::rounds(9), [&] { decodeJpegInto(jpeg, rgb, kW, kH, TJPF_RGB); });
  const std::vector<uint8_t> png = readAll(photos().png);
  std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
  inTurn("PNG", photos().png, "png", zv::bench::rounds(7), [&] { decodePngInto(png, rgba, SPNG_FMT_RGBA8); });
  const std::string raw = photos().raw.toStdString();
  inTurn("RAW", photos().raw, "dng", zv::bench::rounds(7), [&] {
    developHalf(raw, false, [](const libraw_processed_image_t& img) { benchmark::DoNotOptimize(img.data); });
  });
  // Like for like: LibRaw with the preview's settings, fitted to the stage.
  inTurn("RAW like for like", photos().raw, "dng", zv::bench::rounds(7), [&] { barePreviewRaw(raw); });
}

// The switch on the preview view with the real engine: the first picture is
// any picture of the new photo on the stage, the final one its original at
// the preview's size with the stage's ring gone.
struct SwitchFigures {
  double firstMs = -1, finalMs = -1;
};

SwitchFigures switchWithEngine(PrPreviewWidget& view, const QString& source, const QString& copyName, qint64 id) {
  const QString path = workDir() + QStringLiteral("/") + copyName;
  QFile::remove(path);
  QFile::copy(source, path);
  PrPreviewUpdateEvent e;
  e.imagePath = path;
  e.imageId = id;
  e.params = prStateToRetouchParams(PrAdjustState::defaults());
  e.cacheDir = workDir() + QStringLiteral("/engine_cache_%1").arg(id);
  SwitchFigures f;
  QElapsedTimer clock;
  clock.start();
  bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  const auto ms = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };
  const auto check = [&] {
    if (view.protocol().imagePath() != path) return;
    const bool anyPicture = !view.original().image().isNull() || !view.original().firstPicture().isNull() ||
                            !view.protocol().previewImage().isNull();
    if (f.firstMs < 0 && anyPicture) f.firstMs = ms();
    if (f.finalMs < 0 && !view.original().image().isNull() && !view.protocol().awaitingFirstImage() &&
        view.stageStatus()->look() == PrStageStatus::Look::none)
      f.finalMs = ms();
  };
  check();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    check();
    if ((f.firstMs >= 0 && f.finalMs >= 0) || clock.elapsed() > 60000) loop.quit();
  });
  poll.start();
  loop.exec();
  return f;
}

// Until the photo on the stage has the sessions the page opens after a
// switch (the full one, then the quick one), so that the next anchor and
// switch both meet an engine with nothing of the photo before under way.
void settle(PrPreviewWidget& view) {
  const PrPreviewProtocol& p = view.protocol();
  turnUntil([&p] { return p.sessionInitialized() && p.quickSessionReady() && p.idle(); }, 20000);
}

void runFirstAndFinal() {
  // What a preview session of the new photo needs once it opens (400 ms
  // after the photo is shown): the set-up's face detector and portrait
  // generator where it makes them, as the program is served. A model is
  // loaded once: the graded switches below meet these same ones.
  const auto served = [](const char* file) {
    const std::string made = std::string(ZV_REAL_MODELS_DIR) + "/" + file;
    return QString::fromStdString(QFile::exists(QString::fromStdString(made)) ? made
                                                                              : inference_testing::model_path(file));
  };
  try {
    zv::bench::await_turning(loadModel(QStringLiteral("face_detection"), served("face_detection.onnx"), QString()));
    zv::bench::await_turning(
        loadModel(QStringLiteral("portrait_generator"), served("portrait_generator.onnx"), QString()));
  } catch (const std::exception& e) {
    std::printf("preview models: %s\n", e.what());
  }
  PortraitRetouchingService engine(nullptr);
  PrPreviewWidget view(engine);
  view.resize(1200, 800);
  view.show();
  const QString cr2 = QString::fromLatin1(zv::bench::kCameraRawPath);
  struct Case {
    const char* name;
    QString source;
    const char* suffix;
  };
  std::vector<Case> cases{{"24-MP JPEG", photos().jpeg, "jpg"}};
  if (QFile::exists(cr2)) cases.push_back({"CR2", cr2, "CR2"});
  else std::printf("skipped: %s is missing (package rawtran-doc)\n", qPrintable(cr2));
  // A photo shown before, as on the page: every switch leaves it.
  switchWithEngine(view, photos().png, QStringLiteral("before.png"), 900000);
  settle(view);
  qint64 id = 1000000;
  for (const Case& c : cases) {
    std::vector<double> first, final, anchor, ratios;
    const int rounds = zv::bench::rounds(5);
    const bool raw = std::strcmp(c.suffix, "CR2") == 0;
    for (int i = 0; i < rounds; ++i) {
      ++id;
      // The anchor on the same bytes just before, so both meet the same load.
      QElapsedTimer bare;
      bare.start();
      const QImage stage = raw ? developedForStage(c.source.toStdString()) : decodedJpegForStage(c.source);
      benchmark::DoNotOptimize(stage.constBits());
      anchor.push_back(double(bare.nsecsElapsed()) / 1e6);
      const SwitchFigures f =
          switchWithEngine(view, c.source, QStringLiteral("engine_%1.%2").arg(id).arg(QLatin1String(c.suffix)), id);
      first.push_back(f.firstMs);
      final.push_back(f.finalMs);
      ratios.push_back(f.finalMs / std::max(1e-9, anchor.back()));
      // Back to the photo before, so each switch leaves a photo on the stage.
      ++id;
      switchWithEngine(view, photos().png, QStringLiteral("before_%1.png").arg(id), id);
      settle(view);
    }
    const double f = medianOf(first), l = medianOf(final);
    std::printf("switch to a %s with the engine, %d rounds: first picture median %7.1f ms (worst %7.1f), final "
                "preview median %7.1f ms (worst %7.1f)\n",
                c.name, rounds, f, *std::max_element(first.begin(), first.end()), l,
                *std::max_element(final.begin(), final.end()));
    const char* library = raw ? "LibRaw at the preview's settings and size" : "TurboJPEG at the preview's size";
    std::printf("  its anchor, %s, fitted to the stage: median %7.1f ms; final preview / anchor %.2f (rounds' "
                "median %.2f)\n",
                library, medianOf(anchor), l / std::max(1e-9, medianOf(anchor)), medianOf(ratios));
    zv::bench::print_goal((std::string(c.name) + " switch: first picture / 500 ms").c_str(), f / 500.0, 1.0);
    zv::bench::print_goal((std::string(c.name) + " switch: final preview / 1500 ms").c_str(), l / 1500.0, 1.0);
    if (raw)
      zv::bench::print_goal((std::string(c.name) + " switch: final preview / " + library + ", rounds in turn").c_str(),
                            medianOf(ratios), 1.2);
    std::fflush(stdout);
  }
}


// Graded photos: a look that reaches every segment of the pipeline (the
// blemish and smoothing stage, the face warp, the skin stage and colour),
// on photos with real faces, with the set-up's made models where it makes
// them and the stand-ins where it does not, as the program is served.
PrAdjustState gradedLook() {
  return PrAdjustState::defaults().copyWith(PrAdjustEdit()
                                                .flawRemovalDegree(0.5)
                                                .retouchDegree(0.5)
                                                .skinWhiteningDegree(0.3)
                                                .faceSlimmingDegree(0.3)
                                                .eyeBrighteningDegree(0.3)
                                                .exposure(0.3)
                                                .contrast(0.2));
}

bool loadServedModels() {
  const QString made = QStringLiteral(ZV_REAL_MODELS_DIR);
  bool allMade = true;
  for (const char* id : {"face_detection", "landmark_106", "face_parsing", "face_mesh", "skin_seg", "rtmpose",
                         "portrait_generator", "flaw_detection", "flaw_inpainting", "fbbr"}) {
    const QString file = QString::fromLatin1(id) + QStringLiteral(".onnx");
    QString path = made + QLatin1Char('/') + file;
    if (!QFile::exists(path)) {
      path = QString::fromStdString(inference_testing::model_path(file.toStdString()));
      allMade = allMade && (std::strcmp(id, "portrait_generator") == 0 || std::strcmp(id, "fbbr") == 0 ||
                            std::strncmp(id, "flaw_", 5) == 0);
    }
    try {
      zv::bench::await_turning(loadModel(QString::fromLatin1(id), path, QString()));
    } catch (const std::exception& e) {
      std::printf("model %s: %s\n", id, e.what());
      return false;
    }
  }
  if (!allMade) std::printf("some face models are the small stand-ins: the set-up made none of them here\n");
  return true;
}

// A set-up sample photo enlarged to `width` with a sensor's grain, as a
// camera stores it; empty when the set-up fetched no samples.
QString writeEnlargedSample(int sample, int width, const QString& name) {
  const QString source = QStringLiteral(ZV_REAL_MODELS_DIR "/photos/sample%1.jpg").arg(sample);
  QImage photo(source);
  if (photo.isNull()) return {};
  QImage big = photo.convertToFormat(QImage::Format_RGB888)
                   .scaledToWidth(zv::bench::smoke() ? 1500 : width, Qt::SmoothTransformation);
  testing_support::addSensorGrain(big.bits(), uint32_t(big.width()), uint32_t(big.height()),
                                  size_t(big.bytesPerLine()), 3, 6.5f, uint32_t(sample));
  const QString path = workDir() + QLatin1Char('/') + name;
  return big.save(path, "JPG", zv::bench::kFixtureJpegQuality) ? path : QString();
}

struct GradedCase {
  const char* name;
  QString source;
  const char* suffix;
};

constexpr int kRestMs = 5000;

std::vector<GradedCase> gradedCases() {
  std::vector<GradedCase> cases;
  const QString portrait = writeEnlargedSample(1, 6000, QStringLiteral("portrait_24mp.jpg"));
  const QString group = writeEnlargedSample(5, 5760, QStringLiteral("group_24mp.jpg"));
  if (!portrait.isEmpty()) cases.push_back({"24-MP JPEG", portrait, "jpg"});
  if (zv::bench::smoke()) return cases;  // the smoke run's photo is small: one case shows the road works
  if (!group.isEmpty()) cases.push_back({"24-MP group photo", group, "jpg"});
  if (portrait.isEmpty()) std::printf("skipped: no sample photos in %s/photos (the set-up fetches them)\n", ZV_REAL_MODELS_DIR);
  const QString cr2 = QString::fromLatin1(zv::bench::kCameraRawPath);
  if (QFile::exists(cr2)) cases.push_back({"CR2", cr2, "CR2"});
  return cases;
}

// The engine alone: the session opened and the look rendered, one call
// after the other, as the page's switch asks for them.
double gradedByEngine(PortraitRetouchingService& engine, const QString& path, qint64 id) {
  QElapsedTimer clock;
  clock.start();
  zv::bench::await_turning(engine.initPreviewSession(id, path));
  zv::bench::await_turning(engine.updatePreview(id, toEngineRetouchParams(prStateToRetouchParams(gradedLook()))));
  return double(clock.nsecsElapsed()) / 1e6;
}

// Through the page's preview: from the switch to the graded render of the
// whole preview on the stage (not a quick one, nothing left loading).
double gradedThroughPage(PrPreviewWidget& view, const QString& path, qint64 id, const QString& cacheDir) {
  PrPreviewUpdateEvent e;
  e.imagePath = path;
  e.imageId = id;
  e.params = prStateToRetouchParams(gradedLook());
  e.cacheDir = cacheDir;
  QElapsedTimer clock;
  clock.start();
  bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  const PrPreviewProtocol& p = view.protocol();
  turnUntil(
      [&] {
        return p.imagePath() == path && !p.previewImage().isNull() && !p.previewIsQuick() && !p.loading() &&
               !p.awaitingFirstImage() && view.stageStatus()->look() == PrStageStatus::Look::none;
      },
      120000);
  return double(clock.nsecsElapsed()) / 1e6;
}

void runGradedSwitches() {
  if (!loadServedModels()) return;
  std::vector<GradedCase> cases = gradedCases();
  // ZV_SWITCH_GRADED_ONLY_CASE=text: only the cases whose name holds it.
  if (const QByteArray only = qgetenv("ZV_SWITCH_GRADED_ONLY_CASE"); !only.isEmpty())
    std::erase_if(cases, [&only](const GradedCase& c) { return std::string(c.name).find(only.toStdString()) == std::string::npos; });
  if (cases.empty()) return;
  PortraitRetouchingService engine(nullptr);
  qint64 id = 3000000;
  const auto freshCopy = [&](const GradedCase& c) {
    const QString path = workDir() + QStringLiteral("/graded_%1.%2").arg(++id).arg(QLatin1String(c.suffix));
    QFile::remove(path);
    QFile::copy(c.source, path);
    return path;
  };
  for (const GradedCase& c : cases) {
    std::vector<double> times;
    for (int i = 0; i < zv::bench::rounds(3); ++i) {
      times.push_back(gradedByEngine(engine, freshCopy(c), id));
      zv::bench::await_turning(engine.releaseAllPreviewSessions());
    }
    const double m = medianOf(times);
    std::printf("graded %s by the engine alone (open + render), %zu rounds: median %7.1f ms (worst %7.1f)\n", c.name,
                times.size(), m, *std::max_element(times.begin(), times.end()));
    zv::bench::print_goal((std::string(c.name) + " graded, engine alone: final preview / 1500 ms").c_str(), m / 1500.0,
                          1.0);
    // As the page switches to a photo whose session it opened ahead: the
    // open answers from the session, and the render is the switch's work.
    std::vector<double> prepared;
    for (int i = 0; i < zv::bench::rounds(3); ++i) {
      const QString path = freshCopy(c);
      zv::bench::await_turning(engine.initPreviewSession(id, path));
      prepared.push_back(gradedByEngine(engine, path, id));
      zv::bench::await_turning(engine.releaseAllPreviewSessions());
    }
    const double p = medianOf(prepared);
    std::printf("graded %s by the engine alone, session opened ahead (open answered + render), %zu rounds: median "
                "%7.1f ms (worst %7.1f)\n",
                c.name, prepared.size(), p, *std::max_element(prepared.begin(), prepared.end()));
    zv::bench::print_goal((std::string(c.name) + " graded, engine alone, opened ahead: final preview / 1500 ms").c_str(),
                          p / 1500.0, 1.0);
    // As the page meets a jump after a rest of 5 s on the photo before: the
    // photo's session started opening ahead as the rest began, finished or
    // not when the jump comes.
    std::vector<double> rested;
    for (int i = 0; i < zv::bench::rounds(3); ++i) {
      const QString path = freshCopy(c);
      auto ahead = engine.initPreviewSession(id, path);
      restFor(kRestMs);
      rested.push_back(gradedByEngine(engine, path, id));
      zv::bench::await_turning(ahead);
      zv::bench::await_turning(engine.releaseAllPreviewSessions());
    }
    const double r = medianOf(rested);
    std::printf("graded %s by the engine alone, jumped to after a rest of %d ms with its session opening ahead, %zu "
                "rounds: median %7.1f ms (worst %7.1f)\n",
                c.name, kRestMs, rested.size(), r, *std::max_element(rested.begin(), rested.end()));
    zv::bench::print_goal((std::string(c.name) + " graded, engine alone, after a 5 s rest: final preview / 1500 ms").c_str(),
                          r / 1500.0, 1.0);
    std::fflush(stdout);
  }
  // ZV_SWITCH_ENGINE_ALONE=1: only the engine alone's figures.
  if (qEnvironmentVariableIntValue("ZV_SWITCH_ENGINE_ALONE") != 0) {
    zv::bench::await_turning(engine.releaseAllPreviewSessions());
    return;
  }
  // Through the page's preview, each photo never shown before, switched to
  // from a graded photo whose final preview is on the stage: first without
  // sessions prepared, then as the page does, with the next photo's session
  // opened ahead while the photo before rests (the time that took is the
  // rest a photographer must give the photo before).
  for (const bool ahead : {false, true}) {
    PrPreviewWidget view(engine);
    view.resize(1200, 800);
    view.show();
    const QString cache = workDir() + QStringLiteral("/graded_cache_%1").arg(ahead);
    for (const GradedCase& c : cases) {
      std::vector<double> times, rests;
      for (int i = 0; i < zv::bench::rounds(3); ++i) {
        const QString before = freshCopy(cases.front());
        gradedThroughPage(view, before, ++id, cache);
        const QString path = freshCopy(c);
        const qint64 next = ++id;
        if (ahead) {
          QElapsedTimer rest;
          rest.start();
          view.protocol().setPhotosAhead({PrAheadPhoto{path, next}});
          turnUntil([&] { return view.protocol().sessionsAhead().prepared(next); }, 120000);
          rests.push_back(double(rest.nsecsElapsed()) / 1e6);
        }
        times.push_back(gradedThroughPage(view, path, next, cache));
        zv::bench::await_turning(engine.releaseAllPreviewSessions());
      }
      const double m = medianOf(times);
      const std::string what = std::string(c.name) + (ahead ? " graded switch through the page, prepared ahead"
                                                            : " graded switch through the page, nothing ahead");
      std::printf("%s, never shown before, %zu rounds: final preview median %7.1f ms (worst %7.1f)", what.c_str(),
                  times.size(), m, *std::max_element(times.begin(), times.end()));
      if (ahead) std::printf("; its session opened ahead in %7.1f ms (median) of the photo before's rest", medianOf(rests));
      std::printf("\n");
      zv::bench::print_goal((what + ": final preview / 1500 ms").c_str(), m / 1500.0, 1.0);
      std::fflush(stdout);
    }
  }
  zv::bench::await_turning(engine.releaseAllPreviewSessions());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  {
    QEventLoop wait;
    QFuture<void> ready = initEngineLib(QStringLiteral(ZV_BIN_DIR));
    ready.then([&wait] { QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection); })
        .onFailed([&wait](const std::exception& e) {
          std::fprintf(stderr, "engine library: %s\n", e.what());
          QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
        });
    if (!ready.isFinished()) wait.exec();
  }
  photos();
  zv::bench::print_fixture("JPEG", zv::bench::camera_like_jpeg());
  std::printf("fixture PNG and DNG: the same pixels, %lld and %lld bytes\n",
              static_cast<long long>(QFileInfo(photos().png).size()), static_cast<long long>(QFileInfo(photos().raw).size()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // ZV_SWITCH_ENGINE_ONLY=1: only the switches with the real engine.
  if (qEnvironmentVariableIntValue("ZV_SWITCH_ENGINE_ONLY") == 0) runInTurn();
  // ZV_SWITCH_DECODE_ONLY=1: no switch with the real engine after them;
  // ZV_SWITCH_GRADED_ONLY=1: of those, only the graded photos'.
  if (qEnvironmentVariableIntValue("ZV_SWITCH_DECODE_ONLY") != 0) return 0;
  if (qEnvironmentVariableIntValue("ZV_SWITCH_GRADED_ONLY") == 0) runFirstAndFinal();
  runGradedSwitches();
  return 0;
}

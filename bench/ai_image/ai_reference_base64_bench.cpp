// Base64 of 40 MiB of reference photos as a region edit sends them (data
// URLs, encoded on a worker from 256 KiB up) while the event loop keeps
// turning, against coreutils' base64 on the same bytes in the same run.
// Reports the longest stretch the interface thread went without turning its
// loop (max_gap_ms). Goal: within 1.5x of base64, no gap to speak of.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "event_loop_gap.h"
#include "service/ai_image/providers/ai_image_bytes.h"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"

namespace {

using namespace zv;

constexpr int kReferences = 3;
const qsizetype kTotalBytes = zv::bench::smoke_or<qsizetype>(40LL * 1024 * 1024, 1024 * 1024);

// Incompressible bytes, as JPEG data is.
const QList<QByteArray>& references() {
  static const QList<QByteArray> refs = [] {
    QList<QByteArray> out;
    QRandomGenerator rng(42);
    for (int i = 0; i < kReferences; ++i) {
      QByteArray b(kTotalBytes / kReferences + (i == 0 ? kTotalBytes % kReferences : 0), Qt::Uninitialized);
      rng.fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
      out << b;
    }
    return out;
  }();
  return refs;
}

QString referenceFile() {
  static const QString path = [] {
    const QString dir = QStringLiteral(ZV_TEST_TMP_DIR "/ai_reference_base64");
    QDir().mkpath(dir);
    const QString p = dir + QStringLiteral("/references.bin");
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) {
      for (const QByteArray& r : references()) f.write(r);
    }
    return p;
  }();
  return path;
}

void BM_CoreutilsBase64(benchmark::State& state) {
  const QString file = referenceFile();
  for (auto _ : state) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("base64"), {QStringLiteral("-w0"), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) state.SkipWithError("base64 failed");
  }
  state.SetBytesProcessed(state.iterations() * kTotalBytes);
}

// All references started at once and collected in order, as the chat provider does.
void BM_DataUrlsOffTheEventLoop(benchmark::State& state) {
  qint64 longestGap = 0;
  for (auto _ : state) {
    testing_support::EventLoopGapMeter meter;
    meter.start();
    QEventLoop loop;
    qsizetype chars = 0;
    QList<QFuture<QByteArray>> encodings;
    QTimer::singleShot(0, &loop, [&] {
      for (const QByteArray& r : references()) encodings << dataUrlFromBytesAsync(r, QStringLiteral("image/jpeg"));
    });
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (encodings.size() != kReferences) return;
      for (const QFuture<QByteArray>& f : encodings) {
        if (!f.isFinished()) return;
      }
      for (const QFuture<QByteArray>& f : encodings) chars += f.result().size();
      loop.quit();
    });
    poll.start();
    loop.exec();
    longestGap = std::max(longestGap, meter.stop());
    benchmark::DoNotOptimize(chars);
  }
  state.counters["max_gap_ms"] = double(longestGap);
  state.SetBytesProcessed(state.iterations() * kTotalBytes);
}

// The same encoding called directly, without the event loop around it.
void BM_DataUrlsDirect(benchmark::State& state) {
  for (auto _ : state) {
    for (const QByteArray& r : references()) benchmark::DoNotOptimize(dataUrlFromBytes(r, QStringLiteral("image/jpeg")));
  }
  state.SetBytesProcessed(state.iterations() * kTotalBytes);
}

BENCHMARK(BM_CoreutilsBase64)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5));
BENCHMARK(BM_DataUrlsDirect)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5));
BENCHMARK(BM_DataUrlsOffTheEventLoop)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5));

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  references();
  referenceFile();
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // The direct figure is one thread against coreutils' one; the event-loop
    // figure encodes the references on several workers, as the user sees it.
    zv::bench::print_goal("data URLs off the event loop / coreutils base64",
                          reporter.realRatio("BM_DataUrlsOffTheEventLoop", "BM_CoreutilsBase64"), 1.5);
    zv::bench::print_ratio("data URLs called directly / coreutils base64",
                           reporter.realRatio("BM_DataUrlsDirect", "BM_CoreutilsBase64"));
  });
}

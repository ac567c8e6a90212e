// Round trips through the application's engine client against the real
// engine library: a call without arguments and with a small reply (whole,
// and hand-off by hand-off), a call carrying a 16 MB argument, and a 16 MB
// reply. Each iteration is one call from the typed call (or the posted
// reply) to the finished future; prints the median and 99th percentile in
// microseconds. Anchors in the same run: a bare Qt round trip with the same
// hand-offs (a job on a pool thread, its reply posted back to this event
// loop, a future finished there) and one copy of 16 MB into a fresh buffer,
// taken inside each 16 MB case's own iterations beside its call, so that
// both meet the same heap (whether glibc maps a fresh 16 MB block or hands
// back one just freed depends on what ran before, and swung the ratio
// fivefold); the ratios of medians are printed at the end.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/result_messages.hpp"
#include "service/native/bridge_operations.h"
#include "service/native/engine_call.h"
#include "service/native/engine_errors.h"
#include "service/native/engine_ports.h"
#include "service/native/engine_lib.h"
#include "service/native/engine_reply.h"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"

namespace {

constexpr std::size_t k16MB = 16u << 20;

template <typename T>
void waitOn(const QFuture<T>& f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Per-call times; the counters and the printed line give median and p99.
class Latencies {
 public:
  void add(std::chrono::steady_clock::duration d) {
    us_.push_back(std::chrono::duration<double, std::micro>(d).count());
  }
  void report(benchmark::State& state, const char* what, const std::string& counter = {}) {
    if (us_.empty()) return;
    std::sort(us_.begin(), us_.end());
    const double median = us_[us_.size() / 2];
    const double p99 = us_[std::min(us_.size() - 1, us_.size() * 99 / 100)];
    const std::string prefix = counter.empty() ? std::string() : counter + "_";
    state.counters[prefix + "median_us"] = median;
    state.counters[prefix + "p99_us"] = p99;
    std::printf("%s: %zu calls, median %.1f us, p99 %.1f us\n", what, us_.size(), median, p99);
  }

 private:
  std::vector<double> us_;
};

void BM_UnitOperationRoundTrip(benchmark::State& state) {
  Latencies times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto f = engineCall<EngineOp::test_ffi>();
    waitOn(f);
    benchmark::DoNotOptimize(f.result());
    times.add(std::chrono::steady_clock::now() - start);
  }
  times.report(state, "unit operation (test_ffi)");
}

using BenchClock = std::chrono::steady_clock;

// The unit round trip split where it changes hands: the application's side
// before the engine is called (reply port, promise, argument buffer), the
// engine's dispatch on the calling thread (decode, queueing), the wait from
// its return until the reply handler runs (job pool wake-up, the job, the
// post back to the event loop), and the handler's decode into the promise.
void BM_UnitRoundTripStages(benchmark::State& state) {
  EngineBinding& binding = engineApi().binding();
  const EngineOperationInfo& info = engineOperationInfo(EngineOp::test_ffi);
  QObject context;
  Latencies encode, dispatch, back, decode;
  for (auto _ : state) {
    BenchClock::time_point arrived{}, decoded{};
    const auto start = BenchClock::now();
    auto promise = std::make_shared<QPromise<std::string>>();
    promise->start();
    const qint64 port = EnginePorts::instance().open(&context, [&](qint64 p, const EngineMessage& m) {
      arrived = BenchClock::now();
      EnginePorts::instance().close(p);
      decodeEngineReply(info, m, [&](EngineWireReader& r) { promise->addResult(r.read<std::string>()); });
      promise->finish();
      decoded = BenchClock::now();
    });
    EngineWireWriter writer(binding);
    const auto buffer = writer.close();
    const auto encoded = BenchClock::now();
    binding.dispatch(qint32(EngineOp::test_ffi), port, buffer.data, buffer.capacity, buffer.written);
    const auto dispatched = BenchClock::now();
    QFuture<std::string> f = promise->future();
    waitOn(f);
    benchmark::DoNotOptimize(f.result());
    encode.add(encoded - start);
    dispatch.add(dispatched - encoded);
    back.add(arrived - dispatched);
    decode.add(decoded - arrived);
  }
  encode.report(state, "  stage: application encode", "encode");
  dispatch.report(state, "  stage: engine dispatch", "dispatch");
  back.report(state, "  stage: job pool, job, post back", "back");
  decode.report(state, "  stage: reply decode", "decode");
}

// The post back alone: a reply posted from another thread until its handler
// runs on this thread's event loop. The poster waits awake, so no thread
// wake-up is counted here.
void BM_PostToEventLoop(benchmark::State& state) {
  QObject context;
  std::atomic<int> go{0};
  std::atomic<BenchClock::rep> postedAt{0};
  std::atomic<bool> done{false};
  std::atomic<qint64> target{0};
  std::thread poster([&] {
    static const uint8_t kReply[] = {ZV_ACTION_OK, 6, 0, 0, 0, 'F', 'F', 'I', ' ', 'O', 'K'};
    while (!done.load()) {
      if (go.exchange(0) == 0) continue;
      ZvMessage message{kReply, sizeof kReply, nullptr, nullptr};
      postedAt.store(BenchClock::now().time_since_epoch().count());
      EnginePorts::post(target.load(), &message);
    }
  });
  Latencies times;
  for (auto _ : state) {
    BenchClock::time_point arrived{};
    bool seen = false;
    target.store(EnginePorts::instance().open(&context, [&](qint64 p, const EngineMessage&) {
      arrived = BenchClock::now();
      EnginePorts::instance().close(p);
      seen = true;
    }));
    go.store(1);
    while (!seen) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    times.add(arrived - BenchClock::time_point(BenchClock::duration(postedAt.load())));
  }
  done.store(true);
  poster.join();
  times.report(state, "post back alone (thread to event loop)");
}

// The anchor of the 16 MB figures: the one copy any hand-over by value
// takes, into a fresh buffer.
void copy16MB(const zv::bridge::Bytes& payload, Latencies& times) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<uint8_t[]> copy(new uint8_t[k16MB]);
  std::memcpy(copy.get(), payload.data(), k16MB);
  benchmark::DoNotOptimize(copy.get());
  times.add(std::chrono::steady_clock::now() - start);
}

// The engine takes the 16 MB picture in place and its work looks at the
// first bytes only: they are no image, so the reply is the work's refusal.
void BM_Argument16MB(benchmark::State& state) {
  const zv::bridge::Bytes payload(k16MB, 0x5A);
  Latencies times, anchor;
  for (auto _ : state) {
    copy16MB(payload, anchor);
    const auto start = std::chrono::steady_clock::now();
    auto f = engineCall<EngineOp::optimal_group_photo_prepare_ai_inpaint_reference>(payload, true, quint32(512));
    waitOn(f);
    times.add(std::chrono::steady_clock::now() - start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k16MB));
  times.report(state, "16 MB argument");
  anchor.report(state, "  anchor beside it: 16 MB copy into a fresh buffer", "anchor");
}

// A 16 MB bytes reply built by the engine's own reply builder and posted through the
// posting function the engine calls, read by the reply decoder into the
// caller's value.
void BM_Result16MB(benchmark::State& state) {
  const zv::bridge::Bytes payload(k16MB, 0xA5);
  QObject context;
  Latencies times, anchor;
  for (auto _ : state) {
    copy16MB(payload, anchor);
    const auto start = std::chrono::steady_clock::now();
    auto* built = new zv::bridge::Message(zv::bridge_codec::ok_message(payload));
    QPromise<zv::bridge::Bytes> promise;
    promise.start();
    QFuture<zv::bridge::Bytes> f = promise.future();
    const qint64 port = EnginePorts::instance().open(&context, [&](qint64 p, const EngineMessage& m) {
      EnginePorts::instance().close(p);
      decodeEngineReply(engineOperationInfo(EngineOp::image_utils_resize_image), m,
                        [&](EngineWireReader& r) { promise.addResult(r.read<zv::bridge::Bytes>()); });
      promise.finish();
    });
    ZvMessage message{built->data(), int64_t(built->size()), built,
                      [](void*, void* holder) { delete static_cast<zv::bridge::Message*>(holder); }};
    EnginePorts::post(port, &message);
    waitOn(f);
    benchmark::DoNotOptimize(f.result().size());
    times.add(std::chrono::steady_clock::now() - start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k16MB));
  times.report(state, "16 MB result");
  anchor.report(state, "  anchor beside it: 16 MB copy into a fresh buffer", "anchor");
}

// The anchor of the unit round trip: Qt alone doing its hand-offs.
void BM_QtPoolRoundTrip(benchmark::State& state) {
  QObject context;
  QThreadPool& pool = *QThreadPool::globalInstance();
  Latencies times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto promise = std::make_shared<QPromise<std::string>>();
    promise->start();
    QFuture<std::string> f = promise->future();
    pool.start([promise, &context] {
      std::string reply("FFI OK");
      QMetaObject::invokeMethod(
          &context, [promise, reply = std::move(reply)] {
            promise->addResult(reply);
            promise->finish();
          },
          Qt::QueuedConnection);
    });
    waitOn(f);
    benchmark::DoNotOptimize(f.result());
    times.add(std::chrono::steady_clock::now() - start);
  }
  times.report(state, "anchor: Qt pool job posted back");
}

BENCHMARK(BM_UnitOperationRoundTrip)->UseRealTime()->Iterations(zv::bench::smoke_or(20000, 20));
BENCHMARK(BM_QtPoolRoundTrip)->UseRealTime()->Iterations(zv::bench::smoke_or(20000, 20));
BENCHMARK(BM_UnitRoundTripStages)->UseRealTime()->Iterations(zv::bench::smoke_or(20000, 20));
BENCHMARK(BM_PostToEventLoop)->UseRealTime()->Iterations(zv::bench::smoke_or(20000, 20));
BENCHMARK(BM_Argument16MB)->UseRealTime()->Iterations(zv::bench::smoke_or(200, 2));
BENCHMARK(BM_Result16MB)->UseRealTime()->Iterations(zv::bench::smoke_or(200, 2));

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // ZV_BENCH_ENGINE_DIR runs the figures against another build's engine
  // library, for a side-by-side comparison.
  const QString engineDir = qEnvironmentVariableIsSet("ZV_BENCH_ENGINE_DIR")
                                ? qEnvironmentVariable("ZV_BENCH_ENGINE_DIR")
                                : QStringLiteral(ZV_BIN_DIR);
  auto init = initEngineLib(engineDir);
  waitOn(init);
  try {
    init.waitForFinished();
  } catch (const EngineStateError& e) {
    std::fprintf(stderr, "engine not loaded: %s\n", e.what());
    return 1;
  }
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    const auto medians = [&](const char* ours, const char* anchor) {
      return reporter.counterRatio(ours, "median_us", anchor, "median_us");
    };
    const auto besideAnchor = [&](const char* ours) {
      return reporter.counterRatio(ours, "median_us", ours, "anchor_median_us");
    };
    std::printf("\nMedians over the anchors':\n");
    zv::bench::print_ratio("unit round trip / Qt pool job posted back",
                           medians("BM_UnitOperationRoundTrip", "BM_QtPoolRoundTrip"));
    zv::bench::print_ratio("16 MB argument / 16 MB copy beside it", besideAnchor("BM_Argument16MB"));
    zv::bench::print_ratio("16 MB result / 16 MB copy beside it", besideAnchor("BM_Result16MB"));
    // The bridge's own goals: a unit round trip under 20 us at the median, and
    // a 16 MB argument at 1 GB/s or more (16 MiB in at most 16.8 ms).
    std::printf("\nAgainst the bridge's goals:\n");
    zv::bench::print_goal("unit round trip median / 20 us",
                          reporter.counter("BM_UnitOperationRoundTrip", "median_us") / 20.0, 1);
    zv::bench::print_goal("16 MB argument median / 16 MiB at 1 GB/s",
                          reporter.counter("BM_Argument16MB", "median_us") / (double(k16MB) / 1e9 * 1e6), 1);
  });
}

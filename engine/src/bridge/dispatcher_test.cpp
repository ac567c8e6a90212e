/*
 * Drives the bridge from end to end: a test encodes arguments into an engine-allocated buffer,
 * dispatches them by id, then waits in PostedMessages for what arrives on a port. The first byte
 * of a message is its action and the rest a payload, read back with ArgReader. The fixture swaps a
 * probe decoder in for operation 3 and puts the earlier one back, since the registry is shared by
 * the tests of the process.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <tuple>
#include <type_traits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "api/engine_exports.hpp"
#include "api/operation_registry.hpp"
#include "bridge/arg_reader.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/testing/posted_messages.hpp"
#include "bridge/wire_fault.hpp"

namespace zv::bridge {
namespace {

using testing::PostedMessages;
using Bytes = std::vector<std::uint8_t>;

std::string text_payload(const Bytes& m) {
  ArgReader r(m.data() + 1, static_cast<std::int32_t>(m.size() - 1), static_cast<std::int32_t>(m.size() - 1));
  return r.string();
}

// Builds an argument buffer the way the application does: engine_vec_new(8),
// grown with engine_vec_resize.
struct ArgBuffer {
  std::uint8_t* data = engine_vec_new(8);
  std::int32_t capacity = 8;
  std::int32_t written = 0;

  // Grows even when the bytes would fit exactly, so written stays below capacity. A second 4-byte
  // value in a new buffer gives 4 + 4 >= 8 and a capacity of max(16, 9) = 16. The spare byte lets
  // a test claim one byte more than it wrote and stay inside the allocation.
  void put(const void* p, std::int32_t n) {
    if (written + n >= capacity) {
      const std::int32_t grown = std::max(capacity * 2, written + n + 1);
      data = engine_vec_resize(data, capacity, grown);
      capacity = grown;
    }
    // An empty source may have a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (n > 0) std::memcpy(data + written, p, static_cast<std::size_t>(n));
    written += n;
  }
  void i32(std::int32_t v) { put(&v, 4); }
  void f32(float v) { put(&v, 4); }
  void string(const std::string& s) {
    i32(static_cast<std::int32_t>(s.size()));
    put(s.data(), static_cast<std::int32_t>(s.size()));
  }
  // Hands the buffer over to the engine, which frees it, so this object must not be written or
  // sent again.
  void send(std::int32_t id, std::int64_t port) { engine_dispatch(id, port, data, capacity, written); }
};

// Test handler on id 3: (list<f32>, sink text, f32 mode). Mode 0 succeeds
// with the sum, 1 fails after two progress items, 2 throws.
Work decode_probe(ArgReader& in) {
  // The reads follow the wire order on the dispatching thread; the returned lambda runs later on a
  // job thread. It keeps its own copy of the sink, which goes when the Work is dropped.
  std::vector<float> values = in.list_f32();
  StreamSink sink = in.sink();
  const float mode = in.f32();
  return [values = std::move(values), sink, mode]() -> Message {
    sink.add(bridge_codec::ok_message(ClusterProgress{"probe", 1, 2, 0.5, "一"}));
    if (mode == 2) throw std::out_of_range("index out of range in probe");
    sink.add(bridge_codec::ok_message(ClusterProgress{"probe", 2, 2, 1.0, "二"}));
    if (mode == 1) return bridge_codec::wire_message_err_text(zv::make_error("探针失败"));
    double sum = 0;
    for (float v : values) sum += v;
    return bridge_codec::ok_message(sum);
  };
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_register_post_function(&PostedMessages::post);
    previous_ = testing_replace_operation(OperationId::calculate_similarity, &decode_probe);
  }
  void TearDown() override { testing_replace_operation(OperationId::calculate_similarity, previous_); }

  // Sends the probe call; returns {reply port, sink port}.
  std::pair<std::int64_t, std::int64_t> probe(float mode, std::int32_t extra_written = 0) {
    const std::int64_t reply = testing::fresh_port();
    const std::int64_t sink = testing::fresh_port();
    ArgBuffer b;
    b.i32(2);
    b.f32(1.5f);
    b.f32(2.0f);
    b.string(std::to_string(sink));
    b.f32(mode);
    // Only the claimed count is shifted; the encoded bytes and the capacity stay as they are.
    // Reads are bounded by capacity, so decoding succeeds with either shift and finish is what
    // rejects the call.
    engine_dispatch(3, reply, b.data, b.capacity, b.written + extra_written);
    return {reply, sink};
  }

  Decoder previous_ = nullptr;
};

// Operation 3 through the dispatcher with its own work: the plain dot
// product of two vectors, or "Length mismatch".
TEST(CalculateSimilarity, DotProductOrLengthMismatch) {
  engine_register_post_function(&PostedMessages::post);
  struct Case {
    std::vector<float> a, b;
    std::optional<double> value;  // none: fails
  };
  for (const Case& c : {Case{{1, 2, 3}, {4, 5, 6}, 32.0}, Case{{0.6f, 0.8f}, {0.6f, 0.8f}, 1.0},
                        Case{{1, 2}, {1, 2, 3}, std::nullopt}, Case{{}, {}, -0.0}}) {
    SCOPED_TRACE(c.a.size());
    const std::int64_t port = testing::fresh_port();
    ArgBuffer args;
    for (const std::vector<float>* v : {&c.a, &c.b}) {
      args.i32(static_cast<std::int32_t>(v->size()));
      for (float x : *v) args.f32(x);
    }
    args.send(3, port);
    const auto got = PostedMessages::get().wait(port);
    ASSERT_EQ(got.size(), 1u);
    ArgReader r(got[0].data() + 1, static_cast<std::int32_t>(got[0].size() - 1),
                static_cast<std::int32_t>(got[0].size() - 1));
    if (!c.value) {
      EXPECT_EQ(got[0][0], ZV_ACTION_ERROR);
      EXPECT_EQ(r.string(), "Length mismatch");
      continue;
    }
    ASSERT_EQ(got[0][0], ZV_ACTION_OK);
    const double value = r.f64();
    EXPECT_NEAR(value, *c.value, 1e-6);
    // EXPECT_NEAR cannot tell -0.0 from 0.0, so the sign bit is checked on its own. -0.0 == 0
    // holds, which is what selects the empty case here.
    if (*c.value == 0) {
      EXPECT_TRUE(std::signbit(value)) << "two empty vectors give negative zero";
    }
  }
}

TEST_F(Dispatch, SelfTestOperationsAnswerWithTheirTexts) {
  struct Case {
    std::int32_t id;
    const char* text;
  };
  for (const Case c : {Case{124, "FFI OK"}, Case{41, "v0.1.0"}}) {
    const std::int64_t port = testing::fresh_port();
    ArgBuffer b;  // no arguments: written 0, capacity 8
    b.send(c.id, port);
    const auto got = PostedMessages::get().wait(port);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], ZV_ACTION_OK);
    EXPECT_EQ(text_payload(got[0]), c.text);
  }
}

TEST_F(Dispatch, UnknownIdsAreAnsweredWithAFault) {
  for (std::int32_t id : {0, 128, -1}) {
    SCOPED_TRACE(id);
    const std::int64_t port = testing::fresh_port();
    ArgBuffer().send(id, port);
    const auto got = PostedMessages::get().wait(port);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], ZV_ACTION_FAULT);
    EXPECT_NE(text_payload(got[0]).find(std::to_string(id)), std::string::npos);
  }
}

// Default arguments of every listed operation, encoded as the application
// would (a sink as its port text).
using ArgumentEncoder = Message (*)(std::int64_t sink_port);

template <typename Args>
struct DefaultArguments;
template <typename... T>
struct DefaultArguments<std::tuple<T...>> {
  static Message encode(std::int64_t sink_port) {
    WireWriter w;
    // Takes the type wrapped in type_identity, so no value has to be built to select it. The comma
    // fold below runs left to right, which keeps the argument order.
    auto one = [&]<typename U>(std::type_identity<U>) {
      if constexpr (kIsSink<U>) {
        w.string(std::to_string(sink_port));
      } else {
        w.write(U{});
      }
    };
    (one(std::type_identity<T>{}), ...);
    (void)one;
    return std::move(w).take();
  }
};

template <std::int32_t... I>
constexpr std::array<ArgumentEncoder, kOperationCount> default_encoders(std::integer_sequence<std::int32_t, I...>) {
  return {&DefaultArguments<typename Operation<static_cast<OperationId>(I + 1)>::Args>::encode...};
}
constexpr auto kDefaultArguments = default_encoders(std::make_integer_sequence<std::int32_t, kOperationCount>{});

TEST(OperationList, EveryOperationDecodesItsArgumentsExactly) {
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    Message args = kDefaultArguments[op.id - 1](testing::fresh_port());
    const auto size = static_cast<std::int32_t>(args.size());
    {
      ArgReader in(args.data(), size, size);
      EXPECT_NO_THROW(check_arguments(op.id, in));
      EXPECT_NO_THROW(in.finish());
    }
    if (size > 0) {
      // Capacity is cut along with the written count, because reads are bounded by capacity: with
      // only the count reduced, the last read would still succeed and the error would come from
      // finish instead.
      ArgReader short_by_one(args.data(), size - 1, size - 1);
      EXPECT_THROW(check_arguments(op.id, short_by_one), WireFault);
    }
    // push_back may move the bytes, so a new reader is made over them. Decoding stops before the
    // extra byte without complaint and finish is what reports it.
    args.push_back(0);
    ArgReader in(args.data(), size + 1, size + 1);
    check_arguments(op.id, in);
    EXPECT_THROW(in.finish(), WireFault);
  }
}

TEST_F(Dispatch, OperationsWithoutWorkCheckTheirArgumentsAndAnswerNotAvailable) {
  int unregistered = 0;
  for (const auto& op : kOperations) {
    if (find_operation(op.id) != nullptr) continue;
    ++unregistered;
    SCOPED_TRACE(op.name);
    const std::int64_t port = testing::fresh_port();
    const Message args = kDefaultArguments[op.id - 1](testing::fresh_port());
    ArgBuffer b;
    b.put(args.data(), static_cast<std::int32_t>(args.size()));
    b.send(op.id, port);
    const auto got = PostedMessages::get().wait(port);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], op.fallible ? ZV_ACTION_ERROR : ZV_ACTION_FAULT);
    EXPECT_EQ(text_payload(got[0]), not_available_text(op.id));
    EXPECT_NE(not_available_text(op.id).find(std::string(op.name)), std::string::npos);

    // A malformed call of the same operation is a fault about the bytes.
    const std::int64_t bad = testing::fresh_port();
    ArgBuffer extra;
    extra.put(args.data(), static_cast<std::int32_t>(args.size()));
    // Four unread bytes make finish throw before the not-available reply is built, so the fault
    // must not contain the opening words of that text.
    extra.i32(7);
    extra.send(op.id, bad);
    const auto fault = PostedMessages::get().wait(bad);
    ASSERT_EQ(fault.size(), 1u);
    EXPECT_EQ(fault[0][0], ZV_ACTION_FAULT);
    EXPECT_EQ(text_payload(fault[0]).find("此版本"), std::string::npos);
  }
  // Once every operation has its work there is no such call left to make.
  if (unregistered == 0) {
    GTEST_SKIP() << "every operation has its work";
  }
}

TEST_F(Dispatch, SuccessStreamsItemsThenEndsBeforeTheReply) {
  const auto [reply, sink] = probe(0);
  const auto result = PostedMessages::get().wait(reply);
  const auto items = PostedMessages::get().wait(sink, 3);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0], testing::message_bytes(bridge_codec::ok_message(3.5)));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0][0], ZV_ACTION_OK);
  EXPECT_EQ(items[1][0], ZV_ACTION_OK);
  EXPECT_EQ(items[2], Bytes{ZV_ACTION_END_OF_STREAM});
  // arrival lists port and action pairs in posting order and is read under its mutex, as job
  // threads may still post. run_job resets the work, and the sink copy in it, before it posts the
  // reply, so the end must have the lower index.
  auto& p = PostedMessages::get();
  std::lock_guard lock(p.mutex);
  std::size_t end_at = 0, reply_at = 0;
  for (std::size_t i = 0; i < p.arrival.size(); ++i) {
    if (p.arrival[i].first == sink && p.arrival[i].second == ZV_ACTION_END_OF_STREAM) end_at = i;
    if (p.arrival[i].first == reply) reply_at = i;
  }
  EXPECT_LT(end_at, reply_at);
}

// Mode 1 posts two items and returns an error; mode 2 posts one item and throws. Counting the end,
// the streams hold 3 and 2 messages. The thrown exception becomes a fault with its what() text.
TEST_F(Dispatch, FailedOrFaultingWorkStillEndsItsStream) {
  {
    const auto [reply, sink] = probe(1);
    const auto result = PostedMessages::get().wait(reply);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0][0], ZV_ACTION_ERROR);
    EXPECT_EQ(text_payload(result[0]), "探针失败");
    const auto items = PostedMessages::get().wait(sink, 3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items.back(), Bytes{ZV_ACTION_END_OF_STREAM});
  }
  {
    const auto [reply, sink] = probe(2);
    const auto result = PostedMessages::get().wait(reply);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0][0], ZV_ACTION_FAULT);
    EXPECT_EQ(text_payload(result[0]), "index out of range in probe");
    const auto items = PostedMessages::get().wait(sink, 2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.back(), Bytes{ZV_ACTION_END_OF_STREAM});
  }
}

TEST_F(Dispatch, MalformedBuffersFaultWithoutRunningTheJob) {
  struct Case {
    const char* name;
    std::int32_t extra_written;
  };
  // Say the arguments take N bytes: finish compares position N with N + 1 or N - 1 and throws in
  // either case. The decoded Work is then destroyed without being queued, and its sink copy goes
  // with it.
  for (const Case c : {Case{"one byte more written", 1}, Case{"one byte short", -1}}) {
    SCOPED_TRACE(c.name);
    const auto [reply, sink] = probe(0, c.extra_written);
    const auto result = PostedMessages::get().wait(reply);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0][0], ZV_ACTION_FAULT);
    // The sink was decoded, so its stream ends; no item was ever posted.
    const auto items = PostedMessages::get().wait(sink, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], Bytes{ZV_ACTION_END_OF_STREAM});
  }
}

TEST_F(Dispatch, BadSinkTextOrBadUtf8IsAFault) {
  // The fault comes from decoding, before a job is queued. In the last text 0xC3 opens a two-byte
  // UTF-8 sequence, but 0x28 is not a continuation byte.
  for (const std::string& sink_text : {std::string("-"), std::string(""), std::string("12x"), std::string("\xC3\x28")}) {
    const std::int64_t reply = testing::fresh_port();
    ArgBuffer b;
    b.i32(0);
    b.string(sink_text);
    b.f32(0);
    b.send(3, reply);
    const auto result = PostedMessages::get().wait(reply);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0][0], ZV_ACTION_FAULT);
  }
}

TEST_F(Dispatch, ClosedPortDropsTheReplyAndLaterCallsStillWork) {
  auto& p = PostedMessages::get();
  // Refusals from earlier tests are already counted, so the check is relative to them. The reply
  // is posted from a job thread, hence the wait for the count to rise.
  const int refused_before = p.wait_refused(0);
  const std::int64_t closed = testing::fresh_port();
  p.close(closed);
  ArgBuffer().send(124, closed);
  EXPECT_EQ(p.wait_refused(refused_before + 1), refused_before + 1);
  const std::int64_t open = testing::fresh_port();
  ArgBuffer().send(124, open);
  EXPECT_EQ(p.wait(open).size(), 1u);
}

// Test works on operation 82's arguments (bytes, bool, u32): each waits until
// engine_dispatch has returned, then echoes its bytes. A view of a buffer
// freed at dispatch would read freed memory there.
std::atomic<bool> g_view_probe_dispatched{false};
std::atomic<int> g_view_probe_runs{0};

// Polls for at most 10000 sleeps of 1 ms, roughly ten seconds, then goes on, so a flag that is
// never set cannot hang the job thread.
void view_probe_wait_for_dispatch() {
  for (int i = 0; i < 10000 && !g_view_probe_dispatched.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ++g_view_probe_runs;
}

// The parameter keeps its share in the call's buffer until return, so the result copies the bytes
// out.
zv::Result<Bytes> view_probe_echo_view(ArgBytes picture, bool, std::uint32_t) {
  view_probe_wait_for_dispatch();
  return Bytes(picture.span().begin(), picture.span().end());
}

zv::Result<Bytes> view_probe_echo_vector(Bytes picture, bool, std::uint32_t) {
  view_probe_wait_for_dispatch();
  return picture;
}

TEST_F(Dispatch, BytesArgumentsOutliveTheDispatchUntilTheJobLetsGo) {
  constexpr auto kOp = OperationId::optimal_group_photo_prepare_ai_inpaint_reference;
  struct Case {
    const char* name;
    Decoder decoder;
    std::int32_t size;
    std::int32_t extra_written;  // 1: a trailing byte, the work must not run
  };
  const Decoder view = &bind_work<kOp, &view_probe_echo_view>;
  const Decoder vector = &bind_work<kOp, &view_probe_echo_vector>;
  const Decoder previous = testing_replace_operation(kOp, nullptr);
  // The empty case takes no share: arg_bytes returns an empty ArgBytes before it lends, and
  // release frees the buffer during dispatch. The last case fails in finish.
  for (const Case c : {Case{"view, 1 MB", view, 1 << 20, 0}, Case{"view, one byte", view, 1, 0},
                       Case{"view, empty", view, 0, 0}, Case{"vector, 1 MB", vector, 1 << 20, 0},
                       Case{"view, trailing byte", view, 1 << 20, 1}}) {
    SCOPED_TRACE(c.name);
    testing_replace_operation(kOp, c.decoder);
    g_view_probe_dispatched = false;
    const int runs_before = g_view_probe_runs.load();
    Bytes sent(static_cast<std::size_t>(c.size));
    // Gives 3, 10, 17 and so on, wrapping modulo 256: index 36 holds 255 and index 37 holds 6.
    // Neighbouring bytes differ, so an echo shifted by one or overwritten with a constant would
    // show.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + 3);
    ArgBuffer b;
    b.i32(c.size);
    b.put(sent.data(), c.size);
    const std::uint8_t gpt = 1;
    b.put(&gpt, 1);
    b.i32(512);
    const std::int64_t port = testing::fresh_port();
    engine_dispatch(static_cast<std::int32_t>(kOp), port, b.data, b.capacity, b.written + c.extra_written);
    // Likely to land where a buffer freed too early was.
    const Bytes scribble(static_cast<std::size_t>(b.capacity), 0xEE);
    // Set after the scribble is allocated and filled, so the work reads its bytes only once a
    // freed block could have been reused.
    g_view_probe_dispatched = true;
    const auto got = PostedMessages::get().wait(port);
    ASSERT_EQ(got.size(), 1u);
    if (c.extra_written != 0) {
      EXPECT_EQ(got[0][0], ZV_ACTION_FAULT);
      EXPECT_EQ(g_view_probe_runs.load(), runs_before);
      continue;
    }
    ASSERT_EQ(got[0][0], ZV_ACTION_OK);
    ArgReader r(got[0].data() + 1, static_cast<std::int32_t>(got[0].size() - 1),
                static_cast<std::int32_t>(got[0].size() - 1));
    EXPECT_EQ(r.bytes(), sent);
  }
  testing_replace_operation(kOp, previous);
}

// Read without the call's buffer (nothing to share), a bytes argument is a
// copy that stays valid after its source is gone.
TEST(ArgBytesRead, WithoutTheCallBufferIsACopy) {
  // The length 3 as four little-endian bytes, then the text. Being on the heap, the source can be
  // destroyed before the comparison.
  auto source = std::make_unique<Bytes>(Bytes{3, 0, 0, 0, 'a', 'b', 'c'});
  ArgReader r(source->data(), static_cast<std::int32_t>(source->size()), static_cast<std::int32_t>(source->size()));
  const ArgBytes bytes = r.arg_bytes();
  r.finish();
  source.reset();
  EXPECT_EQ(static_cast<Bytes>(bytes), (Bytes{'a', 'b', 'c'}));
}

TEST(Registry, NoOperationIsRegisteredTwice) { EXPECT_EQ(registration_conflicts(), 0); }

TEST(ByteBuffer, GrowsKeepingItsBytesAndHandlesLengthZero) {
  std::uint8_t* p = engine_vec_new(0);
  ASSERT_NE(p, nullptr);
  // An old length of 0 makes the resize a new, zeroed allocation. Bytes added by a later growth
  // are unset, so after the next resize only the marked bytes are compared.
  p = engine_vec_resize(p, 0, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + 4), std::vector<std::uint8_t>(4, 0));
  p[0] = 9, p[3] = 7;
  p = engine_vec_resize(p, 4, 1 << 20);  // large enough to move
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[3], 7);
  p[(1 << 20) - 1] = 5;
  // Frees the block and returns the placeholder, so the free with length 0 below has nothing to
  // do.
  p = engine_vec_resize(p, 1 << 20, 0);
  ASSERT_NE(p, nullptr);
  engine_vec_free(p, 0);
}

TEST(ContentHash, IsTheBridgeDescriptionHash) {
  // Both lines check the same 32 bits, first signed and then unsigned: -2065862632 + 4294967296 =
  // 2229104664, which is 0x84DD7018.
  EXPECT_EQ(engine_content_hash(), -2065862632);
  EXPECT_EQ(static_cast<std::uint32_t>(engine_content_hash()), 0x84DD7018u);
}

}  // namespace
}  // namespace zv::bridge

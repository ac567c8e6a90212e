/*
 * Pins the byte format shared by WireWriter, ArgReader and the reply builders. Some tests compare
 * written messages with literal bytes, others read bytes back or feed the reader malformed ones
 * and expect a WireFault. The port text parser of the stream sink is covered here too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bridge/arg_reader.hpp"
#include "bridge/bridge_records.hpp"
#include "bridge/result_messages.hpp"
#include "bridge/stream_sink.hpp"
#include "bridge/testing/posted_messages.hpp"
#include "bridge/wire_fault.hpp"
#include "bridge/wire_writer.hpp"

namespace zv::bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Passes the size twice, as capacity and as bytes written, so finish() expects the whole array to
// be read.
ArgReader reader_over(const Bytes& b) {
  return ArgReader(b.data(), static_cast<std::int32_t>(b.size()), static_cast<std::int32_t>(b.size()));
}

TEST(WireWriter, WritesTextsListsAndOptionalsInTheirByteForm) {
  // Made without an action byte, so the output is payload alone.
  WireWriter w;
  w.string("");
  w.list_f32({});
  w.optional(std::optional<float>{}, [&](float f) { w.f32(f); });
  w.string("abc");
  w.optional(std::optional<std::uint32_t>{7}, [&](std::uint32_t v) { w.u32(v); });
  // The nine zeros are the empty text's count (4), the empty list's count (4) and the absent
  // optional's presence byte (1). Then come count 3 with abc, and presence 1 with 7 as a
  // little-endian u32.
  const Bytes expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 1, 7, 0, 0, 0};
  EXPECT_EQ(testing::message_bytes(std::move(w).take()), expected);
}

TEST(ArgReader, ReadsWhatTheWriterWrote) {
  WireWriter w;
  w.boolean(true);
  w.u8(200);
  w.i32(-5);
  w.u32(0xFFFFFFFFu);
  w.i64(std::numeric_limits<std::int64_t>::min());
  w.u64(std::numeric_limits<std::uint64_t>::max());
  w.f32(0.1f);
  w.f64(-2.5);
  w.string("人像");
  w.bytes(Bytes{9, 8, 7});
  w.list_i32({1, -2, 3});
  w.list(std::vector<std::string>{"a", "bc"}, [&](const std::string& s) { w.string(s); });
  const Bytes b = testing::message_bytes(std::move(w).take());
  // Values carry no type tags, so the reads below must follow the order of the writes. The limits
  // of the 64-bit types and 0xFFFFFFFF would expose a wrong width or sign.
  ArgReader r = reader_over(b);
  EXPECT_TRUE(r.boolean());
  EXPECT_EQ(r.u8(), 200);
  EXPECT_EQ(r.i32(), -5);
  EXPECT_EQ(r.u32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(r.u64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(r.f32(), 0.1f);
  EXPECT_EQ(r.f64(), -2.5);
  EXPECT_EQ(r.string(), "人像");
  // The parentheses are needed: the preprocessor would otherwise split the macro's arguments at
  // the commas inside the braces.
  EXPECT_EQ(r.bytes(), (Bytes{9, 8, 7}));
  EXPECT_EQ(r.list_i32(), (std::vector<std::int32_t>{1, -2, 3}));
  EXPECT_EQ(r.list_string(), (std::vector<std::string>{"a", "bc"}));
  EXPECT_NO_THROW(r.finish());
}

TEST(ArgReader, NonZeroPresenceAndBoolBytesReadAsSet) {
  // 7 is the presence byte, 00 00 80 3F is 1.0f in little-endian order, and 0x7F is the boolean.
  const Bytes b = {7, 0, 0, 0x80, 0x3F, 0x7F};
  ArgReader r = reader_over(b);
  const auto v = r.optional([&] { return r.f32(); });
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, 1.0f);
  EXPECT_TRUE(r.boolean());
}

TEST(ArgReader, NegativeCountGivesEmptyTextAndConsumesOnlyTheCount) {
  Bytes b(4);
  const std::int32_t n = -5;
  std::memcpy(b.data(), &n, 4);
  ArgReader r = reader_over(b);
  EXPECT_EQ(r.string(), "");
  // Only the four count bytes are used up: -5 must not move the position backwards.
  EXPECT_EQ(r.position(), 4u);
  EXPECT_NO_THROW(r.finish());
}

TEST(ArgReader, MalformedInputIsAFault) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Each row is read as a list of texts, so its first four bytes are the element count. In the
  // first row the second text declares 5 bytes with one left; in the last, two bytes are too few
  // for a count.
  const Case cases[] = {
      // list<string> of two whose second element runs past the end
      {"short list element", {2, 0, 0, 0, 1, 0, 0, 0, 'x', 5, 0, 0, 0, 'y'}},
      {"invalid UTF-8", {2, 0, 0, 0, 0xC3, 0x28}},
      {"surrogate in UTF-8", {3, 0, 0, 0, 0xED, 0xA0, 0x80}},
      {"truncated count", {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArgReader r = reader_over(c.bytes);
    EXPECT_THROW(r.list_string(), WireFault);
  }
}

TEST(ArgReader, HugeDeclaredCountFailsWithoutAllocating) {
  // The count is 0x7FFFFFFF, over 8 GB of floats, with two bytes left. A failed allocation would
  // throw another type than WireFault and fail the test.
  const Bytes b = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
  ArgReader r = reader_over(b);
  EXPECT_THROW(r.list_f32(), WireFault);
}

TEST(ArgReader, FinishRequiresExactlyTheWrittenBytes) {
  const Bytes b = {1, 0, 0, 0, 0, 0, 0, 0};  // capacity 8
  {
    // The arguments are the data, its capacity and the bytes written. Reading is bounded by the
    // capacity, so in the second block an i32 gets past the 3 written bytes and it is finish()
    // that throws.
    ArgReader r(b.data(), 8, 5);  // one byte more written than an i32 takes
    r.i32();
    EXPECT_THROW(r.finish(), WireFault);
  }
  {
    ArgReader r(b.data(), 8, 3);  // an i32 reads into the spare allocation
    r.i32();
    EXPECT_THROW(r.finish(), WireFault);
  }
  {
    ArgReader r(b.data(), 8, 0);  // no arguments, nothing written
    EXPECT_NO_THROW(r.finish());
  }
}

TEST(SinkText, AcceptsSignedDecimalsWithinRangeOnly) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t port;
  };
  // The port counts only in rows marked true. The two limits pass, and one above the maximum
  // fails; signs without digits, spaces and fractions are refused, while leading zeros are
  // accepted.
  const Case cases[] = {
      {"42", true, 42},
      {"+42", true, 42},
      {"007", true, 7},
      {"-12", true, -12},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"12a", false, 0},
      {" 12", false, 0},
      {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(parse_sink_port(c.text), c.port);
    } else {
      EXPECT_THROW(parse_sink_port(c.text), WireFault);
    }
  }
}

TEST(ResultMessages, ActionBytesAndPayloads) {
  EXPECT_EQ(testing::message_bytes(bridge_codec::wire_message_ok_unit()), Bytes{0});
  EXPECT_EQ(testing::message_bytes(bridge_codec::wire_message_err_unit()), Bytes{1});
  EXPECT_EQ(testing::message_bytes(bridge_codec::wire_message_err_text(zv::make_error("ab"))), (Bytes{1, 2, 0, 0, 0, 'a', 'b'}));
  EXPECT_EQ(testing::message_bytes(bridge_codec::wire_message_fault("x")), (Bytes{3, 1, 0, 0, 0, 'x'}));
  EXPECT_EQ(testing::message_bytes(bridge_codec::ok_message(std::uint64_t{5})), (Bytes{0, 5, 0, 0, 0, 0, 0, 0, 0}));
  // 640 is 0x0280 and 480 is 0x01E0, each an i32-sized field with its low byte first.
  EXPECT_EQ(testing::message_bytes(bridge_codec::ok_message(ImageDimensions{640, 480})), (Bytes{0, 0x80, 2, 0, 0, 0xE0, 1, 0, 0}));
  // The first 0 is the action, the second says that the optional is absent.
  EXPECT_EQ(testing::message_bytes(bridge_codec::ok_message(std::optional<Bytes>{})), (Bytes{0, 0}));
}

TEST(ResultMessages, ClusterProgressLayout) {
  const Bytes m = testing::message_bytes(bridge_codec::ok_message(ClusterProgress{"image_to_pdf", 3, 10, 0.3, "m"}));
  // The expected bytes are put together from single values, with the length 12 of image_to_pdf
  // written by hand, so the check does not lean on the text writer or the record's own encoder. A
  // change of field order fails here.
  WireWriter w(0);
  w.i32(12);
  for (char c : std::string("image_to_pdf")) w.u8(static_cast<std::uint8_t>(c));
  w.u64(3);
  w.u64(10);
  w.f64(0.3);
  w.i32(1);
  w.u8('m');
  EXPECT_EQ(m, testing::message_bytes(std::move(w).take()));
}

}  // namespace
}  // namespace zv::bridge

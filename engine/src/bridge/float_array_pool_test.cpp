/*
 * Checks the handle pool on its own and then through the exports and the record codec. The first
 * tests build a local pool, so ids start at 1 and counts are exact. The last two work on the
 * process-wide instance, because the exports and codecs reach that one; they therefore compare
 * against a size taken beforehand or look at their own ids. The round trip plays the application's
 * part by reading the engine's message and writing a reply from it by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "api/engine_exports.hpp"
#include "bridge/arg_reader.hpp"
#include "bridge/face_parsing_data.hpp"
#include "bridge/float_array_pool.hpp"
#include "bridge/wire_fault.hpp"
#include "bridge/wire_writer.hpp"

namespace zv::bridge {
namespace {

FloatArray2D map_of(float v) { return FloatArray2D{2, 2, {v, v, v, v}}; }

TEST(FloatArrayPool, IdsStartAtOneAndWrapAfterTheLastId) {
  FloatArrayPool pool;
  EXPECT_EQ(pool.put(map_of(1)), 1u);
  EXPECT_EQ(pool.put(map_of(2)), 2u);
  // Jumps to the end of the range: this put takes kLastId and sets the counter back to 1.
  pool.testing_set_next_id(FloatArrayPool::kLastId);
  EXPECT_EQ(pool.put(map_of(3)), FloatArrayPool::kLastId);
  // 1 and 2 are still held, so the wrapped counter skips them.
  EXPECT_EQ(pool.put(map_of(4)), 3u);
  EXPECT_TRUE(pool.release(1));
  // Id 1 is free again after the release, so a counter set back to 1 hands it out anew, although 2
  // and 3 are still held.
  pool.testing_set_next_id(1);
  EXPECT_EQ(pool.put(map_of(5)), 1u);
}

TEST(FloatArrayPool, ReleaseDropsTheLastReferenceOnce) {
  FloatArrayPool pool;
  const auto id = pool.put(map_of(1));
  EXPECT_TRUE(pool.retain(id));
  EXPECT_EQ(pool.references(id), 2);
  EXPECT_TRUE(pool.release(id));
  EXPECT_TRUE(pool.release(id));
  EXPECT_EQ(pool.size(), 0u);
  EXPECT_FALSE(pool.release(id));  // a broken contract, survived
  EXPECT_FALSE(pool.retain(id));
}

TEST(FloatArrayPool, TakeMovesTheArrayOutOfThePool) {
  FloatArrayPool pool;
  const auto id = pool.put(map_of(7));
  const FloatArray2D a = pool.take(id);
  EXPECT_EQ(a.rows, 2u);
  EXPECT_EQ(a.at(1, 1), 7.0f);
  EXPECT_EQ(pool.size(), 0u);
  EXPECT_FALSE(pool.release(id));
  // A take uses the id up just as a last release does, so a second one finds no entry.
  EXPECT_THROW(pool.take(id), WireFault);
}

TEST(FloatArrayPool, TakingASharedHandleFaultsAndConsumesTheHandedReference) {
  FloatArrayPool pool;
  const auto id = pool.put(map_of(1));
  pool.retain(id);
  // The count goes from 2 to 1: the failed take drops one reference and leaves the array in the
  // pool.
  EXPECT_THROW(pool.take(id), WireFault);
  EXPECT_EQ(pool.references(id), 1);  // the application's own copy remains
}

TEST(FloatArrayPool, ExportsIgnoreUnknownIds) {
  // This id lies above kLastId, where the wrapping counter does not go.
  engine_handle_retain(0x7FFFFFFE);
  engine_handle_release(0x7FFFFFFE);
  const auto id = FloatArrayPool::instance().put(map_of(1));
  engine_handle_retain(id);
  engine_handle_release(id);
  // One reference from put and one from retain: the second release brings the count to 0 and
  // removes the entry.
  engine_handle_release(id);
  EXPECT_FALSE(FloatArrayPool::instance().references(id).has_value());
}

TEST(FaceParsingData, RoundTripsThroughThePoolAndKeepsTheLaterDuplicate) {
  auto& pool = FloatArrayPool::instance();
  const std::size_t before = pool.size();
  FaceParsingData data;
  for (std::uint64_t c : {1u, 4u, 11u, 12u}) data.classMaps.emplace_back(c, make_float_array(map_of(static_cast<float>(c))));
  data.affine = {1, 0, 5, 0, 1, 6};
  WireWriter out;
  out.write(data);
  const Message engine_form = std::move(out).take();
  EXPECT_EQ(pool.size(), before + 4);

  // The application sends back class index and object id only.
  ArgReader r(engine_form.data(), static_cast<std::int32_t>(engine_form.size()),
              static_cast<std::int32_t>(engine_form.size()));
  const std::int32_t n = r.i32();
  ASSERT_EQ(n, 4);
  WireWriter back;
  // The list length comes before its entries, so the extra map added after the loop is counted
  // here already: 5.
  back.i32(n + 1);
  std::set<std::uint64_t> ids;
  std::uint64_t first_id = 0;
  for (int k = 0; k < n; ++k) {
    const std::uint64_t class_index = r.u64();
    const std::uint64_t id = r.u64();
    EXPECT_EQ(r.i32(), FloatArrayPool::kSizeHint);
    ids.insert(id);
    if (k == 0) first_id = id;
    back.u64(class_index);
    back.u64(id);
  }
  EXPECT_EQ(ids.size(), 4u);
  // Class 1 named again with a fresh array: the later one wins.
  const std::uint64_t extra = pool.put(map_of(99));
  back.u64(1);
  back.u64(extra);
  // The affine values follow the maps in the message and are copied over unchanged.
  back.list_f32(r.list_f32());
  const Message app_form = std::move(back).take();
  ArgReader in(app_form.data(), static_cast<std::int32_t>(app_form.size()), static_cast<std::int32_t>(app_form.size()));
  const FaceParsingData decoded = in.read<FaceParsingData>();
  EXPECT_NO_THROW(in.finish());
  EXPECT_EQ(decoded.classMaps.size(), 5u);  // as sent; lookups take the later of a class
  ASSERT_NE(class_map(decoded, 1), nullptr);
  EXPECT_EQ(class_map(decoded, 1)->at(0, 0), 99.0f);
  EXPECT_EQ(class_map(decoded, 12)->at(0, 0), 12.0f);
  EXPECT_EQ(decoded.affine, (std::vector<float>{1, 0, 5, 0, 1, 6}));
  // Five arrays were taken out, the four encoded and the extra one; the overridden map of class 1
  // leaves the pool too.
  EXPECT_EQ(pool.size(), before);
  EXPECT_FALSE(pool.references(first_id).has_value());
}

}  // namespace
}  // namespace zv::bridge

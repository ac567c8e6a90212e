/*
 * Looks up class maps and swaps them for pool ids on the wire.
 */
#include "bridge/face_parsing_data.hpp"

#include "bridge/float_array_pool.hpp"

namespace zv::bridge {

const FloatArray2D* class_map(const FaceParsingData& data, std::uint64_t class_index) {
  const FloatArray2D* found = nullptr;
  for (const auto& [index, map] : data.classMaps) {
    // The search runs on after a match, so a later entry wins; a null map never hides an earlier
    // one.
    if (index == class_index && map) found = &map->array;
  }
  return found;
}

}  // namespace zv::bridge

namespace zv::wire {

void Codec<bridge::FloatArrayRef>::encode(Writer& w, const bridge::FloatArrayRef& map) {
  // A null map still takes a pool entry, holding an empty array.
  w.u64(bridge::FloatArrayPool::instance().put(map ? std::move(map->array) : bridge::FloatArray2D{}));
  w.i32(bridge::FloatArrayPool::kSizeHint);
}

bridge::FloatArrayRef Codec<bridge::FloatArrayRef>::decode(Reader& r) {
  return bridge::make_float_array(bridge::FloatArrayPool::instance().take(r.u64()));
}

}  // namespace zv::wire

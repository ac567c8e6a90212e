#include "bridge/face_parsing_data.hpp"

#include "bridge/float_array_pool.hpp"

namespace zv::bridge {

const FloatArray2D* class_map(const FaceParsingData& data, std::uint64_t class_index) {
  for (const auto& [index, map] : data.classMaps) {
    if (index == class_index && map) return &map->array;
  }
  return nullptr;
}

}  // namespace zv::bridge

namespace zv::wire {

void Codec<bridge::FaceParsingData>::encode(Writer& w, const bridge::FaceParsingData& v) {
  auto& pool = bridge::FloatArrayPool::instance();
  w.count(v.classMaps.size());
  for (const auto& [class_index, map] : v.classMaps) {
    w.u64(class_index);
    w.u64(pool.put(map ? std::move(map->array) : bridge::FloatArray2D{}));
    w.i32(bridge::FloatArrayPool::kSizeHint);
  }
  w.list_f32(v.affine);
}

bridge::FaceParsingData Codec<bridge::FaceParsingData>::decode(Reader& r) {
  bridge::FaceParsingData data;
  const std::int32_t n = r.i32();
  for (std::int32_t k = 0; k < n; ++k) {
    const std::uint64_t class_index = r.u64();
    auto map = bridge::make_float_array(bridge::FloatArrayPool::instance().take(r.u64()));
    bool replaced = false;
    for (auto& entry : data.classMaps) {
      if (entry.first == class_index) {
        entry.second = map;
        replaced = true;
      }
    }
    if (!replaced) data.classMaps.emplace_back(class_index, std::move(map));
  }
  data.affine = r.list_f32();
  return data;
}

}  // namespace zv::wire

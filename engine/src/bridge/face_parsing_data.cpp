#include "bridge/face_parsing_data.hpp"

#include "bridge/float_array_pool.hpp"

namespace zv::bridge {

void wire_encode_face_parsing_data(WireWriter& w, FaceParsingData data) {
  auto& pool = FloatArrayPool::instance();
  w.count(data.class_maps.size());
  for (auto& [class_index, array] : data.class_maps) {
    w.u64(class_index);
    w.u64(pool.put(std::move(array)));
    w.i32(FloatArrayPool::kSizeHint);
  }
  w.list_f32(data.affine);
}

FaceParsingData wire_decode_face_parsing_data(ArgReader& r) {
  FaceParsingData data;
  const std::int32_t n = r.i32();
  for (std::int32_t k = 0; k < n; ++k) {
    const std::uint64_t class_index = r.u64();
    data.class_maps.insert_or_assign(class_index, r.take_float_array());
  }
  data.affine = r.list_f32();
  return data;
}

}  // namespace zv::bridge

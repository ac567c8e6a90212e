#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/arg_reader.hpp"

// Decoding primitives of the wire entries, by the names the record decoders
// are built from. Each throws WireFault on a short read or bad text.
namespace zv::bridge_codec {

using bridge::ArgReader;

inline std::string wire_decode_string(ArgReader& r) { return r.string(); }
inline std::vector<std::string> wire_decode_list_string(ArgReader& r) { return r.list_string(); }
inline std::vector<std::uint8_t> wire_decode_bytes(ArgReader& r) { return r.bytes(); }
inline std::vector<float> wire_decode_list_f32(ArgReader& r) { return r.list_f32(); }
inline std::vector<std::int32_t> wire_decode_list_i32(ArgReader& r) { return r.list_i32(); }
inline std::pair<float, float> wire_decode_f32_pair(ArgReader& r) { return r.f32_pair(); }
inline std::optional<float> wire_decode_opt_f32(ArgReader& r) {
  return r.optional([&] { return r.f32(); });
}
inline std::optional<std::uint32_t> wire_decode_opt_u32(ArgReader& r) {
  return r.optional([&] { return r.u32(); });
}
// x, y, width, height.
inline std::array<float, 4> wire_decode_face_box(ArgReader& r) {
  std::array<float, 4> box{};
  for (float& v : box) v = r.f32();
  return box;
}

}  // namespace zv::bridge_codec

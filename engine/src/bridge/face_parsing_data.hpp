#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "bridge/arg_reader.hpp"
#include "bridge/float_array.hpp"
#include "bridge/wire_writer.hpp"

namespace zv::bridge {

// One face's parsing maps: class index to its probability map, and the
// row-major 2x3 affine carrying map coordinates to image pixels. The engine
// owns the arrays; only the wire form uses pool handles.
struct FaceParsingData {
  std::map<std::uint64_t, FloatArray2D> class_maps;
  std::vector<float> affine;
};

// Moves every map into the handle pool and writes: count, then per entry the
// class index, the new object id and the size hint 120; then the affine.
void wire_encode_face_parsing_data(WireWriter& w, FaceParsingData data);

// Reads the application's form (class index, object id per entry; then the
// affine) and takes every array out of the pool; a class named twice keeps
// the later array. Throws WireFault for unusable handles.
FaceParsingData wire_decode_face_parsing_data(ArgReader& r);

}  // namespace zv::bridge

#pragma once

#include <cstdint>
#include <memory>

#include "bridge/float_array.hpp"
#include "zorvik/bridge/records.hpp"

// On the engine's side a class map of a FaceParsingData is the array itself;
// only its wire form is a pool handle. Encoding moves each array into the
// pool (the record gives its arrays up); decoding takes them out.
namespace zv::bridge {

struct FloatArrayObject {
  FloatArray2D array;
};

inline FloatArrayRef make_float_array(FloatArray2D array) {
  return std::make_shared<FloatArrayObject>(FloatArrayObject{std::move(array)});
}

// The map of class `class_index`, or null; of a class named twice, the later.
const FloatArray2D* class_map(const FaceParsingData& data, std::uint64_t class_index);

}  // namespace zv::bridge

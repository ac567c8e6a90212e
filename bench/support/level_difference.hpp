// How far apart two pictures' pixels are, for an anchor's check that a
// history or setting took effect.
#pragma once

#include <cstdlib>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"

namespace zv::bench {

// Mean absolute difference of two pictures' RGB samples, in 8-bit levels;
// negative when either does not decode or the sizes differ.
inline double mean_level_difference(const std::string& a, const std::string& b) {
  const auto da = zv::image_utils::open_image(a), db = zv::image_utils::open_image(b);
  if (!da.ok() || !db.ok()) return -1;
  const zv::Rgb8Image pa = zv::to_rgb8(*da), pb = zv::to_rgb8(*db);
  if (pa.width != pb.width || pa.height != pb.height) return -1;
  double sum = 0;
  for (size_t i = 0; i < pa.data.size(); ++i) sum += std::abs(int(pa.data[i]) - int(pb.data[i]));
  return sum / double(pa.data.size());
}

}  // namespace zv::bench

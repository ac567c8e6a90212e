#pragma once

// Test-only helpers of the face tests: the generated stand-in models in
// slots of their own, and the packaged sample photos with faces.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/session_slot.hpp"
#include "common/inference/testing/inference_fixtures.hpp"

namespace zv::face_testing {

inline SlotPtr model_slot(const char* model_id, const char* file) {
  auto session = model_registry::build_session_from_source(model_id, inference_testing::model_path(file), "");
  if (!session.ok()) std::abort();
  return std::make_shared<SessionSlot>(std::move(*session));
}

inline constexpr const char* kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
inline constexpr const char* kMessi = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// The photo as 8-bit RGB, none when its package is not installed.
inline std::optional<Rgb8Image> sample_photo(const char* path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  auto decoded = image_utils::open_image(path);
  if (!decoded.ok()) return std::nullopt;
  return to_rgb8(*decoded);
}

inline Rgb8Image solid_rgb8(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    img.data[i * 3] = r;
    img.data[i * 3 + 1] = g;
    img.data[i * 3 + 2] = b;
  }
  return img;
}

inline void fill_rect(Rgb8Image& img, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t v) {
  for (uint32_t y = y0; y < y0 + h && y < img.height; ++y)
    for (uint32_t x = x0; x < x0 + w && x < img.width; ++x)
      for (int c = 0; c < 3; ++c) img.data[(size_t(y) * img.width + x) * 3 + c] = v;
}

// Saturated red, the only colour the stand-in detector takes for a face.
inline void paint_face(Rgb8Image& img, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  for (uint32_t y = y0; y < y0 + h && y < img.height; ++y)
    for (uint32_t x = x0; x < x0 + w && x < img.width; ++x) {
      uint8_t* p = &img.data[(size_t(y) * img.width + x) * 3];
      p[0] = 255;
      p[1] = 0;
      p[2] = 0;
    }
}

}  // namespace zv::face_testing

#pragma once

// A class photo built at test time from the faces of the six group photos
// the set-up fetches: 88 faces about 100 px wide on a 24-megapixel frame
// (11 px at the whole photo's 640 input). Shared by the import's real-face
// tests and its benchmark.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/testing/profile_face.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"
#include "optimal_group_photo/testing/real_group_photos.hpp"

namespace zv::group_photo_testing {

inline constexpr uint32_t kClassWidth = 6000, kClassHeight = 4000, kClassColumns = 11, kClassRows = 8;
inline constexpr float kClassFaceSide = 100;

// Where a pasted face came from: its group photo (1..6), its detected box
// there, and whether the detector saw it in profile.
struct ClassFaceSource {
  int photo = 0;
  bridge::FaceBox box;
  bool in_profile = false;
};

struct ClassPhoto {
  Rgb8Image image;
  std::vector<bridge::FaceBox> faces;      // where each pasted face's detected box lands
  std::vector<ClassFaceSource> sources;    // the same order
};

// Every face of the group photos, cut 1.6 times its box, scaled to a box of
// kClassFaceSide and pasted row by row on a grey frame until the grid is
// full. None when a group photo is missing or fewer than 20 faces could be cut.
inline std::optional<ClassPhoto> class_photo(SessionSlot& detector) {
  struct Cut {
    Rgb8Image square;
    bridge::FaceBox box;  // in the square
    ClassFaceSource source;
  };
  std::vector<Cut> cut;
  for (int n = 1; n <= 6; ++n) {
    auto decoded = image_utils::open_image(group_photo_path(n).string());
    if (!decoded.ok()) return std::nullopt;
    const Rgb8Image photo = to_rgb8(*decoded);
    auto faces = face_cluster::detection::detect_faces_in_shared_image(detector, photo, photo.width, photo.height,
                                                                       optimal_group_photo::kDetectThreshold);
    if (!faces.ok()) return std::nullopt;
    for (const bridge::FaceDetection& f : *faces) {
      const float side = 1.6f * std::max(f.box.width, f.box.height);
      const float x0 = f.box.x + f.box.width / 2 - side / 2, y0 = f.box.y + f.box.height / 2 - side / 2;
      if (x0 < 0 || y0 < 0 || x0 + side > float(photo.width) || y0 + side > float(photo.height)) continue;
      Rgb8Image square{uint32_t(side), uint32_t(side), {}};
      square.data.resize(size_t(square.width) * square.height * 3);
      for (uint32_t y = 0; y < square.height; ++y)
        std::copy_n(&photo.data[(size_t(y0 + float(y)) * photo.width + size_t(x0)) * 3], size_t(square.width) * 3,
                    &square.data[size_t(y) * square.width * 3]);
      const float k = kClassFaceSide / std::max(f.box.width, f.box.height);
      const uint32_t out = uint32_t(std::lround(float(square.width) * k));
      cut.push_back({image_utils::resize(square, out, out, image_utils::ResizeFilter::Lanczos3),
                     bridge::FaceBox{(f.box.x - x0) * k, (f.box.y - y0) * k, f.box.width * k, f.box.height * k},
                     ClassFaceSource{n, f.box, face_testing::in_profile(f)}});
    }
  }
  if (cut.size() < 20) return std::nullopt;
  ClassPhoto c;
  c.image = {kClassWidth, kClassHeight, std::vector<uint8_t>(size_t(kClassWidth) * kClassHeight * 3)};
  for (uint32_t y = 0; y < kClassHeight; ++y)
    for (uint32_t x = 0; x < kClassWidth; ++x)
      for (int ch = 0; ch < 3; ++ch)
        c.image.data[(size_t(y) * kClassWidth + x) * 3 + ch] = uint8_t(90 + (x + y) % 600 / 10);
  const uint32_t cell_w = kClassWidth / kClassColumns, cell_h = kClassHeight / kClassRows;
  for (uint32_t i = 0; i < kClassColumns * kClassRows; ++i) {
    const Cut& face = cut[i % cut.size()];
    const uint32_t ox = (i % kClassColumns) * cell_w + (cell_w - face.square.width) / 2;
    const uint32_t oy = (i / kClassColumns) * cell_h + (cell_h - face.square.height) / 2;
    for (uint32_t y = 0; y < face.square.height; ++y)
      std::copy_n(&face.square.data[size_t(y) * face.square.width * 3], size_t(face.square.width) * 3,
                  &c.image.data[(size_t(oy + y) * kClassWidth + ox) * 3]);
    c.faces.push_back({face.box.x + float(ox), face.box.y + float(oy), face.box.width, face.box.height});
    c.sources.push_back(face.source);
  }
  return c;
}

}  // namespace zv::group_photo_testing

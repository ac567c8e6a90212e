// The detection path on a class photo: many faces about 100 px wide on a
// 24-megapixel frame, which the whole photo's 640 input shows at 11 px.
// Built at test time from the faces of the six real group photos and found
// with the detector the set-up makes from real weights.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace fs = std::filesystem;
using bridge::FaceBox;

const fs::path kMade = ZV_REAL_MODELS_DIR;

FaceDetection face_of_side(float side) {
  FaceDetection f;
  f.box = {10, 10, side, side};
  f.score = 0.9f;
  return f;
}

TEST(SmallFaces, ManyFacesSmallAtTheDetectorInputAlsoTakeTheTiles) {
  struct Case {
    size_t count;
    float side;
    uint32_t width, height;
    bool small;
  } cases[] = {
      {88, 100, 6000, 4000, true},   // 11 px at 640
      {3, 200, 6000, 4000, true},    // 21 px; the whole pass finds few of them
      {2, 100, 6000, 4000, false},   // too few to call it a class photo
      {5, 240, 6000, 4000, false},   // 25.6 px
      {30, 100, 2000, 1500, false},  // 32 px
      {0, 0, 6000, 4000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " faces of " + std::to_string(c.side) + " on " + std::to_string(c.width));
    EXPECT_EQ(faces_come_out_small(std::vector<FaceDetection>(c.count, face_of_side(c.side)), c.width, c.height),
              c.small);
  }
  // The median decides: a few large faces among many small ones do not.
  std::vector<FaceDetection> mixed(9, face_of_side(100));
  for (int i = 0; i < 4; ++i) mixed.push_back(face_of_side(900));
  EXPECT_TRUE(faces_come_out_small(mixed, 6000, 4000));
}

constexpr uint32_t kWidth = 6000, kHeight = 4000, kColumns = 11, kRows = 8;
constexpr float kFaceSide = 100;

struct ClassPhoto {
  Rgb8Image image;
  std::vector<FaceBox> faces;  // where each pasted face's detected box lands
};

// Every face of the group photos, cut 1.6 times its box, scaled to a box of
// kFaceSide and pasted row by row on a grey frame until the grid is full.
std::optional<ClassPhoto> class_photo(SessionSlot& detector) {
  std::vector<std::pair<Rgb8Image, FaceBox>> cut;
  for (int n = 1; n <= 6; ++n) {
    const auto photo = face_testing::sample_photo((kMade / "photos" / ("sample" + std::to_string(n) + ".jpg")).c_str());
    if (!photo) return std::nullopt;
    auto faces = face_cluster::detection::detect_faces_in_shared_image(detector, *photo, photo->width, photo->height,
                                                                       kDetectThreshold);
    if (!faces.ok()) return std::nullopt;
    for (const FaceDetection& f : *faces) {
      const float side = 1.6f * std::max(f.box.width, f.box.height);
      const float x0 = f.box.x + f.box.width / 2 - side / 2, y0 = f.box.y + f.box.height / 2 - side / 2;
      if (x0 < 0 || y0 < 0 || x0 + side > float(photo->width) || y0 + side > float(photo->height)) continue;
      Rgb8Image square{uint32_t(side), uint32_t(side), {}};
      square.data.resize(size_t(square.width) * square.height * 3);
      for (uint32_t y = 0; y < square.height; ++y)
        std::copy_n(&photo->data[(size_t(y0 + float(y)) * photo->width + size_t(x0)) * 3], size_t(square.width) * 3,
                    &square.data[size_t(y) * square.width * 3]);
      const float k = kFaceSide / std::max(f.box.width, f.box.height);
      const uint32_t out = uint32_t(std::lround(float(square.width) * k));
      cut.push_back({image_utils::resize(square, out, out, image_utils::ResizeFilter::Lanczos3),
                     FaceBox{(f.box.x - x0) * k, (f.box.y - y0) * k, f.box.width * k, f.box.height * k}});
    }
  }
  if (cut.size() < 20) return std::nullopt;
  ClassPhoto c;
  c.image = {kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch) c.image.data[(size_t(y) * kWidth + x) * 3 + ch] = uint8_t(90 + (x + y) % 600 / 10);
  const uint32_t cell_w = kWidth / kColumns, cell_h = kHeight / kRows;
  for (uint32_t i = 0; i < kColumns * kRows; ++i) {
    const auto& [square, box] = cut[i % cut.size()];
    const uint32_t ox = (i % kColumns) * cell_w + (cell_w - square.width) / 2;
    const uint32_t oy = (i / kColumns) * cell_h + (cell_h - square.height) / 2;
    for (uint32_t y = 0; y < square.height; ++y)
      std::copy_n(&square.data[size_t(y) * square.width * 3], size_t(square.width) * 3,
                  &c.image.data[(size_t(oy + y) * kWidth + ox) * 3]);
    c.faces.push_back({box.x + float(ox), box.y + float(oy), box.width, box.height});
  }
  return c;
}

TEST(SmallFaces, AClassPhotoOfEightyEightSmallFacesIsFoundInTiles) {
  if (!fs::exists(kMade / "face_detection.onnx") || !fs::exists(kMade / "photos/sample6.jpg"))
    GTEST_SKIP() << "the set-up made no real face detector or fetched no group photos (offline?): run scripts/deps.sh";
  auto session = model_registry::build_session_from_source("face_detection", (kMade / "face_detection.onnx").string(), "");
  ASSERT_TRUE(session.ok()) << session.message();
  SessionSlot detector(std::move(*session));
  const auto photo = class_photo(detector);
  ASSERT_TRUE(photo) << "could not cut the faces of the group photos";

  double last = 0;
  bool backwards = false;
  auto found = detect_photo_faces(detector, photo->image, [&](double local, std::string_view) {
    backwards = backwards || local < last;
    last = local;
  });
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_TRUE(found->tiled);
  EXPECT_FALSE(backwards) << "progress went back";
  size_t hit = 0;
  for (const FaceBox& want : photo->faces) {
    const float cx = want.x + want.width / 2, cy = want.y + want.height / 2;
    const auto on_it = std::count_if(found->faces.begin(), found->faces.end(), [&](const FaceDetection& f) {
      return cx >= f.box.x && cx <= f.box.x + f.box.width && cy >= f.box.y && cy <= f.box.y + f.box.height;
    });
    EXPECT_LE(on_it, 1) << "two boxes on the face at " << cx << "," << cy;
    hit += on_it > 0 ? 1 : 0;
  }
  EXPECT_GE(double(hit), 0.95 * double(photo->faces.size()));
  EXPECT_LE(found->faces.size(), photo->faces.size() + 2) << "boxes on no face";
  std::printf("class photo %ux%u: %zu of %zu faces found, %zu boxes\n", kWidth, kHeight, hit, photo->faces.size(),
              found->faces.size());
}

}  // namespace
}  // namespace zv::optimal_group_photo

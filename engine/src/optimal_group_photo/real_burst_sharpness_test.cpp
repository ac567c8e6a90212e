// One person's face blurred in one frame of a burst made from a real group
// photo, at its size and enlarged to 24 megapixels, read by the import's
// face pass: that face alone reads much blurrier than her other frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "optimal_group_photo/face_sharpness.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"
#include "optimal_group_photo/testing/real_group_photos.hpp"

namespace zv::optimal_group_photo {
namespace {

using bridge::FaceDetection;

// Three passes of a box blur of radius r over the box grown by r on each side,
// near a gaussian of sigma r: a face shaken or out of focus.
void blur_box(Rgb8Image& img, const FaceDetection& face, int r) {
  const int x0 = std::max(0, int(face.box.x) - r), y0 = std::max(0, int(face.box.y) - r);
  const int x1 = std::min(int(img.width), int(face.box.x + face.box.width) + r);
  const int y1 = std::min(int(img.height), int(face.box.y + face.box.height) + r);
  const auto at = [&](int x, int y, int c) -> uint8_t& { return img.data[(size_t(y) * img.width + size_t(x)) * 3 + c]; };
  for (int pass = 0; pass < 3; ++pass)
    for (bool rows : {true, false}) {
      const Rgb8Image before = img;
      const auto old = [&](int x, int y, int c) { return before.data[(size_t(y) * img.width + size_t(x)) * 3 + c]; };
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          for (int c = 0; c < 3; ++c) {
            int sum = 0, n = 0;
            for (int d = -r; d <= r; ++d) {
              const int sx = rows ? std::clamp(x + d, x0, x1 - 1) : x, sy = rows ? y : std::clamp(y + d, y0, y1 - 1);
              sum += old(sx, sy, c);
              ++n;
            }
            at(x, y, c) = uint8_t(sum / n);
          }
    }
}

// The frame moved by (dx, dy) pixels, its edge repeated: a burst's later frame.
Rgb8Image shifted(const Rgb8Image& img, int dx, int dy) {
  Rgb8Image out = img;
  for (int y = 0; y < int(img.height); ++y)
    for (int x = 0; x < int(img.width); ++x) {
      const int sx = std::clamp(x - dx, 0, int(img.width) - 1), sy = std::clamp(y - dy, 0, int(img.height) - 1);
      std::copy_n(img.data.data() + (size_t(sy) * img.width + size_t(sx)) * 3, 3,
                  out.data.data() + (size_t(y) * img.width + size_t(x)) * 3);
    }
  return out;
}

TEST(BlurrierThanBurst, MarksOnlyAFaceFarUnderHerOtherFrames) {
  struct Case {
    const char* name;
    std::vector<std::optional<float>> sharpness;
    std::vector<bool> marked;
  };
  const Case cases[] = {
      {"one blurred frame", {400, 60, 380}, {false, true, false}},
      {"just over the ratio", {400, 150, 420}, {false, false, false}},
      {"alone in the burst", {50}, {false}},
      {"missing from a frame", {std::nullopt, 40, 300}, {false, true, false}},
      {"blurred throughout", {40, 45, 38}, {false, false, false}},
      {"two sharp, two blurred", {400, 30, 420, 35}, {false, true, false, true}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(blurrier_than_burst(k.sharpness), k.marked);
  }
}

TEST(FaceSharpness, EmptyOrOutsideBoxesReadNothing) {
  Rgb8Image img{8, 8, std::vector<uint8_t>(8 * 8 * 3, 100)};
  EXPECT_FALSE(face_sharpness(img, 0, 0, 0, 4));
  EXPECT_FALSE(face_sharpness(img, 20, 20, 4, 4));
  EXPECT_FALSE(face_sharpness(img, NAN, 0, 4, 4));
  ASSERT_TRUE(face_sharpness(img, -2, -2, 6, 6));
  EXPECT_FLOAT_EQ(*face_sharpness(img, -2, -2, 6, 6), 0.0f);
}

// The front woman of the first photo blurred in the middle of three frames:
// marked there alone, at 3 MP and at 24 MP; nobody else in any frame.
class RealBurstSharpness : public ::testing::Test {
 protected:
  void TearDown() override { inference_testing::reset_registry(); }
};

TEST_F(RealBurstSharpness, OneFramesBlurredFaceIsMarkedAtBothSizes) {
  if (!group_photo_testing::have_import_models()) GTEST_SKIP() << group_photo_testing::kNoRealModels;
  inference_testing::reset_registry();
  ASSERT_TRUE(group_photo_testing::load_import_models().ok());
  auto decoded = image_utils::open_image(group_photo_testing::group_photo_path(1).string());
  ASSERT_TRUE(decoded.ok());
  const Rgb8Image frame = to_rgb8(*decoded);
  PhotoFacesInput in;
  in.photo = DecodedImage::from_rgb8(frame);
  in.path = "burst_frame.jpg";
  auto found = process_photo_faces(std::move(in));
  ASSERT_TRUE(found.ok()) << found.message();
  const std::vector<FaceDetection> faces = found->kept_faces;
  ASSERT_GE(faces.size(), 3u);
  size_t subject = faces.size();
  for (size_t i = 0; i < faces.size(); ++i) {
    const auto& b = faces[i].box;
    if (b.x < 480 && b.x + b.width > 480 && b.y < 456 && b.y + b.height > 456) subject = i;
  }
  ASSERT_LT(subject, faces.size());
  Rgb8Image blurred = frame;
  blur_box(blurred, faces[subject], std::max(2, int(std::lround(0.01f * faces[subject].box.width))));
  const std::vector<Rgb8Image> burst = {frame, blurred, shifted(frame, 2, 1)};
  for (float k : {1.0f, 6000.0f / float(frame.width)}) {
    SCOPED_TRACE("x" + std::to_string(k));
    // Each frame through the import's face pass, which reads each face's sharpness.
    std::vector<std::vector<std::optional<float>>> byPerson(faces.size());
    for (const Rgb8Image& f : burst) {
      Rgb8Image read = k == 1.0f ? f
                                 : image_utils::resize(f, uint32_t(std::lround(float(f.width) * k)),
                                                       uint32_t(std::lround(float(f.height) * k)),
                                                       image_utils::ResizeFilter::Lanczos3);
      PhotoFacesInput frameIn;
      frameIn.photo = DecodedImage::from_rgb8(std::move(read));
      frameIn.path = "burst_frame.jpg";
      // With the gate off, as the page's import asks: at 0.4 the quality
      // network drops this blurred face, and no sharpness of hers is read.
      frameIn.min_face_quality = 0;
      auto r = process_photo_faces(std::move(frameIn));
      ASSERT_TRUE(r.ok()) << r.message();
      for (size_t i = 0; i < faces.size(); ++i) {
        const float cx = (faces[i].box.x + faces[i].box.width / 2) * k, cy = (faces[i].box.y + faces[i].box.height / 2) * k;
        std::optional<float> got;
        for (const FaceDetection& d : r->kept_faces)
          if (cx >= d.box.x && cx <= d.box.x + d.box.width && cy >= d.box.y && cy <= d.box.y + d.box.height)
            got = d.sharpness;
        byPerson[i].push_back(got);
      }
    }
    for (size_t i = 0; i < faces.size(); ++i) {
      SCOPED_TRACE("face " + std::to_string(i));
      ASSERT_TRUE(byPerson[i][0] && byPerson[i][1] && byPerson[i][2]) << "a face lost or read without sharpness";
      std::printf("x%.2f face %zu sharpness %.1f %.1f %.1f\n", k, i, *byPerson[i][0], *byPerson[i][1], *byPerson[i][2]);
      const std::vector<bool> expected = {false, i == subject, false};
      EXPECT_EQ(blurrier_than_burst(byPerson[i]), expected);
    }
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo

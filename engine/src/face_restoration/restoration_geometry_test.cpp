// The numbers of the restoration's geometry: the landmark square, the
// template fit, the working and detection sizes, the candidates, the paste
// region and the soft-mask sizes, the grey test and the preview shrink.
#include <gtest/gtest.h>

#include <cmath>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/image/jpeg_encode.hpp"
#include "face_restoration/face_align_restore.hpp"
#include "face_restoration/paste_back.hpp"
#include "face_restoration/restoration.hpp"
#include "face_restoration/service.hpp"

namespace zv::face_restoration {
namespace {

// Builds a detection whose eyes lie on one horizontal line, so eye_gap is exactly the distance the
// eye filter measures. Passing nullopt leaves the landmarks out altogether. The other key points
// keep their defaults, since the candidate choice reads only the box and the eyes.
bridge::FaceDetection face_at(float x, float y, float w, float h, std::optional<float> eye_gap = 30.f) {
  bridge::FaceDetection f;
  f.box = {x, y, w, h};
  if (eye_gap) {
    bridge::FaceLandmark l;
    l.leftEye = {x + 10, y + 10};
    l.rightEye = {x + 10 + *eye_gap, y + 10};
    f.landmarks = l;
  }
  return f;
}

// The square shares the box's centre until an edge interferes. The first box has its centre at
// (450, 340), and half of 200 less gives (350, 240). The second, centred at (405, 305), starts 24
// before it. In the third, 470 + 200 would pass the width of 600, so x becomes 400.
TEST(RestorationGeometry, LandmarkSquareAroundTheFace) {
  struct Case {
    uint32_t W, H;
    bridge::FaceBox box;
    uint32_t x0, y0, side;
  } cases[] = {
      {2000, 1500, {400, 300, 100, 80}, 350, 240, 200},
      {2000, 1500, {400, 300, 10, 10}, 381, 281, 48},  // 42 raised to 48
      {600, 1500, {520, 300, 100, 100}, 400, 250, 200},  // 470 pulled back inside
  };
  for (const Case& c : cases) {
    const auto sq = image_utils::face_square(c.W, c.H, c.box);
    ASSERT_TRUE(sq.ok());
    EXPECT_EQ(sq->x, c.x0);
    EXPECT_EQ(sq->y, c.y0);
    EXPECT_EQ(sq->side, c.side);
  }
}

TEST(RestorationGeometry, TemplateFitAndDegeneratePoints) {
  affine_transform::FivePoints tpl;
  for (size_t i = 0; i < 5; ++i) {
    tpl[i] = {kFaceTemplate512Mean.x + kFaceTemplate512Offsets[i].x,
              kFaceTemplate512Mean.y + kFaceTemplate512Offsets[i].y};
  }
  // Feeding the template to itself must give the identity: scale 1, no rotation and no shift. The
  // shifts at [2] and [5] get a looser tolerance than the scale because they are in pixels.
  const auto m = restoration_affine(tpl);
  ASSERT_TRUE(m.ok());
  EXPECT_NEAR((*m)[0], 1.f, 1e-5f);
  EXPECT_NEAR((*m)[3], 0.f, 1e-5f);
  EXPECT_NEAR((*m)[2], 0.f, 1e-3f);
  EXPECT_NEAR((*m)[5], 0.f, 1e-3f);
  // Half size, shifted: a = 2 and the shift undone.
  affine_transform::FivePoints half;
  // Each source point is half the template plus (40, 10), so the way back is template = 2 × point
  // - (80, 20).
  for (size_t i = 0; i < 5; ++i) half[i] = {tpl[i].x / 2 + 40, tpl[i].y / 2 + 10};
  const auto h = restoration_affine(half);
  ASSERT_TRUE(h.ok());
  EXPECT_NEAR((*h)[0], 2.f, 1e-4f);
  // The source point (40, 10) has to land on 0, hence 2 × 40 + (-80) = 0.
  EXPECT_NEAR((*h)[0] * 40 + (*h)[2], 0.f, 1e-2f);
  affine_transform::FivePoints same;
  // Five equal points have no spread, so no scale can be derived from them and the fit must report
  // an error instead of returning numbers.
  same.fill({100, 100});
  const auto bad = restoration_affine(same);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "无法计算仿射变换：源点退化");
}

TEST(RestorationGeometry, WorkingAndDetectionSizes) {
  // 400 × 512 / 300 is 682.67, which rounds up to 683; the shorter side lands on 512 exactly.
  EXPECT_EQ(working_size(400, 300), std::pair(683u, 512u));
  EXPECT_EQ(working_size(300, 200), std::pair(768u, 512u));
  // A shorter side of exactly 512 is the boundary and leaves the size alone.
  EXPECT_EQ(working_size(700, 512), std::pair(700u, 512u));
  const DetectionScale big = detection_scale(3000, 2000);
  EXPECT_TRUE(big.resized);
  EXPECT_EQ(big.width, 960u);
  EXPECT_EQ(big.height, 640u);
  // The factor that takes detections back to the working image, 2000 / 640.
  EXPECT_FLOAT_EQ(1.f / big.scale, 3.125f);
  // The shorter side is already 640, so the scale is exactly 1 and no copy is made.
  EXPECT_FALSE(detection_scale(900, 640).resized);
}

TEST(RestorationGeometry, CentreChoiceComesBeforeTheEyeFilter) {
  using Faces = std::vector<bridge::FaceDetection>;
  // Eye distance 5.0 stays, 4.99 goes; order is kept.
  Faces eyes{face_at(0, 0, 50, 50, 5.0f), face_at(100, 0, 50, 50, 4.99f), face_at(200, 0, 50, 50, 30.f)};
  const Faces kept = restoration_candidates(eyes, 1000, 1000, false);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].box.x, 0.f);
  EXPECT_EQ(kept[1].box.x, 200.f);
  // Two faces equally far from the centre: the first wins.
  const Faces tie = restoration_candidates({face_at(100, 475, 50, 50), face_at(850, 475, 50, 50)}, 1000, 1000, true);
  // The box centres are at x = 125 and x = 875, both 375 away from 500, and both at y = 500.
  ASSERT_EQ(tie.size(), 1u);
  EXPECT_EQ(tie[0].box.x, 100.f);
  // A single detection is the candidate wherever it is.
  EXPECT_EQ(restoration_candidates({face_at(0, 0, 50, 50)}, 1000, 1000, true).size(), 1u);
  // The face nearest the centre has no key points: nothing is left.
  EXPECT_TRUE(
      restoration_candidates({face_at(480, 480, 40, 40, std::nullopt), face_at(0, 0, 50, 50)}, 1000, 1000, true)
          .empty());
}

// The affine puts the crop's origin at (100, 200) in the photo, so the square spans 100 to 612 and
// 200 to 712. With margin 112 the left edge is cut at 0, the top is 88, and right and bottom are
// 724 and 824, giving 724 × 736. Lower fidelity widens the margin, until at 0 the top is cut as
// well.
TEST(RestorationGeometry, PasteRegionAndSoftMaskFollowFaceAndFidelity) {
  const affine_transform::Affine shift{1, 0, -100, 0, 1, -200};
  struct Case {
    float fidelity;
    uint32_t x0, y0, w, h;
    // In these rows margin is 2 × r_est + 10, and pad is erode + blur + 4, for example 50 + 51 + 4
    // = 105. A change to one size therefore shows up in the others.
    int32_t r_est, margin, erode, blur, pad;
  } cases[] = {
      {1.0f, 0, 88, 724, 736, 51, 112, 50, 51, 105},
      {0.0f, 0, 0, 852, 952, 115, 240, 113, 115, 232},
      {0.5f, 0, 24, 788, 864, 83, 176, 81, 83, 168},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fidelity);
    const PasteRegion r = paste_region(512, shift, 2000, 2000, c.fidelity);
    EXPECT_EQ(r.x0, c.x0);
    EXPECT_EQ(r.y0, c.y0);
    EXPECT_EQ(r.w, c.w);
    EXPECT_EQ(r.h, c.h);
    EXPECT_EQ(r.r_est, c.r_est);
    EXPECT_EQ(r.margin, c.margin);
    // The area is 509 × 509, a little less than the full 512 square, which is why it is passed by
    // itself and not taken from the region.
    const SoftMaskSizes s = soft_mask_sizes(259081.0, c.fidelity);
    EXPECT_EQ(s.erode, c.erode);
    EXPECT_EQ(s.blur, c.blur);
    EXPECT_EQ(s.pad, c.pad);
  }
  // A singular affine places the square at the canvas origin.
  const PasteRegion flat = paste_region(512, {0, 0, 0, 0, 0, 0}, 2000, 2000, 1.0f);
  EXPECT_EQ(flat.x0, 0u);
  // The margin left of the origin falls off the canvas, so only the one on the right is added.
  EXPECT_EQ(flat.w, 512u + 112u);
}

TEST(RestorationGeometry, GreyTestLooksAtTheSpreadOfChannelDifferences) {
  Rgb8Image grey{4, 1, {10, 10, 10, 90, 90, 90, 200, 200, 200, 30, 30, 30}};
  Rgb8Image sepia{4, 1, {40, 30, 20, 120, 110, 100, 220, 210, 200, 60, 50, 40}};
  Rgb8Image colour{4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 10, 10}};
  EXPECT_TRUE(is_gray_input(grey));
  // Tinted but even: the differences are 10, 10 and -20 in each pixel, so their spread is 0
  // although the channels differ.
  EXPECT_TRUE(is_gray_input(sepia));
  // Each difference takes the values 255, -255, 0 and 0 in some order: mean 0, variance 32512.5,
  // far above the limit of 10.
  EXPECT_FALSE(is_gray_input(colour));
  EXPECT_TRUE(is_gray_input(Rgb8Image{}));
}

TEST(RestorationGeometry, PreviewShrinkFormatKeyAndQuality) {
  // The limit applies to the longer side, whichever it is, and the other side follows in
  // proportion.
  EXPECT_EQ(preview_shrink_size(6000, 4000, 3000), std::optional(std::pair(3000u, 2000u)));
  EXPECT_EQ(preview_shrink_size(4000, 6000, 3000), std::optional(std::pair(2000u, 3000u)));
  // No size is returned when there is nothing to shrink: no limit given, a limit of 0, or a longer
  // side that already equals the limit.
  EXPECT_EQ(preview_shrink_size(6000, 4000, std::nullopt), std::nullopt);
  EXPECT_EQ(preview_shrink_size(6000, 4000, 0u), std::nullopt);
  EXPECT_EQ(preview_shrink_size(3000, 2000, 3000u), std::nullopt);
  for (const auto& [path, key] : std::vector<std::pair<std::string, std::string>>{
           {"/x/a.PNG", "png"}, {"/x/a.jpeg", "jpeg"}, {"/x/a.tif", "tif"}, {"/x/a", "jpg"}, {"/x/a.", "jpg"}}) {
    // The extension is lower-cased but otherwise kept, so jpeg does not turn into jpg. A path with
    // no extension, or with a bare dot at its end, falls back to jpg.
    EXPECT_EQ(restoration_format_key(path), key) << path;
  }
  EXPECT_EQ(image_utils::clamp_quality(0), 1);
  EXPECT_EQ(image_utils::clamp_quality(250), 100);
}

}  // namespace
}  // namespace zv::face_restoration

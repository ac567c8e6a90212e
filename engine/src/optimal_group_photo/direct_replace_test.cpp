/*
 * Runs direct face replacement and the identity paste on synthetic pictures and checks two
 * promises: pixels outside the reported or given rectangle stay as they were, and a result holding
 * the rectangle alone matches the same region of a full result. The fixture's base, donor and
 * faces feed the picture tests, whose outputs are compared byte for byte. The last test needs no
 * picture: it gives a hand-made matrix and weights to the rectangle computation and checks exact
 * numbers, including the edge cases of a small or zero-width picture.
 */
#include "optimal_group_photo/direct_replace.hpp"

#include <gtest/gtest.h>

#include "common/inference/testing/inference_fixtures.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace ft = fast_fusion::face_testing;

// Pixels outside `roi` equal between the two pictures.
bool same_outside(const Rgb8Image& a, const Rgb8Image& b, const live_portrait::PasteRoi& roi) {
  // Both pictures must have the same size, because a's width and height also index b's bytes.
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      // The rectangle is half-open: with x = 200 and w = 300, columns 200 to 499 are skipped and
      // column 500 is compared again.
      if (x >= roi.x && x < roi.x + roi.w && y >= roi.y && y < roi.y + roi.h) continue;
      for (int c = 0; c < 3; ++c)
        if (a.data[(std::size_t(y) * a.width + x) * 3 + c] != b.data[(std::size_t(y) * a.width + x) * 3 + c])
          return false;
    }
  return true;
}

// Base and donor have equal sizes but different textures, so pasted donor pixels show up as
// changed bytes. The two faces differ in position and scale, so the donor has to be warped and not
// merely copied. op_ is not const because tests switch replaceEyesOnly; gtest builds a new fixture
// per test, so the switch does not carry over.
class DirectReplace : public ::testing::Test {
 protected:
  // Resetting on both sides keeps models registered by other tests out of these, and the reverse.
  void SetUp() override { inference_testing::reset_registry(); }  // no face_mesh, no face_parsing
  void TearDown() override { inference_testing::reset_registry(); }
  const Rgb8Image base_ = ft::textured_crop(760, 700, 0.0f);
  const Rgb8Image donor_ = ft::textured_crop(760, 700, 2.0f);
  const bridge::FaceDetection target_ = ft::face_record_of(ft::synthetic_face(120, 90, 0.8f));
  bridge::OgpReplaceOp op_ = [] {
    bridge::OgpReplaceOp op;
    op.fusionMode = 1;
    op.donorFace = ft::face_record_of(ft::synthetic_face(90, 110, 0.9f));
    op.faceSharpenAmount = 0.2f;
    return op;
  }();
};

TEST_F(DirectReplace, WholeFaceChangesOnlyInsideItsRectangleAndHasNoMask) {
  for (const bool eyes_only : {false, true}) {
    SCOPED_TRACE(eyes_only);
    op_.replaceEyesOnly = eyes_only;
    auto r = direct_replace_face(DecodedImage::from_rgb8(base_), DecodedImage::from_rgb8(donor_), target_, op_);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_FALSE(r->mask.has_value());
    EXPECT_EQ(r->image.width, base_.width);
    ASSERT_GE(r->roi.w, 32u);
    EXPECT_LE(r->roi.x + r->roi.w, base_.width);
    EXPECT_LE(r->roi.y + r->roi.h, base_.height);
    // This check and the next belong together: the first alone would also pass for a replacement
    // that did nothing.
    EXPECT_TRUE(same_outside(r->image, base_, r->roi));
    EXPECT_NE(r->image.data, base_.data);
    // The rectangle holds the face (its box is inside, with room).
    EXPECT_LE(r->roi.x, uint32_t(target_.box.x));
    // The cast drops the fraction of the box's right edge, so the rectangle may end less than a
    // pixel before it.
    EXPECT_GE(r->roi.x + r->roi.w, uint32_t(target_.box.x + target_.box.width));
  }
}

TEST_F(DirectReplace, TheRectangleAloneHoldsTheSamePixelsAsTheWholePicture) {
  for (const bool eyes_only : {false, true}) {
    SCOPED_TRACE(eyes_only);
    op_.replaceEyesOnly = eyes_only;
    auto whole = direct_replace_face(base_, donor_, target_, op_, false);
    auto region = direct_replace_face(base_, donor_, target_, op_, true);
    ASSERT_TRUE(whole.ok() && region.ok());
    EXPECT_TRUE(region->roi_only);
    // The rectangles must agree first, since the whole picture is cut with its own rectangle
    // before the bytes are compared.
    ASSERT_EQ(region->roi, whole->roi);
    const auto& r = whole->roi;
    EXPECT_EQ(region->image.data, crop(whole->image, r.x, r.y, r.w, r.h).data);
  }
}

TEST_F(DirectReplace, ACompositeChangesOnlyTheGivenRectangle) {
  std::vector<affine_transform::Point2f> target_points, donor_points;
  for (const auto& p : *target_.landmarks->densePoints) target_points.push_back({p.first, p.second});
  for (const auto& p : *op_.donorFace.landmarks->densePoints) donor_points.push_back({p.first, p.second});
  auto crop = aligned_face_crop(base_, target_points);
  ASSERT_TRUE(crop.ok()) << crop.message();
  // Chosen by hand, not derived from the face's weights, so the paste has to respect whatever
  // rectangle the caller gives.
  const live_portrait::PasteRoi rect{200, 180, 300, 320};
  auto out = composite_replaced_face(base_, donor_, target_points, donor_points, *crop, rect, 0.5f);
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_TRUE(same_outside(*out, base_, rect));
  EXPECT_NE(out->data, base_.data);
}

// Holding only the part of a large picture that the crop samples and the
// rectangle's own pixels gives the composite of the whole picture, byte for
// byte, in the middle of the picture and at its corner.
TEST_F(DirectReplace, ACompositeFromTheCropsFootprintMatchesOneFromTheWholePicture) {
  const Rgb8Image large = ft::textured_crop(2600, 2100, 3.0f);
  std::vector<affine_transform::Point2f> donor_points;
  for (const auto& p : *op_.donorFace.landmarks->densePoints) donor_points.push_back({p.first, p.second});
  // The second start is negative and pushes the face against the top-left corner, where the crop
  // can reach past the picture and both routes must treat the missing pixels alike.
  for (const auto& [x, y] : {std::pair{900.0f, 700.0f}, std::pair{-60.0f, -40.0f}}) {
    SCOPED_TRACE(x);
    const bridge::FaceDetection face = ft::face_record_of(ft::synthetic_face(x, y, 0.8f));
    std::vector<affine_transform::Point2f> target_points;
    for (const auto& p : *face.landmarks->densePoints) target_points.push_back({p.first, p.second});
    auto crop_of_face = aligned_face_crop(large, target_points);
    ASSERT_TRUE(crop_of_face.ok()) << crop_of_face.message();
    const live_portrait::PasteRoi reach = pass_crop_footprint(crop_of_face->to_image, large.width, large.height);
    // If the footprint covered nearly everything, the comparison below would prove little about
    // working from a part.
    ASSERT_LT(uint64_t(reach.w) * reach.h, uint64_t(large.width) * large.height / 2) << "a part of the picture";
    // In coordinates of the large picture, not of the window; the window's own x and y tell the
    // callee how to relate the two.
    const live_portrait::PasteRoi rect{reach.x + 100, reach.y + 120, 420, 380};
    auto whole = composite_replaced_face(large, donor_, target_points, donor_points, *crop_of_face, rect, 0.5f, true);
    ASSERT_TRUE(whole.ok()) << whole.message();
    const Rgb8Image window = crop(large, reach.x, reach.y, reach.w, reach.h);
    // PictureWindow keeps only a reference, so the window picture is a named local that outlives
    // the call.
    auto part = composite_replaced_face_onto({window, reach.x, reach.y}, crop(large, rect.x, rect.y, rect.w, rect.h),
                                             donor_, target_points, donor_points, *crop_of_face, rect, 0.5f);
    ASSERT_TRUE(part.ok()) << part.message();
    // Without this, two results that both left the rectangle untouched would count as a match.
    EXPECT_NE(whole->data, crop(large, rect.x, rect.y, rect.w, rect.h).data);
    EXPECT_EQ(part->data, whole->data);
  }
  // A matrix that is not affine reaches the whole picture.
  EXPECT_EQ(pass_crop_footprint({1, 0, 0, 0, 1, 0, 0.001f, 0, 1}, 300, 200), (live_portrait::PasteRoi{0, 0, 300, 200}));
}

TEST(DirectPasteRect, EmptyMaskSinglePixelAndPictureEdges) {
  const live_portrait::Mat3 from_crop = {0.5f, 0, 100, 0, 0.5f, 80, 0, 0, 1};  // crop 512 → 256 at (100, 80)
  fast_fusion::Plane512 none;
  // With no weight to bound, the expected value is the region of the entire crop with the same 40
  // pixel margin.
  EXPECT_EQ(direct_paste_rect(none, from_crop, 1000, 800),
            live_portrait::paste_roi_from_crop(from_crop, 40, 1000, 800));

  fast_fusion::Plane512 one;
  one.at(256, 256) = 0.5f;  // → (228, 208)..(228.5, 208.5), 40 around
  // 228 - 40 = 188 and 228.5 + 40 = 268.5, rounded outward to 269, so the width is 269 - 188 = 81;
  // vertically 168 to 249 gives 81 too.
  EXPECT_EQ(direct_paste_rect(one, from_crop, 1000, 800), (live_portrait::PasteRoi{188, 168, 81, 81}));
  // Near the right edge of a small picture the 32 minimum moves the start back.
  EXPECT_EQ(direct_paste_rect(one, from_crop, 240, 800), (live_portrait::PasteRoi{188, 168, 52, 81}));
  // The weight now maps to x = 256 * 0.5 + 260 = 388, beyond the 240 pixel width, so the start
  // falls back to 240 - 32 = 208.
  EXPECT_EQ(direct_paste_rect(one, {0.5f, 0, 260, 0, 0.5f, 80, 0, 0, 1}, 240, 800),
            (live_portrait::PasteRoi{208, 168, 32, 81}));
  // A picture without width cannot hold the 32 pixel minimum; the width must come out as 0 and not
  // wrap below zero.
  EXPECT_EQ(direct_paste_rect(one, from_crop, 0, 800), (live_portrait::PasteRoi{0, 0, 0, 800}));
}

}  // namespace
}  // namespace zv::optimal_group_photo

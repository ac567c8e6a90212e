/*
 * Checks the size arithmetic and the patch pasting of AI edits on images whose pixels can be
 * worked out by hand. Ramp images hold their own coordinates, so a value read from a result tells
 * which source pixel it came from; flat images turn a blended value into a direct reading of the
 * weight. Patches are encoded as PNG and go through the real decoding path. The tests follow an
 * edit from upload size and resizing, through moving its rectangles to another image size, to the
 * feathered paste, the transparent layer and the refusal of unsuitable bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/image/png_encode.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/prior_edit.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/size_helpers.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {
namespace {

// Pixel (x, y) = (x mod 256, y mod 256, (x + y) mod 256).
Rgb8Image ramp_rgb(uint32_t w, uint32_t h) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(std::size_t(y) * w + x) * 3];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y);
    }
  return img;
}

Rgb8Image flat_rgb(uint32_t w, uint32_t h, uint8_t v) {
  return {w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, v)};
}

// PNG is lossless, so a patch decoded from these bytes can be compared with its source exactly.
std::vector<uint8_t> png_of(const Rgb8Image& img) {
  auto bytes = image_utils::encode_png_rgb8(img);
  EXPECT_TRUE(bytes.ok());
  return *bytes;
}

// The pointer leads into img and no bounds are checked. With a temporary image it may be used only
// within the same expression.
const uint8_t* pixel_at(const Rgb8Image& img, uint32_t x, uint32_t y) {
  return &img.data[(std::size_t(y) * img.width + x) * 3];
}

TEST(AiInpaintSizes, UploadSizeSearch) {
  struct Case {
    uint32_t w, h;
    UploadSize expected;
  };
  // Every expected side is a multiple of 16, which can shift the ratio a little: 1500 × 1001 is
  // about 1.4985 and becomes 1296 × 864, exactly 1.5.
  const Case cases[] = {
      {1024, 1024, {1024, 1024, UploadKind::Source}},  {4000, 3000, {3200, 2400, UploadKind::Reduced}},
      {1920, 1080, {3840, 2160, UploadKind::Enlarged}}, {500, 500, {2000, 2000, UploadKind::Enlarged}},
      {4096, 4096, {2048, 2048, UploadKind::Reduced}},  {1500, 1001, {1296, 864, UploadKind::Reduced}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(choose_upload_size(c.w, c.h), c.expected);
    // Holds the table itself against the admissibility rule, so a wrong expected value cannot pass
    // unnoticed.
    EXPECT_TRUE(upload_size_admissible(c.expected.width, c.expected.height));
  }
  // A 1:4 strip finds no size at all, and callers have to handle that kind.
  EXPECT_EQ(choose_upload_size(1000, 4000).kind, UploadKind::None);
}

TEST(AiInpaintSizes, FourKLimitCentreCropAndFit) {
  struct Limit {
    uint32_t w, h, ew, eh;
  };
  // A side slightly over is let through, as 3843 shows, while 4000 is brought down to 3840 and its
  // 2:1 ratio gives 1920.
  for (const Limit& c : {Limit{3840, 2160, 3840, 2160}, Limit{3843, 2000, 3843, 2000}, Limit{4000, 2000, 3840, 1920}}) {
    const Rgb8Image out = limit_to_4k(flat_rgb(c.w, c.h, 7));
    EXPECT_EQ(out.width, c.ew);
    EXPECT_EQ(out.height, c.eh);
  }

  const Rgb8Image src = ramp_rgb(1000, 20);
  const Rgb8Image cropped = center_crop_multiple_of_16(src);
  ASSERT_EQ(cropped.width, 992u);
  ASSERT_EQ(cropped.height, 16u);
  EXPECT_EQ(pixel_at(cropped, 0, 0)[0], 4);  // offsets 4 and 2
  EXPECT_EQ(pixel_at(cropped, 0, 0)[1], 2);
  // A side shorter than 16 is kept as it is, since rounding it down would leave 0. The sides are
  // treated separately: 40 × 10 becomes 32 × 10.
  EXPECT_EQ(center_crop_multiple_of_16(ramp_rgb(10, 10)).data, ramp_rgb(10, 10).data);
  const Rgb8Image narrow = center_crop_multiple_of_16(ramp_rgb(40, 10));
  EXPECT_EQ(narrow.width, 32u);
  EXPECT_EQ(narrow.height, 10u);

  // 100 × 50 into 64 × 64: reduced to 64 × 32, the last row repeated below.
  const Rgb8Image fitted = fit_into(ramp_rgb(100, 50), 64, 64);
  ASSERT_EQ(fitted.width, 64u);
  ASSERT_EQ(fitted.height, 64u);
  for (uint32_t y = 32; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      ASSERT_EQ(std::vector<uint8_t>(pixel_at(fitted, x, y), pixel_at(fitted, x, y) + 3),
                std::vector<uint8_t>(pixel_at(fitted, x, 31), pixel_at(fitted, x, 31) + 3));
  // Whole ratios: block means down, repeats up.
  const Rgb8Image halved = resize_rgb_exact(ramp_rgb(4, 4), 2, 2);
  // Columns 2 and 3 average 2.5, and the integer division expects 2, so block means must not round
  // up here.
  EXPECT_EQ(pixel_at(halved, 1, 1)[0], (2 + 3 + 2 + 3) / 4);
  const Rgb8Image doubled = resize_rgb_exact(ramp_rgb(2, 2), 4, 4);
  // Doubling maps column 3 and row 2 both back to index 1 of the source.
  EXPECT_EQ(pixel_at(doubled, 3, 2)[0], 1);
  EXPECT_EQ(pixel_at(doubled, 3, 2)[1], 1);
  // Wider and lower at once: the last column is repeated to fill columns 3 and 4, and the third
  // row is cut off.
  EXPECT_EQ(crop_or_pad_to(ramp_rgb(3, 3), 5, 2).width, 5u);
  EXPECT_EQ(pixel_at(crop_or_pad_to(ramp_rgb(3, 3), 5, 2), 4, 1)[0], 2);
}

TEST(AiInpaintContext, RescaleKeepsRectanglesInsideAndOffsetsRounded) {
  bridge::OgpAiInpaintCropContext c{100, 50, 200, 100, 120, 60, 50, 40, 1.5, 320, 160, 640, 320};
  // Everything halves. The selection is placed by its distance from the crop, 50 + round(20 × 0.5)
  // = 60, and the upload and API fields pass through unscaled.
  const auto half = rescale_crop_context(c, 1000, 800, 500, 400);
  EXPECT_EQ(half.cropLeft, 50);
  EXPECT_EQ(half.cropTop, 25);
  EXPECT_EQ(half.cropWidth, 100);
  EXPECT_EQ(half.selectionLeft, 60);
  EXPECT_EQ(half.selectionTop, 30);
  EXPECT_EQ(half.selectionWidth, 25);
  EXPECT_EQ(half.uploadScale, 1.5);
  EXPECT_EQ(half.apiOutputWidth, 640u);
  // A non-positive from-width keeps the horizontal scale 1.
  EXPECT_EQ(rescale_crop_context(c, 0, 800, 500, 400).cropLeft, 100);
  // A crop past the right edge moves back inside; the selection keeps its
  // rounded offset from the moved crop before its own clamping.
  bridge::OgpAiInpaintCropContext edge{900, 0, 200, 100, 950, 10, 40, 40, 1, 0, 0, 0, 0};
  const auto moved = rescale_crop_context(edge, 1000, 1000, 1000, 1000);
  // The crop would end at 1100, so it moves left to 800 and keeps its width. The selection lay 50
  // to the right of it and follows to 850.
  EXPECT_EQ(moved.cropLeft, 800);
  EXPECT_EQ(moved.cropWidth, 200);
  EXPECT_EQ(moved.selectionLeft, 850);
}

TEST(AiInpaintPatch, ExactSizeIsUsedAsIsAndLargerPatchesAreCutTopLeft) {
  bridge::OgpAiInpaintCropContext c{10, 10, 40, 20, 10, 10, 40, 20, 1, 0, 0, 0, 0};
  auto exact = load_patch(png_of(ramp_rgb(40, 20)), c, 100, 100, 0, 0);
  ASSERT_TRUE(exact.ok()) << exact.message();
  EXPECT_EQ(exact->patch.data, ramp_rgb(40, 20).data);
  // Half the shorter selection side, 20 / 2. The reference size 0 × 0 stands for the target's own
  // size.
  EXPECT_EQ(exact->feather, 10);
  // 100 × 40 for a 40 × 20 crop: the top-left 80 × 40 is taken and halved.
  auto wide = load_patch(png_of(ramp_rgb(100, 40)), c, 100, 100, 0, 0);
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(wide->patch.width, 40u);
  // The last column covers source columns 78 and 79. A centred cut would have started at column 10
  // and given a higher value.
  EXPECT_EQ(pixel_at(wide->patch, 39, 0)[0], (78 + 79 + 78 + 79) / 4);
}

TEST(AiInpaintPatch, FeatheredPasteAndTransparentLayer) {
  // Feather 12: a pixel centre 3 inside the nearest edge gets 0.25.
  EXPECT_FLOAT_EQ(feather_weight(52, 100, 49.5, 49.5, 150, 150, 12), 0.25f);
  EXPECT_FLOAT_EQ(feather_weight(52, 100, 50, 50, 150, 150, 12), 2.5f / 12);
  EXPECT_FLOAT_EQ(feather_weight(70, 100, 50, 50, 150, 150, 12), 1.0f);
  // Selection (99, 99, 200, 200) of a 400 × 400 reference on a 200 × 200
  // target: its left edge at 49.5, so pixel 52 is 3 inside.
  const bridge::OgpAiInpaintCropContext half{99, 99, 200, 200, 99, 99, 200, 200, 1, 0, 0, 0, 0};
  // The crop is 200 × 200 in reference pixels, the same as the patch, so the patch is not
  // resampled and only the mapping to the smaller target is tested.
  auto pasted = apply_prior_edit(flat_rgb(200, 200, 0), png_of(flat_rgb(200, 200, 255)), half, 400, 400);
  ASSERT_TRUE(pasted.ok()) << pasted.message();
  EXPECT_EQ(pixel_at(*pasted, 52, 100)[0], 64);    // round(255 × 0.25)
  EXPECT_EQ(pixel_at(*pasted, 100, 100)[0], 255);  // inner pixels take the patch
  EXPECT_EQ(pixel_at(*pasted, 48, 100)[0], 0);

  const bridge::OgpAiInpaintCropContext c{50, 50, 100, 100, 50, 50, 100, 100, 1, 0, 0, 0, 0};
  const std::vector<uint8_t> white = png_of(flat_rgb(100, 100, 255));
  // Reference twice the target: the same rectangle lands at half size.
  auto scaled = apply_prior_edit(flat_rgb(100, 100, 0), white, {100, 100, 200, 200, 100, 100, 200, 200, 1, 0, 0, 0, 0},
                                 200, 200);
  ASSERT_TRUE(scaled.ok());
  EXPECT_EQ(pixel_at(*scaled, 75, 75)[0], 255);
  EXPECT_EQ(pixel_at(*scaled, 45, 75)[0], 0);

  // A selection 1 pixel wide has no feather and full weight.
  auto thin = apply_prior_edit(flat_rgb(200, 200, 0), png_of(flat_rgb(1, 100, 200)),
                               {60, 50, 1, 100, 60, 50, 1, 100, 1, 0, 0, 0, 0}, 0, 0);
  ASSERT_TRUE(thin.ok());
  // Half of 1 is 0.5, which truncates to feather 0. With a feather the thin line would have been
  // pasted only in part.
  EXPECT_EQ(pixel_at(*thin, 60, 51)[0], 200);

  auto layer = render_prior_edit_layer(200, 200, white, c, 0, 0);
  ASSERT_TRUE(layer.ok());
  const auto rgba = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &(*layer)[(std::size_t(y) * 200 + x) * 4];
    return std::vector<uint8_t>(p, p + 4);
  };
  // Outside the selection the colour bytes are zero too, not just the alpha.
  EXPECT_EQ(rgba(10, 10), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(rgba(100, 100), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(rgba(52, 100)[3], 53);  // round(255 × 2.5 / 12)
}

TEST(AiInpaintPatch, OutsidePatchesAreRefusedBeforeDecoding) {
  bridge::OgpAiInpaintCropContext c{0, 0, 10, 10, 0, 0, 10, 10, 1, 0, 0, 0, 0};
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  std::vector<uint8_t> huge = png_of(flat_rgb(2, 2, 9));
  // A real PNG padded with zeros: its leading bytes still pass the format check, so only the byte
  // count can refuse it.
  huge.resize(kPatchIntake.max_bytes + 1);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> refused = {
      {"gif", gif}, {"garbage", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"3841 wide", png_of(flat_rgb(3841, 1, 0))}, {"over 40 MB", huge}};
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(patch_refusal(bytes).has_value());
    auto loaded = load_patch(bytes, c, 10, 10, 0, 0);
    ASSERT_FALSE(loaded.ok());
    // rfind with position 0 tests for a prefix. The prefix is the same whatever the format of the
    // bytes.
    EXPECT_EQ(loaded.message().rfind("decode patch jpeg", 0), 0u) << loaded.message();
  }
  // The largest side allowed, next to 3841 above, pins the limit from both sides.
  EXPECT_FALSE(patch_refusal(png_of(flat_rgb(3840, 1, 0))).has_value());
}

}  // namespace
}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops

/*
 * Checks the region edit's three operations through their public functions, mostly on a generated
 * pattern whose pixels can be compared with the source. Upload tests compare the returned geometry
 * with tables, then decode the patch, mask and canvas to see that the pixels agree with it.
 * Reference and replay tests cover sizes, refusals and the difference between a skipped and a
 * failed patch. Where the file format itself matters, external tools read the output, and those
 * checks are skipped when the tools are not installed.
 */
#include "optimal_group_photo/ai_inpaint_prep_ops.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/image/file_bytes.hpp"
#include "common/image/general_codec.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/log/log_capture.hpp"
#include "common/testing/tool_output.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/prior_edit.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/reference_fit.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/size_helpers.hpp"
#include "optimal_group_photo/ogp_ai_inpaint_ops/upload_plan.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace ai = ogp_ai_inpaint_ops;

bridge::Bytes packed_pattern(uint32_t w, uint32_t h) { return image_utils::pack_rgba(testing_image::pattern(w, h)); }

// The mask's alpha plane; RGB must be black everywhere.
std::vector<uint8_t> mask_alpha(const bridge::Bytes& png, uint32_t& w, uint32_t& h) {
  auto d = image_utils::general_decode(png, image_utils::ImageFormat::Png);
  EXPECT_TRUE(d.ok());
  EXPECT_EQ(d->layout, PixelLayout::Rgba8);
  w = d->width, h = d->height;
  std::vector<uint8_t> alpha;
  for (std::size_t i = 0; i + 3 < d->bytes.size(); i += 4) {
    // The OR of the three colour bytes is zero only when each of them is zero.
    EXPECT_EQ(d->bytes[i] | d->bytes[i + 1] | d->bytes[i + 2], 0);
    alpha.push_back(d->bytes[i + 3]);
  }
  return alpha;
}

// Writes into a directory of this process and returns the path, for code and tools that take a
// file instead of bytes. Using a name again would replace the earlier file.
std::string write_tmp(const std::string& name, const bridge::Bytes& bytes) {
  const std::string path = testing_tmp::process_tmp_dir("ai_inpaint_prep") + "/" + name;
  testing_image::write_file(path, bytes);
  return path;
}

TEST(AiInpaintUpload, CropPlacementPaddingAndUploadSizes) {
  struct Case {
    const char* name;
    uint32_t cw, ch;            // canvas
    double x, y, w, h;          // selection
    // Only this table reads 0 this way: the call below derives the gpt_image flag from it.
    uint32_t target;            // 0: the GPT image kind
    ai::PixelRect crop, paste;  // in the returned canvas
    uint32_t pad_x;
    uint32_t upload_w, upload_h;  // 0: choose_upload_size of the crop
  };
  // In the first row a 100 × 60 selection gets a crop of 144 × 96, leaving 22 columns and 18 rows
  // on each side. At x = 5 the centred crop would start at -17, so it slides to 0 and keeps its
  // width. A canvas of 120 columns cannot hold 144, so 12 are added on each side and the selection
  // moves from 10 to 22. The other kind takes the selection itself as the crop and only scales it
  // down: 2000 × 1000 to 1024 × 512.
  const Case cases[] = {
      {"margins 22 and 18", 1000, 800, 300, 200, 100, 60, 0, {278, 182, 144, 96}, {300, 200, 100, 60}, 0, 0, 0},
      {"left edge", 1000, 800, 5, 200, 100, 60, 0, {0, 182, 144, 96}, {5, 200, 100, 60}, 0, 0, 0},
      {"narrow canvas padded", 120, 400, 10, 100, 100, 60, 0, {0, 82, 144, 96}, {22, 100, 100, 60}, 12, 0, 0},
      {"other kind reduced", 2400, 1200, 100, 50, 2000, 1000, 1024, {100, 50, 2000, 1000}, {100, 50, 2000, 1000},
       0, 1024, 512},
      {"other kind kept", 2400, 1200, 0, 0, 500, 400, 1024, {0, 0, 500, 400}, {0, 0, 500, 400}, 0, 500, 400},
      {"fractions snap outward", 400, 300, 10.4, 20.6, 99.2, 50.1, 1024, {10, 20, 100, 51}, {10, 20, 100, 51}, 0,
       100, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bridge::Bytes canvas = packed_pattern(c.cw, c.ch);
    auto r = prepare_ai_inpaint_upload(canvas, c.x, c.y, c.w, c.h, c.target, c.target == 0);
    ASSERT_TRUE(r.ok()) << r.message();
    const auto& k = r->cropContext;
    EXPECT_EQ((ai::PixelRect{uint32_t(k.cropLeft), uint32_t(k.cropTop), uint32_t(k.cropWidth), uint32_t(k.cropHeight)}),
              c.crop);
    EXPECT_EQ((ai::PixelRect{uint32_t(k.selectionLeft), uint32_t(k.selectionTop), uint32_t(k.selectionWidth),
                             uint32_t(k.selectionHeight)}),
              c.paste);
    EXPECT_EQ(r->canvasPadX, c.pad_x);
    EXPECT_EQ(r->canvasPadY, 0u);
    const ai::UploadSize chosen = ai::choose_upload_size(c.crop.width, c.crop.height);
    const uint32_t uw = c.upload_w ? c.upload_w : chosen.width, uh = c.upload_h ? c.upload_h : chosen.height;
    EXPECT_EQ(k.uploadPatchWidth, uw);
    EXPECT_EQ(k.uploadPatchHeight, uh);
    // The scale is upload pixels per crop pixel, measured along the width: 1024 / 2000 = 0.512 in
    // the reduced case.
    EXPECT_DOUBLE_EQ(k.uploadScale, double(uw) / c.crop.width);
    // The preparation does not fill in the output size, so it must still be zero.
    EXPECT_EQ(k.apiOutputWidth, 0u);
    auto patch = image_utils::general_decode(r->patchJpeg, image_utils::ImageFormat::Jpeg);
    ASSERT_TRUE(patch.ok());
    EXPECT_EQ(patch->width, uw);
    EXPECT_EQ(patch->height, uh);

    // The transparent block is the selection, scaled with the crop.
    uint32_t mw = 0, mh = 0;
    const std::vector<uint8_t> alpha = mask_alpha(r->maskPng, mw, mh);
    ASSERT_EQ(mw, uw);
    ASSERT_EQ(mh, uh);
    const double s = double(uw) / c.crop.width;
    // Sampling every seventh row and fifth column keeps the check quick while still reaching both
    // sides of the selection's border.
    for (uint32_t y = 0; y < mh; y += 7)
      for (uint32_t x = 0; x < mw; x += 5) {
        // The centre of a mask pixel is mapped back to the canvas. At scale 0.512 and crop x =
        // 100, column 0 lands at 0.5 / 0.512 + 100, about 100.98. Using the corner instead of the
        // centre could put border pixels on the wrong side. One scale serves both axes, which
        // relies on the upload keeping the crop's proportions.
        const double cx = (x + 0.5) / s + c.crop.x, cy = (y + 0.5) / s + c.crop.y;
        const bool inside = cx >= c.paste.x && cx < c.paste.x + c.paste.width && cy >= c.paste.y &&
                            cy < c.paste.y + c.paste.height;
        ASSERT_EQ(alpha[std::size_t(y) * mw + x], inside ? 0 : 255) << x << "," << y;
      }

    auto source = image_utils::unpack_rgba(r->sourcePackedRgba);
    ASSERT_TRUE(source.ok());
    EXPECT_EQ(source->width, c.cw + 2 * c.pad_x);
    EXPECT_EQ(source->height, c.ch);
    // The pattern was packed with alpha 255, so without padding the canvas must come back byte for
    // byte.
    if (c.pad_x == 0) {
      EXPECT_EQ(r->sourcePackedRgba, canvas);
    }
  }
}

TEST(AiInpaintUpload, PaddedColumnsRepeatTheEdgeColumns) {
  const Rgb8Image src = testing_image::pattern(120, 40);
  auto r = prepare_ai_inpaint_upload(image_utils::pack_rgba(src), 10, 0, 100, 40, 0, true);
  ASSERT_TRUE(r.ok()) << r.message();
  auto padded = image_utils::unpack_rgba(r->sourcePackedRgba);
  ASSERT_TRUE(padded.ok());
  // The crop of 144 × 80 needs 24 more columns and 40 more rows, half on each side.
  ASSERT_EQ(padded->width, 144u);
  ASSERT_EQ(padded->height, 80u);
  EXPECT_EQ(r->canvasPadX, 12u);
  const uint32_t py = r->canvasPadY;
  EXPECT_EQ(py, 20u);
  for (uint32_t y = 0; y < padded->height; ++y) {
    // Rows in the padding fall outside 0 to 39 and are held at the nearest edge row. The
    // subtraction is signed because y = 0 gives -20, which would wrap around in unsigned
    // arithmetic.
    const uint32_t sy = std::clamp<int64_t>(int64_t(y) - py, 0, 39);
    // The columns sit on both sides of each seam: 0 and 11 are left padding, 12 and 131 the first
    // and last original columns, 132 and 143 right padding, and 70 lies inside.
    for (uint32_t x : {0u, 11u, 12u, 70u, 131u, 132u, 143u}) {
      const uint32_t sx = std::clamp<int64_t>(int64_t(x) - 12, 0, 119);
      ASSERT_EQ(std::memcmp(testing_image::px(*padded, x, y), testing_image::px(src, sx, sy), 3), 0) << x << "," << y;
    }
  }
}

TEST(AiInpaintUpload, RefusedSelectionsAndCanvases) {
  const bridge::Bytes canvas = packed_pattern(1000, 800);
  struct Refusal {
    bridge::Bytes canvas;
    double w, h;
    const char* text;
  };
  // The selection itself has an aspect of 400 / 20 = 20, so the 12.5 in the message is not the raw
  // selection's ratio. The second canvas is too short to unpack, and that error comes before the
  // selection is looked at.
  const Refusal refusals[] = {
      {canvas, 400, 20, "OGP_AI_SIZE:selection_aspect:12.5"},
      {bridge::Bytes{1, 2, 3}, 10, 10, "packed rgba too short"},
  };
  for (const Refusal& c : refusals) {
    auto r = prepare_ai_inpaint_upload(c.canvas, 50, 50, c.w, c.h, 0, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), c.text);
  }
  // A selection entirely past the canvas is held on its last pixel.
  auto past = prepare_ai_inpaint_upload(canvas, 5000, 900, 10, 10, 1024, false);
  ASSERT_TRUE(past.ok()) << past.message();
  // This kind adds no margin, so the crop is the snapped selection: 5000 is held at 1000 - 1 and
  // 900 at 800 - 1.
  EXPECT_EQ(past->cropContext.cropLeft, 999);
  EXPECT_EQ(past->cropContext.cropTop, 799);
}

TEST(AiInpaintUpload, MaskAndPatchAsTheirReadersSeeThem) {
  if (!std::filesystem::exists("/usr/bin/pngcheck") || !std::filesystem::exists("/usr/bin/identify"))
    GTEST_SKIP() << "pngcheck or ImageMagick is not installed";
  auto r = prepare_ai_inpaint_upload(packed_pattern(1000, 800), 300, 200, 100, 60, 0, true);
  ASSERT_TRUE(r.ok()) << r.message();
  const std::string mask = write_tmp("mask.png", r->maskPng);
  const auto checked = testing_tools::tool_output("/usr/bin/pngcheck " + testing_tools::shell_quoted(mask));
  ASSERT_TRUE(checked.has_value());
  // Decoding alone would not show how the file stores its pixels; pngcheck confirms that the alpha
  // channel is in the PNG itself.
  EXPECT_NE(checked->find("RGB+alpha"), std::string::npos) << *checked;
  const std::string patch = write_tmp("patch.jpg", r->patchJpeg);
  // Equal 1x1 factors for the three components mean 4:4:4, followed by the quality the tool
  // estimates.
  EXPECT_EQ(testing_tools::tool_output("/usr/bin/identify -format '%[jpeg:sampling-factor] %Q' " +
                                       testing_tools::shell_quoted(patch)),
            "1x1,1x1,1x1 95");
}

TEST(AiInpaintReference, SizesForBothKinds) {
  struct Case {
    const char* name;
    uint32_t w, h;
    bool gpt;
    uint32_t target;
    uint32_t want_w, want_h;
    bool cropped_only;
    uint32_t from_x, from_y;  // source of the result's first pixel when only cropped
  };
  // For the first row the cuts are centred: 500 columns go from the left, then 4, then 8, so the
  // first pixel comes from x = 512, and y = 4 comes from cutting 1000 rows to 992. In the third
  // row 2000 × 1024 / 3000 is 682.67, rounded to 683.
  const Case cases[] = {
      // Cut to 3000 × 1000, then to sides of 16 (2992 × 992), then back to an aspect of 3.
      {"wide GPT", 4000, 1000, true, 0, 2976, 992, true, 512, 4},
      {"tiny other", 10, 10, false, 1024, 16, 16, false, 0, 0},
      {"large other", 3000, 2000, false, 1024, 1024, 683, false, 0, 0},
      {"small other kept", 300, 200, false, 2048, 300, 200, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgb8Image src = testing_image::pattern(c.w, c.h);
    auto fitted = ai::fit_reference(src, c.gpt, c.target);
    ASSERT_TRUE(fitted.ok()) << fitted.message();
    EXPECT_EQ(fitted->width, c.want_w);
    EXPECT_EQ(fitted->height, c.want_h);
    // A resized picture blends several source pixels, so only the rows that were just cut, or left
    // alone, have one source pixel to compare with.
    if (c.cropped_only) {
      EXPECT_EQ(std::memcmp(testing_image::px(*fitted, 0, 0), testing_image::px(src, c.from_x, c.from_y), 3), 0);
    }
  }
}

TEST(AiInpaintReference, JpegAsReadByImageMagick) {
  const bridge::Bytes upright = testing_image::make_jpeg(testing_image::pattern(40, 20));
  // Orientation 6 stores the picture on its side: it reaches the service upright.
  auto turned = prepare_ai_inpaint_reference(testing_image::with_orientation(upright, 6), false, 1024);
  ASSERT_TRUE(turned.ok()) << turned.message();
  auto d = image_utils::general_decode(*turned, image_utils::ImageFormat::Jpeg);
  ASSERT_TRUE(d.ok());
  // The stored 40 × 20 picture comes out with its sides exchanged.
  EXPECT_EQ(d->width, 20u);
  EXPECT_EQ(d->height, 40u);

  // The skip comes after the orientation check, which needs no external tool and so runs
  // everywhere.
  if (!std::filesystem::exists("/usr/bin/identify")) GTEST_SKIP() << "ImageMagick is not installed";
  // The input is a PNG, so this also shows that the output is a JPEG whatever format came in.
  auto tiny = prepare_ai_inpaint_reference(*image_utils::encode_png_rgb8(testing_image::pattern(10, 10)), false, 1024);
  ASSERT_TRUE(tiny.ok()) << tiny.message();
  const std::string path = write_tmp("reference.jpg", *tiny);
  EXPECT_EQ(testing_tools::tool_output("/usr/bin/identify -format '%wx%h %[jpeg:sampling-factor] %Q' " +
                                       testing_tools::shell_quoted(path)),
            "16x16 2x2,1x1,1x1 90");
}

TEST(AiInpaintReference, RefusedBeforeDecoding) {
  bridge::Bytes oversized = *image_utils::encode_png_rgb8(testing_image::pattern(4, 4));
  // The bytes still begin with a valid small PNG and are one byte over the limit, so size is the
  // only reason left to refuse them.
  oversized.resize(ai::kReferenceIntake.max_bytes + 1);
  const std::vector<std::pair<const char*, bridge::Bytes>> refused = {
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"16385 wide", *image_utils::encode_png_rgb8(Rgb8Image{16385, 1, std::vector<uint8_t>(16385 * 3)})},
      {"over 40 MB", oversized},
  };
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    auto r = prepare_ai_inpaint_reference(bytes, true, 0);
    ASSERT_FALSE(r.ok());
    // rfind with position 0 tests for a prefix; the cause that follows differs from row to row.
    EXPECT_EQ(r.message().rfind("decode reference image", 0), 0u) << r.message();
  }
  // One column less than the refused 16385 is accepted, which fixes the limit at exactly 16384.
  auto wide = prepare_ai_inpaint_reference(*image_utils::encode_png_rgb8(testing_image::pattern(16384, 1)), false, 64);
  EXPECT_TRUE(wide.ok()) << wide.message();
}

TEST(AiInpaintPriorEdits, ReplaysPatchesSkipsMissingOnesAndResizes) {
  const Rgb8Image canvas = testing_image::pattern(200, 150);
  bridge::Bytes packed = image_utils::pack_rgba(canvas);
  // The pixels start after 8 bytes and alpha is each pixel's fourth byte, so the loop begins at
  // 11. The odd value 7 would show up in the result if the incoming alpha were kept.
  for (std::size_t i = 8 + 3; i < packed.size(); i += 4) packed[i] = 7;

  // No edits at the requested size: the canvas back with alpha 255.
  auto same = apply_prior_ai_edits_on_packed(packed, {}, 200, 150);
  ASSERT_TRUE(same.ok()) << same.message();
  EXPECT_EQ(*same, image_utils::pack_rgba(canvas));
  auto resized = apply_prior_ai_edits_on_packed(packed, {}, 100, 0);
  ASSERT_TRUE(resized.ok());
  EXPECT_EQ(image_utils::unpack_rgba(*resized)->width, 100u);
  EXPECT_EQ(image_utils::unpack_rgba(*resized)->height, 1u);

  const bridge::Bytes patch = *image_utils::encode_png_rgb8(Rgb8Image{40, 30, std::vector<uint8_t>(40 * 30 * 3, 200)});
  bridge::OgpAiInpaintPriorEdit edit;
  edit.patchPath = write_tmp("patch.png", patch);
  // The crop is 40 × 30 at (50, 40), and the 30 × 20 selection at (55, 45) leaves five pixels on
  // each side. Scale 1 and a patch of the crop's size mean that nothing is resized.
  edit.cropContext = {50, 40, 40, 30, 55, 45, 30, 20, 1, 40, 30, 40, 30};
  bridge::OgpAiInpaintPriorEdit missing = edit;
  missing.patchPath = testing_tmp::process_tmp_dir("ai_inpaint_prep") + "/gone.png";
  bridge::OgpAiInpaintPriorEdit empty = edit;
  empty.patchPath.clear();

  // The capture starts after the earlier calls, so the count below belongs to this replay alone.
  log::testing::ScopedCapture logs;
  // The usable edit comes last: its pixels can only appear if the two skipped ones let the loop go
  // on.
  auto replayed = apply_prior_ai_edits_on_packed(packed, {empty, missing, edit}, 200, 150);
  ASSERT_TRUE(replayed.ok()) << replayed.message();
  auto want = ai::apply_prior_edit(canvas, patch, edit.cropContext, 200, 150);
  ASSERT_TRUE(want.ok());
  // Without this check the comparison below would also pass if neither side had painted anything.
  ASSERT_NE(want->data, canvas.data);
  EXPECT_EQ(*replayed, image_utils::pack_rgba(*want));
  EXPECT_EQ(logs.count(log::Level::Warn, "OGP AI 重绘 patch 缺失，已跳过: " + missing.patchPath), 1u);
}

TEST(AiInpaintPriorEdits, UnreadableAndRefusedPatchesFail) {
  const bridge::Bytes packed = packed_pattern(64, 48);
  // The directory itself serves as a patch path: it exists, so it is not skipped as missing, but
  // it cannot be read as a file and must give an error.
  const std::string dir = testing_tmp::process_tmp_dir("ai_inpaint_prep/bad");
  const std::string big = dir + "/big.png";
  testing_image::write_file(big, *image_utils::encode_png_rgb8(testing_image::pattern(4, 4)));
  std::filesystem::resize_file(big, ai::kPatchIntake.max_bytes + 1);  // sparse: never read
  const std::string gif = write_tmp("patch.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
  struct Case {
    std::string path, starts_with;
  };
  // The three paths fail at different points: reading, the size limit and the format check. The
  // last two share a prefix because both are refusals of the patch's content.
  for (const Case& c : {Case{dir, "read patch " + dir}, Case{big, "decode patch jpeg"}, Case{gif, "decode patch jpeg"}}) {
    SCOPED_TRACE(c.path);
    bridge::OgpAiInpaintPriorEdit e;
    e.patchPath = c.path;
    // The crop lies well inside the 64 × 48 canvas, so the patch file is what has to cause the
    // failure.
    e.cropContext = {0, 0, 10, 10, 0, 0, 10, 10, 1, 10, 10, 10, 10};
    auto r = apply_prior_ai_edits_on_packed(packed, {e}, 64, 48);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message().rfind(c.starts_with, 0), 0u) << r.message();
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo

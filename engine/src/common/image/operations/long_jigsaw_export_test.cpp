/*
 * Checks the long strip export from its arithmetic up to finished JPEG files. Layout and shadow
 * values are compared with hand-worked numbers; whole strips are then built from small PNGs in a
 * temporary folder, decoded again and probed at single pixels. Other cases feed in unreadable
 * photos or strips too long for JPEG and compare the exporter's messages. The last case covers the
 * process-wide slot, whose content outlives a call, so the order of exports and takes matters
 * there.
 */
#include "common/image/operations/long_jigsaw_export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/image/image_decode.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/png_encode.hpp"
#include "common/log/log_capture.hpp"

namespace {

namespace lj = zv::long_jigsaw_export;
using zv::bridge::LongJigsawExportItem;

std::string strip_tmp(const std::string& name) {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/long_jigsaw";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// Left half red, right half blue, or one colour when `split` is false.
std::string strip_photo(const std::string& name, uint32_t w, uint32_t h, bool split) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      const bool left = !split || x < w / 2;
      p[0] = left ? 255 : 0, p[1] = 0, p[2] = left ? 0 : 255, p[3] = 255;
    }
  EXPECT_TRUE(zv::image_ops::write_output_file(strip_tmp(name), *zv::image_utils::encode_png_rgba8(rgba, w, h)));
  return strip_tmp(name);
}

// The pointer runs into img's own buffer, so the image must outlive it. Rows are taken as packed,
// three bytes a pixel, and x and y are not checked.
const uint8_t* stripPixel(const zv::Rgb8Image& img, uint32_t x, uint32_t y) {
  return img.data.data() + (size_t(y) * img.width + x) * 3;
}

// JPEG chroma is near, not exact.
void expectStripRgb(const uint8_t* p, int r, int g, int b, const std::string& where) {
  EXPECT_NEAR(p[0], r, 12) << where;
  EXPECT_NEAR(p[1], g, 12) << where;
  EXPECT_NEAR(p[2], b, 12) << where;
}

zv::Rgb8Image decodeStripJpeg(const std::vector<uint8_t>& jpeg) {
  const std::string path = strip_tmp("out.jpg");
  EXPECT_TRUE(zv::image_ops::write_output_file(path, jpeg));
  auto d = zv::image_utils::open_image(path);
  EXPECT_TRUE(d) << d.message();
  // A failed decode gives an empty image, so a caller that asserts the width first stops before it
  // reads pixels.
  return d ? zv::to_rgb8(std::move(*d)) : zv::Rgb8Image{};
}

TEST(LongJigsawLayout, SizesFollowTheBaseLength) {
  struct Case {
    std::vector<lj::Size> sizes;
    bool vertical;
    float border, spacing;
    uint32_t base;
    uint32_t border_px, inner, canvas_w, canvas_h;
    lj::Size first;
  };
  const Case cases[] = {
      // 0.2 % units: 15 of 1200 is 36 px; a 4000 × 3000 photo becomes 1128 × 846.
      {{{4000, 3000}, {4000, 3000}}, true, 15, 15, 1200, 36, 1128, 1200, 36 * 2 + 846 * 2 + 36, {1128, 846}},
      // No border or gap: photos abut, canvas is the sum of their heights.
      {{{100, 50}, {100, 100}}, true, 0, 0, 100, 0, 100, 100, 150, {100, 50}},
      // Horizontal: the base is the height, widths follow.
      {{{300, 200}}, false, 0, 0, 100, 0, 100, 150, 100, {150, 100}},
      // Twice the border reaches the base: the cross size stays 1.
      {{{10, 10}}, true, 250, 0, 1000, 500, 1, 1000, 1000 + 1, {1, 1}},
  };
  for (const auto& c : cases) {
    const auto l = lj::compute_layout(c.sizes, c.vertical, c.border, c.spacing, c.base);
    EXPECT_EQ(l.border_pixels, c.border_px);
    EXPECT_EQ(l.inner, c.inner);
    EXPECT_EQ(l.canvas_width, c.canvas_w);
    EXPECT_EQ(l.canvas_height, c.canvas_h);
    EXPECT_EQ(l.photos[0].width, c.first.width);
    EXPECT_EQ(l.photos[0].height, c.first.height);
  }
}

TEST(LongJigsawShadow, ParametersAndSharedMaskFollowTheStrength) {
  const auto p = lj::shadow_parameters(15, 1200);
  EXPECT_FLOAT_EQ(p.s, 9.0f);
  EXPECT_EQ(p.a, 7);
  EXPECT_EQ(p.b, 1);
  EXPECT_EQ(p.a2, 4);
  EXPECT_EQ(p.b2, 1);
  EXPECT_NEAR(p.sigma1, 5.70f, 0.01f);
  EXPECT_NEAR(p.sigma2, 3.62f, 0.01f);
  EXPECT_EQ(p.r, 18);
  EXPECT_EQ(p.origin, 28);
  EXPECT_EQ(lj::shadow_parameters(0, 1200).s, 0.0f);

  const auto m = lj::build_shadow_mask(200, 200, p);
  ASSERT_EQ(m.width, 200u + uint32_t(p.margin));
  // Coordinates count from the photo's corner: (0, 0) is its top-left pixel, negative values reach
  // the blur outside it, and 199 is the last row or column of this photo.
  auto at = [&](int x, int y) { return int(m.gray[size_t(p.origin + y) * m.width + size_t(p.origin + x)]); };
  // Deep inside, both shades add up to 102 + 51; they fall down and right.
  EXPECT_EQ(at(100, 100), 153);
  EXPECT_GT(at(100, 203), 60);
  EXPECT_LT(at(100, -6), 5);
  // The right sample lies four pixels outside the photo and the left one only three, yet the right
  // must be stronger, which shows the sideways shift.
  EXPECT_GT(at(203, 100), at(-3, 100));
  // The blur never meets the mask's edge.
  EXPECT_GT(m.min_x, 0);
  EXPECT_GT(m.min_y, 0);
  EXPECT_LT(m.max_x, int32_t(m.width) - 1);
  EXPECT_LT(m.max_y, int32_t(m.height) - 1);
}

TEST(LongJigsawExport, DrawsBorderGapsFlipsAndShadowIntoAJpeg) {
  const std::string red = strip_photo("red.png", 200, 100, false);
  const std::string split = strip_photo("split.png", 200, 100, true);
  lj::Request q;
  // The first photo leaves its size out and the second states 200 × 100, so both ways of learning
  // a size are exercised. The second's first flag mirrors it left to right.
  q.items = {{red, false, false, std::nullopt, std::nullopt}, {split, true, false, 200u, 100u}};
  q.mode = 1;
  q.border = 15, q.spacing = 15, q.shadow = 0;
  q.background_argb = int32_t(0xff00ff00);  // green
  q.target_base = 100;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  auto jpeg = lj::export_jpeg(q, [&](uint64_t k, uint64_t n) { progress.emplace_back(k, n); });
  ASSERT_TRUE(jpeg) << jpeg.message();
  // Border 3, gap 3, photos 94 × 47: 3 + 47 + 3 + 47 + 3.
  const auto img = decodeStripJpeg(*jpeg);
  ASSERT_EQ(img.width, 100u);
  ASSERT_EQ(img.height, 103u);
  expectStripRgb(stripPixel(img, 50, 25), 255, 0, 0, "first photo");
  expectStripRgb(stripPixel(img, 50, 1), 0, 255, 0, "top border");
  expectStripRgb(stripPixel(img, 50, 51), 0, 255, 0, "gap");
  // The second photo is mirrored: blue on the left now.
  expectStripRgb(stripPixel(img, 20, 75), 0, 0, 255, "mirrored left half");
  expectStripRgb(stripPixel(img, 80, 75), 255, 0, 0, "mirrored right half");
  EXPECT_EQ(progress, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}, {2, 2}}));

  // 4:2:2: the luma component samples 2 × 1 (the SOF0 segment's first factors).
  const auto& b = *jpeg;
  bool found = false;
  // After the two marker bytes come length (2), precision (1), height and width (2 each),
  // component count (1) and the first component's id (1), which puts its sampling byte at offset
  // 11. The loop bound keeps that read inside the buffer.
  for (size_t i = 0; i + 12 < b.size(); ++i)
    if (b[i] == 0xff && b[i + 1] == 0xc0) {
      // The high four bits are the horizontal factor 2, the low four the vertical factor 1;
      // subsample keeps its default of true.
      EXPECT_EQ(b[i + 11], 0x21);
      found = true;
      break;
    }
  EXPECT_TRUE(found);

  q.shadow = 100;
  // White lets the shade show in the red channel, which the green background holds at 0. Rows 100
  // to 102 are the bottom border.
  q.background_argb = int32_t(0xffffffff);
  auto shaded = lj::export_jpeg(q, nullptr);
  ASSERT_TRUE(shaded) << shaded.message();
  const auto s = decodeStripJpeg(*shaded);
  // Below the last photo, in the bottom border, the shade darkens the white.
  EXPECT_LT(int(stripPixel(s, 60, 101)[0]), 230);
  EXPECT_GT(int(stripPixel(s, 1, 1)[0]), 240);
}

TEST(LongJigsawExport, RefusesAndShrinksStripsBeyondTheJpegLimit) {
  const std::string missing = strip_tmp("missing.jpg");
  struct Case {
    uint32_t height;
    bool warned;
    std::string error;
  };
  const Case cases[] = {
      {65500, false, ""},  // exactly at the limit: unchanged, then the missing photo fails
      {65501, true, ""},
      {70000 * 1000, false, "长图尺寸 1x70000000 超过 TurboJPEG 上限 65500，请减少照片数量或缩小尺寸"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case keeps one case's warning from answering for the next.
    zv::log::testing::ScopedCapture capture;
    lj::Request q;
    q.border = q.spacing = q.shadow = 0;
    // With the base equal to the stated width a photo keeps its height, so the canvas is c.height
    // tall. The last case starts at base 1, which cannot shrink further, and is refused instead.
    q.target_base = c.error.empty() ? 100 : 1;
    // The stated size lets the strip be laid out without opening the file, so the length checks
    // are reached although the photo is missing.
    q.items = {{missing, false, false, c.error.empty() ? 100u : 1u, c.height}};
    auto r = lj::export_jpeg(q, nullptr);
    ASSERT_FALSE(r);
    if (!c.error.empty()) {
      EXPECT_EQ(r.message(), c.error);
    } else {
      EXPECT_NE(r.message().find("missing.jpg"), std::string::npos) << r.message();
    }
    // Base 100 leaves the strip 65501 tall, one over the limit. Base 99 gives 65501 × 99 / 100 =
    // 64845.99, cut to 64845. Comparing with c.warned also requires the other cases to stay
    // silent.
    EXPECT_EQ(capture.contains("base_size 已自动缩小至 99，canvas=99x64845"), c.warned) << c.height;
  }
  lj::Request empty;
  EXPECT_EQ(lj::export_jpeg(empty, nullptr).message(), "没有可导出的图片");
}

// A text named .jpg, an empty file, a missing one and one whose size the
// app read but whose pixels do not decode are left out and named; the
// strip holds the two good photos in order.
TEST(LongJigsawExport, UnreadablePhotosAreLeftOutAndNamed) {
  const std::string red = strip_photo("skip_red.png", 200, 100, false);
  const std::string split = strip_photo("skip_split.png", 200, 100, true);
  const std::string fake = strip_tmp("fake.jpg"), zero = strip_tmp("zero.jpg"), cut = strip_tmp("cut.png");
  ASSERT_TRUE(zv::image_ops::write_output_file(fake, {'n', 'o', 't', 'e'}));
  ASSERT_TRUE(zv::image_ops::write_output_file(zero, {}));
  {
    std::vector<uint8_t> png = *zv::image_utils::encode_png_rgba8(std::vector<uint8_t>(40 * 40 * 4, 7), 40, 40);
    // The PNG signature and IHDR chunk take 8 + 25 = 33 bytes, so 60 bytes keep the size readable
    // while the pixel data is incomplete.
    png.resize(60);  // the header is there, the pixels are not
    ASSERT_TRUE(zv::image_ops::write_output_file(cut, png));
  }
  lj::Request q;
  q.items = {{fake, false, false, std::nullopt, std::nullopt},
             {red, false, false, std::nullopt, std::nullopt},
             {zero, false, false, std::nullopt, std::nullopt},
             {strip_tmp("gone.jpg"), false, false, std::nullopt, std::nullopt},
             {cut, false, false, 40u, 40u},
             {split, false, false, std::nullopt, std::nullopt}};
  q.mode = 1;
  q.border = q.spacing = q.shadow = 0;
  q.background_argb = int32_t(0xff00ff00);
  q.target_base = 100;
  std::vector<std::pair<size_t, std::string>> skipped;
  auto jpeg = lj::export_jpeg(q, nullptr, [&](size_t item, const std::string& path, const std::string& reason) {
    // The index must count places in the request, skipped photos included, or this lookup would
    // yield another path.
    EXPECT_EQ(path, q.items[item].path);
    skipped.emplace_back(item, reason);
  });
  ASSERT_TRUE(jpeg) << jpeg.message();
  // Sorting by place keeps the test independent of the order in which failures are found; a photo
  // with a stated size may fail only when it is decoded.
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::pair<size_t, std::string>>{{0, "不是可识别的图片"},
                                                                   {2, "文件为空"},
                                                                   {3, "No such file or directory (os error 2)"},
                                                                   {4, "图片已损坏或格式不受支持"}}));
  const auto img = decodeStripJpeg(*jpeg);
  ASSERT_EQ(img.width, 100u);
  // The layout must drop the broken photos too: the cut one, square by its stated size, would
  // otherwise add 100 rows at base 100.
  ASSERT_EQ(img.height, 100u);  // two photos of 100 × 50, nothing grey between
  expectStripRgb(stripPixel(img, 50, 25), 255, 0, 0, "the red photo first");
  expectStripRgb(stripPixel(img, 80, 75), 0, 0, 255, "then the split one");

  lj::Request bad;
  bad.items = {{fake, false, false, std::nullopt, std::nullopt}};
  auto none = lj::export_jpeg(bad, nullptr);
  ASSERT_FALSE(none);
  // Searching backwards from position 0 makes this a prefix test, which leaves room for details
  // after the fixed text.
  EXPECT_EQ(none.message().rfind("没有可导出的图片", 0), 0u) << none.message();
}

TEST(LongJigsawExport, SlotHoldsOnlyTheLastSuccessfulRun) {
  lj::Request ok;
  ok.items = {{strip_photo("one.png", 20, 10, false), false, false, std::nullopt, std::nullopt}};
  ASSERT_TRUE(lj::export_into_slot(ok, nullptr));
  auto taken = lj::take_result();
  ASSERT_TRUE(taken);
  EXPECT_GT(taken->size(), 100u);
  EXPECT_EQ(lj::take_result().message(), "no long jigsaw export result available");

  // A run that fails after a success leaves nothing to take.
  ASSERT_TRUE(lj::export_into_slot(ok, nullptr));
  // The empty request fails after the slot was cleared, so the picture exported just before it is
  // gone as well.
  EXPECT_FALSE(lj::export_into_slot(lj::Request{}, nullptr));
  EXPECT_EQ(lj::take_result().message(), "no long jigsaw export result available");
}

}  // namespace

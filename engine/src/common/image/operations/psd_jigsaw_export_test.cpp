#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/operations/psd_template.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/psd_test_fixtures.hpp"

namespace {

using namespace zv::psd::testing;
using zv::psd_template::export_jigsaw_png;
using zv::psd_template::Photo;
using Px = std::vector<uint8_t>;

// A folder of this process's own: the tests run as processes side by side,
// and one's template half written is another's broken file.
std::string tmp(const std::string& name) {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/psd_jigsaw_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
  EXPECT_TRUE(zv::image_ops::write_output_file(tmp(name), bytes));
  return tmp(name);
}

// Left half red, right half blue.
std::string two_colour_photo(const std::string& name, uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      p[0] = x < w / 2 ? 255 : 0, p[1] = 0, p[2] = x < w / 2 ? 0 : 255, p[3] = 255;
    }
  return write(name, *zv::image_utils::encode_png_rgba8(rgba, w, h));
}

// 100 × 80 over a grey composite: slot 照片上 (10, 20, 40 × 30) and a circle
// slot 照片圆 of radius 15 around (75, 40).
std::string template_psd() {
  auto top = solid_layer("照片上", 10, 20, 40, 30, 0, 0, 0);
  TestLayer circle = solid_layer("照片圆", 60, 25, 31, 31, 0, 0, 0);
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 31; ++x)
      circle.channels[3].data[size_t(y * 31 + x)] = std::hypot(x - 15.0, y - 15.0) <= 15 ? 255 : 0;
  auto back = solid_layer("背景", 0, 0, 100, 80, 128, 128, 128);
  TestDocument d;
  d.width = 100;
  d.height = 80;
  d.layers = layer_section({back, circle, top}).b;
  return write("template.psd", psd_bytes(d));
}

zv::DecodedImage render(const std::vector<Photo>& photos, uint32_t w, uint32_t h, const std::string& save = {}) {
  auto png = export_jigsaw_png(template_psd(), photos, w, h);
  EXPECT_TRUE(png) << png.message();
  if (!png) return {};
  if (!save.empty()) write(save, *png);
  auto d = zv::image_utils::decode_png_native(*png);
  EXPECT_TRUE(d);
  EXPECT_EQ(d->layout, zv::PixelLayout::Rgba8);
  return *d;
}

Px at(const zv::DecodedImage& img, uint32_t x, uint32_t y) {
  auto p = img.bytes.begin() + std::ptrdiff_t((size_t(y) * img.width + x) * 4);
  return {p, p + 4};
}

const Px kGrey{128, 128, 128, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

TEST(PsdJigsawExport, PhotosLandInsideTheirMasksAtDocumentAndDoubleSize) {
  const auto photo = two_colour_photo("photo.png", 400, 300);
  const std::vector<Photo> photos = {{photo}, {photo, true}};
  const auto one = render(photos, 100, 80, "at_document_size.png");
  ASSERT_EQ(one.width, 100u);
  EXPECT_EQ(at(one, 11, 21), kRed);
  EXPECT_EQ(at(one, 48, 48), kBlue);
  EXPECT_EQ(at(one, 9, 21), kGrey);
  EXPECT_EQ(at(one, 11, 19), kGrey);
  EXPECT_EQ(at(one, 50, 30), kGrey);
  // The flipped photo in the circle: blue on its left, nothing in the corners.
  EXPECT_EQ(at(one, 64, 40), kBlue);
  EXPECT_EQ(at(one, 86, 40), kRed);
  EXPECT_EQ(at(one, 62, 27), kGrey);

  const auto two = render(photos, 200, 160, "at_twice_the_size.png");
  ASSERT_EQ(two.width, 200u);
  EXPECT_EQ(at(two, 22, 42), kRed);
  EXPECT_EQ(at(two, 97, 97), kBlue);
  EXPECT_EQ(at(two, 18, 42), kGrey);
  EXPECT_EQ(at(two, 101, 70), kGrey);
  EXPECT_EQ(at(two, 22, 101), kGrey);
  // The circle's mask is scaled with its box: its bottom edge at y 110.
  EXPECT_NE(at(two, 150, 106), kGrey);
  EXPECT_EQ(at(two, 150, 113), kGrey);
}

TEST(PsdJigsawExport, CoverFitOffsetsFlipsAndPhotoCounts) {
  // An 800 × 300 photo in the 40 × 30 slot scales to 80 × 30: the window
  // may move 20 pixels either way, further offsets are limited.
  const auto wide = two_colour_photo("wide.png", 800, 300);
  const auto centred = render({{wide}}, 100, 80);
  EXPECT_EQ(at(centred, 12, 30), kRed);
  EXPECT_EQ(at(centred, 47, 30), kBlue);
  for (float offset : {20.0f, 250.0f}) {
    const auto right = render({{wide, false, false, offset, 99}}, 100, 80);
    EXPECT_EQ(at(right, 11, 30), kBlue) << offset;
  }
  const auto left = render({{wide, false, false, -250, 0}}, 100, 80);
  EXPECT_EQ(at(left, 48, 30), kRed);
  // Both flips turn the photo half-way round.
  const auto turned = render({{wide, true, true}}, 100, 80);
  EXPECT_EQ(at(turned, 12, 30), kBlue);

  // One photo for two slots leaves the circle to the background; a third
  // photo past the slots is never opened.
  const auto single = render({{wide}}, 100, 80);
  EXPECT_EQ(at(single, 75, 40), kGrey);
  const auto extra = render({{wide}, {wide}, {tmp("missing.jpg")}}, 100, 80);
  EXPECT_EQ(at(extra, 75, 40)[3], 255);
  auto missing = export_jigsaw_png(template_psd(), {{tmp("missing.jpg")}}, 100, 80);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.message().empty());
  EXPECT_EQ(export_jigsaw_png(tmp("none.psd"), {}, 100, 80).ok(), false);
}

// An opaque photo is fitted as RGB, resampling only what its slot box
// shows; it must give what the same pixels give with an opaque alpha
// channel, scaled or at their own size, flipped and panned.
TEST(PsdJigsawExport, AnOpaquePhotoGivesWhatItsTwinWithAlphaGives) {
  struct Case {
    uint32_t photo_w, photo_h, out_w, out_h;
    bool flip_h, flip_v;
    float offset_x, offset_y;
  };
  const Case cases[] = {
      {97, 61, 100, 80, false, false, 0, 0},
      {97, 61, 200, 160, true, false, 7, -3},
      {97, 61, 150, 70, true, true, -20, 40},
      {40, 30, 100, 80, false, true, 0, 0},  // slot 照片上 at its own size: no resampling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.photo_w) + "x" + std::to_string(c.photo_h) + " into " + std::to_string(c.out_w) +
                 "x" + std::to_string(c.out_h));
    zv::Rgb8Image rgb{c.photo_w, c.photo_h, std::vector<uint8_t>(size_t(c.photo_w) * c.photo_h * 3)};
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < c.photo_h; ++y)
      for (uint32_t x = 0; x < c.photo_w; ++x) {
        uint8_t* p = &rgb.data[(size_t(y) * c.photo_w + x) * 3];
        p[0] = uint8_t(x * 5 + y * 3), p[1] = uint8_t((x * y) % 251), p[2] = uint8_t((x ^ y) * 7);
        rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
      }
    const auto opaque = write("twin_rgb.png", *zv::image_utils::encode_png_rgb8(rgb));
    const auto with_alpha = write("twin_rgba.png", *zv::image_utils::encode_png_rgba8(rgba, c.photo_w, c.photo_h));
    auto as_photos = [&](const std::string& path) {
      return std::vector<Photo>{{path, c.flip_h, c.flip_v, c.offset_x, c.offset_y},
                                {path, c.flip_v, c.flip_h, c.offset_y, c.offset_x}};
    };
    const auto a = render(as_photos(opaque), c.out_w, c.out_h);
    const auto b = render(as_photos(with_alpha), c.out_w, c.out_h);
    ASSERT_EQ(a.width, c.out_w);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, render({}, c.out_w, c.out_h).bytes);  // the photos were drawn
  }
}

TEST(PsdJigsawExport, MaskAlphaIsRaisedByEightPercent) {
  // A slot whose alpha steps 235, 236 and 0 across, filled with white.
  TestLayer slot = solid_layer("照片", 0, 0, 3, 1, 0, 0, 0);
  slot.channels[3].data = {235, 236, 0};
  TestDocument d;
  d.width = 3;
  d.height = 1;
  d.image_data = Bytes().u16(0).raw(std::vector<uint8_t>(9, 100)).b;
  d.layers = layer_section({slot}).b;
  const auto psd = write("soft.psd", psd_bytes(d));
  std::vector<uint8_t> white(3 * 4, 255);
  const auto opaque = write("white.png", *zv::image_utils::encode_png_rgba8(white, 3, 1));
  auto png = export_jigsaw_png(psd, {{opaque}}, 3, 1);
  ASSERT_TRUE(png) << png.message();
  auto img = *zv::image_utils::decode_png_native(*png);
  // m = 254: (100 × 1 + 255 × 254) / 255 = 254; m = 255 gives white.
  EXPECT_EQ(at(img, 0, 0), (Px{254, 254, 254, 255}));
  EXPECT_EQ(at(img, 1, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(at(img, 2, 0), (Px{100, 100, 100, 255}));
}

}  // namespace

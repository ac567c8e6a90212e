// CMYK and YCCK JPEGs open in sRGB through the one decode path: made by
// TurboJPEG (YCCK, Adobe's inverted inks), by ImageMagick's plain
// conversion, and by ImageMagick through a CMYK print profile, which the
// decoder must follow back (the plain conversion would land far off).
#include "common/image/jpeg_cmyk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/testing/tool_output.hpp"

namespace zv::image_utils {
namespace {

constexpr const char* kCmykConvert = "/usr/bin/convert";
// Both profiles come with Ghostscript's files; the profile half of the ImageMagick test is skipped
// when either is missing.
constexpr const char* kPrintProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr const char* kSrgbProfile = "/usr/share/color/icc/ghostscript/srgb.icc";

// Mean and largest channel difference.
std::pair<double, int> difference(const Rgb8Image& a, const Rgb8Image& b) {
  // A size mismatch is recorded as a failure without stopping, and the loop then reads only the
  // bytes both images have.
  EXPECT_EQ(a.data.size(), b.data.size());
  double sum = 0;
  int worst = 0;
  for (size_t i = 0; i < std::min(a.data.size(), b.data.size()); ++i) {
    const int d = std::abs(int(a.data[i]) - int(b.data[i]));
    sum += d;
    worst = std::max(worst, d);
  }
  // The floor of 1 keeps an empty image from dividing by zero.
  return {sum / double(std::max<size_t>(a.data.size(), 1)), worst};
}

// Soft colours a print profile can hold, so its round trip stays near.
Rgb8Image print_safe_pattern(uint32_t w, uint32_t h) {
  Rgb8Image img = testing_image::pattern(w, h);
  // Squeezes 0..255 into 60..210, away from the saturated ends: 30 becomes 77 and 220 becomes 189.
  for (uint8_t& v : img.data) v = uint8_t(60 + v * 150 / 255);
  return img;
}

TEST(JpegCmyk, PlainConversionOfInvertedAndStraightInks) {
  struct Case {
    uint8_t c, m, y, k;
    bool inverted;
    uint8_t r, g, b;
  };
  // White, black and cyan appear in both polarities, so swapping the flag fails at once. The rows
  // with 128 check the rounding: straight magenta 128 leaves 127 of green, and inverted black 128
  // leaves 128 on all channels.
  const Case cases[] = {
      {0, 0, 0, 0, false, 255, 255, 255},       {0, 0, 0, 255, false, 0, 0, 0},
      {255, 0, 0, 0, false, 0, 255, 255},       {0, 128, 0, 0, false, 255, 127, 255},
      {255, 255, 255, 255, true, 255, 255, 255}, {255, 255, 255, 0, true, 0, 0, 0},
      {0, 255, 255, 255, true, 0, 255, 255},    {255, 255, 255, 128, true, 128, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.c) << "," << int(c.m) << "," << int(c.y) << "," << int(c.k)
                                    << (c.inverted ? " inverted" : ""));
    const uint8_t cmyk[4] = {c.c, c.m, c.y, c.k};
    uint8_t rgb[3] = {};
    plain_cmyk_to_rgb(cmyk, rgb, 1, c.inverted);
    EXPECT_EQ(rgb[0], c.r);
    EXPECT_EQ(rgb[1], c.g);
    EXPECT_EQ(rgb[2], c.b);
  }
}

TEST(JpegCmyk, AYcckJpegWithAdobesMarkerOpensAsItsColours) {
  const Rgb8Image image = testing_image::pattern(96, 64);
  // Adobe's inverted inks: the plain conversion's inverse, 255 = no ink.
  std::vector<uint8_t> cmyk(size_t(96) * 64 * 4);
  for (size_t i = 0; i < size_t(96) * 64; ++i) {
    const uint8_t* p = &image.data[i * 3];
    // The brightest channel becomes the black byte and the others are scaled against it. (30, 40,
    // 40) gives black 40 and a first ink of (30 * 255 + 20) / 40 = 191, which converts back to
    // (191 * 40 + 127) / 255 = 30. A black pixel would divide by zero, so its inks are set to 0.
    const uint8_t white = std::max({p[0], p[1], p[2]});
    for (int c = 0; c < 3; ++c) cmyk[i * 4 + c] = white ? uint8_t((p[c] * 255 + white / 2) / white) : 0;
    cmyk[i * 4 + 3] = white;
  }
  TjHandle tj(TjHandle::Kind::Compress);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Quality 100 and full-resolution chroma leave little JPEG loss, so what remains to be measured
  // is the ink conversion.
  ASSERT_EQ(tjCompress2(tj.get(), cmyk.data(), 96, 96 * 4, 64, TJPF_CMYK, &out, &size, TJSAMP_444, 100, 0), 0);
  const std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  TjHandle reader(TjHandle::Kind::Decompress);
  auto header = read_jpeg_header(reader.get(), jpeg);
  ASSERT_TRUE(header.ok());
  // These two checks make sure that the file really takes the YCCK and inverted-ink route;
  // otherwise the colour check below would cover something else.
  ASSERT_EQ(header->colorspace, TJCS_YCCK);
  ASSERT_TRUE(jpeg_has_adobe_marker(jpeg));

  const std::string path = testing_image::temp_dir("cmyk") + "/ycck.jpg";
  testing_image::write_file(path, jpeg);
  auto opened = open_image(path);
  ASSERT_TRUE(opened.ok()) << opened.message();
  const auto [mean, worst] = difference(to_rgb8(*opened), image);
  // The mean catches a general shift and the worst value a local one. Reading the inks with the
  // wrong polarity would go far past both.
  EXPECT_LT(mean, 1.5);
  EXPECT_LE(worst, 8);
}

TEST(JpegCmyk, ImageMagicksCmykJpegsOpenPlainAndThroughTheirProfile) {
  if (!std::filesystem::exists(kCmykConvert)) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string dir = testing_image::temp_dir("cmyk_magick");
  const Rgb8Image image = print_safe_pattern(120, 80);
  // PNG is lossless, so any difference found comes from the colour conversions and the JPEG step.
  testing_image::write_file(dir + "/in.png", testing_image::make_png(120, 80, false, 8, image.data));
  const auto run = [&](const std::string& options, const std::string& out) {
    // Both paths are shell-quoted, while the options are passed on as shell text. A run without a
    // result fails the assertion at the call.
    return testing_tools::tool_output(std::string(kCmykConvert) + " " + testing_tools::shell_quoted(dir + "/in.png") +
                                      " " + options + " -quality 98 " + testing_tools::shell_quoted(out))
        .has_value();
  };
  // The PNG carries no profile, so the decoder is expected to use the plain conversion on this
  // file.
  ASSERT_TRUE(run("-colorspace CMYK", dir + "/plain_cmyk.jpg"));
  auto plain = open_image(dir + "/plain_cmyk.jpg");
  ASSERT_TRUE(plain.ok()) << plain.message();
  const auto [plain_mean, plain_worst] = difference(to_rgb8(*plain), image);
  EXPECT_LT(plain_mean, 2.0);
  EXPECT_LE(plain_worst, 16);

  // By now the plain half has been checked; only the profile half depends on these files.
  if (!std::filesystem::exists(kPrintProfile) || !std::filesystem::exists(kSrgbProfile)) {
    GTEST_SKIP() << "no CMYK print profile in " << kPrintProfile << " (Debian's libgs-common)";
  }
  // The order matters: the first profile is assigned to the untagged PNG, and the second converts
  // from it to the print inks and is embedded.
  ASSERT_TRUE(run(std::string("-profile ") + kSrgbProfile + " -profile " + kPrintProfile, dir + "/profiled.jpg"));
  auto profiled = open_image(dir + "/profiled.jpg");
  ASSERT_TRUE(profiled.ok()) << profiled.message();
  const auto [mean, worst] = difference(to_rgb8(*profiled), image);
  std::printf("CMYK through the print profile: mean %.2f, worst %d levels off\n", mean, worst);
  // Looser than the plain case because going into a print profile and back loses more. The worst
  // value is only printed, not bounded.
  EXPECT_LT(mean, 5.0);
  // The same inks taken plainly, as a decoder blind to the profile would.
  auto bytes = read_file_bytes(dir + "/profiled.jpg");
  ASSERT_TRUE(bytes.ok());
  TjHandle tj(TjHandle::Kind::Decompress);
  std::vector<uint8_t> inks(size_t(120) * 80 * 4);
  ASSERT_EQ(tjDecompress2(tj.get(), bytes->data(), bytes->size(), inks.data(), 120, 120 * 4, 80, TJPF_CMYK, 0), 0);
  Rgb8Image blind{120, 80, std::vector<uint8_t>(size_t(120) * 80 * 3)};
  // Takes the polarity from the marker just as the decoder does, so the two results differ by the
  // use of the profile alone.
  plain_cmyk_to_rgb(inks.data(), blind.data.data(), size_t(120) * 80, jpeg_has_adobe_marker(*bytes));
  const double blind_mean = difference(blind, image).first;
  std::printf("the same inks taken plainly: mean %.2f levels off\n", blind_mean);
  // A relative bound: a decoder that ignored the profile would give about the same mean on both
  // sides and fail here.
  EXPECT_GT(blind_mean, 2 * mean);
}

}  // namespace
}  // namespace zv::image_utils

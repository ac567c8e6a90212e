#include "common/image/working_rgb_kernels.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "common/image/lcms_test_profiles.hpp"

namespace zv::working_rgb {
namespace {

std::array<uint8_t, 3> encode8(float r, float g, float b) {
  const float w[3] = {r, g, b};
  std::array<uint8_t, 3> out;
  encode_srgb8_pixel(w, out.data());
  return out;
}

TEST(WorkingRgbKernels, EightBitEncodingEdges) {
  EXPECT_EQ(encode8(1, 1, 1), (std::array<uint8_t, 3>{249, 249, 249}));  // luminance 1 compressed to 0.95
  EXPECT_EQ(encode8(0.5f, 0.5f, 0.5f), (std::array<uint8_t, 3>{188, 188, 188}));
  EXPECT_EQ(encode8(0, 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(encode8(3.05f, 3.05f, 3.05f)[0], 255);
  EXPECT_EQ(encode8(3.04f, 3.04f, 3.04f)[0], 254);
  // Out-of-gamut ProPhoto green: negative sRGB components become 0 first.
  const auto g = encode8(0.0f, 0.6f, 0.0f);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[2], 0);
}

// A row encoded at once gives each pixel's own bytes, through the
// shoulder, out-of-gamut greens, values above 1, negatives and NaN.
TEST(WorkingRgbKernels, RowEncodingEqualsEachPixelsOwn) {
  const float nan = std::nanf("");
  const std::vector<float> row = {1, 1, 1,    0.5f, 0.5f, 0.5f, 0, 0, 0,    3.05f, 3.04f, 0.95f, 0, 0.6f, 0,
                                  -0.2f, 0.3f, 0.1f, nan, 0.4f, 0.2f, 0.91f, 0.9f, 0.89f, 1e-6f, 2e-5f, 0.003f};
  const size_t pixels = row.size() / 3;
  std::vector<uint8_t> at_once(row.size(), 7), each(row.size(), 9);
  encode_srgb8_rgb(row.data(), at_once.data(), pixels);
  for (size_t p = 0; p < pixels; ++p) encode_srgb8_pixel(row.data() + p * 3, each.data() + p * 3);
  EXPECT_EQ(at_once, each);
}

// Rows run eight pixels at a time where the CPU allows, the rest one by
// one: every byte as the one-pixel encoding gives it, for row lengths
// around the groups of eight and values over the whole range (a seeded
// sweep with signed zeros, NaN and the shoulder's edge among them).
TEST(WorkingRgbKernels, LongRowsEncodeAsEachPixelDoes) {
  const float special[] = {-0.0f, 0.0f, std::nanf(""), 1.0f, 0.9f, 0.90000004f, 1e-30f, -1e-30f, 1e30f};
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (size_t pixels : {size_t(7), size_t(8), size_t(15), size_t(1003)}) {
    std::vector<float> row(pixels * 3);
    for (float& v : row) {
      const uint32_t r = next();
      v = r % 17 == 0 ? special[(r >> 8) % std::size(special)] : float(r >> 8) / float(1u << 24) * 3.6f - 0.4f;
    }
    std::vector<uint8_t> at_once(row.size(), 7), each(row.size(), 9);
    encode_srgb8_rgb(row.data(), at_once.data(), pixels);
    for (size_t p = 0; p < pixels; ++p) encode_srgb8_pixel(row.data() + p * 3, each.data() + p * 3);
    ASSERT_EQ(at_once, each) << pixels << " pixels";
  }
}

// The byte table equals rounding the encoded curve: every float within
// 2^12 steps of each byte's start (where a wrong start would show), and a
// sweep over [0, 1] in steps of 97 floats.
TEST(WorkingRgbKernels, ByteTableEqualsTheRoundedCurve) {
  auto reference = [](float v) { return uint8_t(std::clamp(srgb_encode(v) * 255.0f + 0.5f, 0.0f, 255.0f)); };
  const uint32_t one = std::bit_cast<uint32_t>(1.0f);
  std::size_t checked = 0, mismatches = 0;
  auto check = [&](uint32_t bits) {
    const float v = std::bit_cast<float>(bits);
    ++checked;
    if (srgb8_from_linear(v) != reference(v) && ++mismatches < 5) ADD_FAILURE() << v;
  };
  uint32_t last = 0;
  for (uint32_t bits = 0; bits <= one; bits += 97) {
    const uint8_t b = reference(std::bit_cast<float>(bits));
    if (b != last) {  // a byte begins in (bits - 97, bits]: check around it
      const uint32_t lo = bits > 97 + 4096 ? bits - 97 - 4096 : 0;
      for (uint32_t near = lo; near <= std::min(bits + 4096, one); ++near) check(near);
      last = b;
    }
    check(bits);
  }
  check(one);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(last, 255);  // every byte was passed
  EXPECT_GT(checked, std::size_t(one / 97));
  EXPECT_EQ(srgb8_from_linear(std::nanf("")), 0);
  EXPECT_EQ(srgb8_from_linear(-0.0f), 0);
}

TEST(WorkingRgbKernels, DecodingEdges) {
  const uint8_t zero[3] = {0, 0, 0}, full[3] = {255, 255, 255};
  float w[3];
  decode_srgb8_pixel(zero, w);
  for (float v : w) EXPECT_EQ(v, 0.0f);
  decode_srgb8_pixel(full, w);
  for (float v : w) EXPECT_NEAR(v, 1.0f, 1e-5f);
  const float low[3] = {-0.2f, -0.2f, -0.2f}, high[3] = {1.3f, 1.3f, 1.3f};
  decode_srgb01_pixel(low, w);
  for (float v : w) EXPECT_EQ(v, 0.0f);
  float one[3];
  decode_srgb01_pixel(high, w);
  decode_srgb8_pixel(full, one);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(w[c], one[c]);
  EXPECT_EQ(adopt_linear_prophoto(-0.5f), 0.0f);
  EXPECT_EQ(adopt_linear_prophoto(std::nanf("")), 0.0f);
  EXPECT_EQ(adopt_linear_prophoto(1.7f), 1.7f);
}

TEST(WorkingRgbKernels, NearestNeighbourSourceIndices) {
  const float s = 4000.0f / 1024.0f;  // 3.90625
  for (std::size_t i : {std::size_t(0), std::size_t(1023), std::size_t(1024 * 767 + 5), std::size_t(1024 * 300 + 999)}) {
    const std::size_t x = i % 1024, y = i / 1024;
    const std::size_t expect = std::size_t(std::floor(y * s)) * 4000 + std::size_t(std::floor(x * s));
    EXPECT_EQ(nearest_source_index(i, 4000, 3000, 1024, s, s), expect) << i;
  }
}

// lcms2's built-in sRGB profile against the encoding below the highlight knee.
TEST(WorkingRgbKernels, EncodingAgreesWithLcms2Srgb) {
  cmsHPROFILE prophoto = testing_lcms::linear_prophoto_profile();
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(prophoto, TYPE_RGB_FLT, srgb, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(t, nullptr);
  int compared = 0;
  for (int r = 0; r <= 8; ++r)
    for (int g = 0; g <= 8; ++g)
      for (int b = 0; b <= 8; ++b) {
        const float w[3] = {0.1f * r, 0.1f * g, 0.1f * b};
        float ours[3], ref[3];
        encode_display_pixel(w, ours);
        cmsDoTransform(t, w, ref, 1);
        float lin[3];
        mul(working_to_linear_srgb(), w, lin);
        const float y = 0.2126729f * lin[0] + 0.7151522f * lin[1] + 0.072175f * lin[2];
        if (y > 0.9f || *std::min_element(lin, lin + 3) < 0.0f || *std::max_element(lin, lin + 3) > 1.0f)
          continue;  // the knee and the gamut clip are ours alone
        ++compared;
        // In linear light: the encoding's steep toe would magnify lcms2's own
        // rounding of the D50 white (0.9642, 0.8249) into the 4th decimal.
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(srgb_decode(ours[c]), srgb_decode(ref[c]), 1e-4f) << r << g << b << " channel " << c;
      }
  EXPECT_GT(compared, 100);
  cmsDeleteTransform(t);
  cmsCloseProfile(prophoto);
  cmsCloseProfile(srgb);
}

}  // namespace
}  // namespace zv::working_rgb

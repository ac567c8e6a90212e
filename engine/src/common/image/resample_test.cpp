#include "common/image/resample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <tuple>

#include "common/image/image_test_fixtures.hpp"
#include "common/image/resample_rows.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::image_utils {
namespace {

// Pillow resizes the same PNG; its raw RGB bytes come back in a file.
std::vector<uint8_t> pillow_resize(const std::string& png, uint32_t w, uint32_t h, const char* filter) {
  const std::string out = png + "." + filter + std::to_string(w) + "x" + std::to_string(h) + ".rgb";
  const std::string size = "(" + std::to_string(w) + "," + std::to_string(h) + ")";
  const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; open('" + out +
                          "','wb').write(Image.open('" + png + "').convert('RGB').resize(" + size + ", Image." +
                          filter + ").tobytes())\"";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Rgb8Image smooth_photo_like(uint32_t w, uint32_t h) {
  return testing_image::painted_rgb(w, h, [w](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{uint8_t(127 + 100 * std::sin(x * 0.21) * std::cos(y * 0.13)), uint8_t((x * 255) / w),
                                  uint8_t(((x / 7 + y / 5) % 2) ? 220 : 30)};  // hard edges as well
  });
}

TEST(Resample, AgreesWithPillowWithinRounding) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "Pillow is not installed";
  const Rgb8Image src = smooth_photo_like(97, 61);
  const std::string dir = testing_image::temp_dir("resample");
  const std::string png = dir + "/src.png";
  testing_image::write_file(png, testing_image::make_png(src.width, src.height, false, 8, src.data));
  struct Case {
    ResizeFilter filter;
    const char* pillow;
    uint32_t w, h;
  } cases[] = {{ResizeFilter::Triangle, "BILINEAR", 40, 25},  {ResizeFilter::Triangle, "BILINEAR", 150, 90},
               {ResizeFilter::CatmullRom, "BICUBIC", 33, 70}, {ResizeFilter::Lanczos3, "LANCZOS", 24, 15},
               {ResizeFilter::Lanczos3, "LANCZOS", 211, 133}, {ResizeFilter::Lanczos3, "LANCZOS", 97, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pillow) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    const Rgb8Image ours = resize(src, c.w, c.h, c.filter);
    const std::vector<uint8_t> theirs = pillow_resize(png, c.w, c.h, c.pillow);
    ASSERT_EQ(theirs.size(), ours.data.size());
    int max_diff = 0;
    double sum = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
      const int d = std::abs(int(theirs[i]) - int(ours.data[i]));
      max_diff = std::max(max_diff, d);
      sum += d;
    }
    // Pillow rounds to 8 bits between its two passes; we keep floats.
    EXPECT_LE(max_diff, 3);
    EXPECT_LT(sum / double(theirs.size()), 0.6);
  }
}

TEST(Resample, IdentityAndConstantImagesAreExact) {
  Rgb8Image flat{9, 7, std::vector<uint8_t>(9 * 7 * 3, 77)};
  for (ResizeFilter f : {ResizeFilter::Triangle, ResizeFilter::CatmullRom, ResizeFilter::Lanczos3,
                         ResizeFilter::Gaussian, ResizeFilter::Nearest}) {
    EXPECT_EQ(resize(flat, 4, 13, f).data, std::vector<uint8_t>(4 * 13 * 3, 77));
  }
  const Rgb8Image photo = smooth_photo_like(20, 10);
  EXPECT_EQ(resize(photo, 20, 10, ResizeFilter::Lanczos3).data, photo.data);
}

// A nearest enlargement by a whole factor copies each source pixel into its
// block exactly, whether a destination row is worked out in a group of eight
// or on its own (heights 24 and 27 leave no row and three rows over), in every
// channel count and sample type.
TEST(Resample, NearestEnlargementCopiesEachPixelIntoItsBlock) {
  const uint32_t w = 5, h = 3;
  for (PixelLayout layout : {PixelLayout::Gray8, PixelLayout::GrayAlpha8, PixelLayout::Rgb8, PixelLayout::Rgba8,
                             PixelLayout::Rgb16, PixelLayout::RgbaF32}) {
    DecodedImage src;
    src.width = w;
    src.height = h;
    src.layout = layout;
    src.bytes.resize(size_t(w) * h * src.bytes_per_pixel());
    const size_t samples = size_t(w) * h * size_t(src.channels());
    const size_t bytes = size_t(layout_bytes_per_sample(layout));
    // Distinct samples: a mix-up of rows, columns or channels shows.
    const auto sample = [&](size_t i) { return double((i * 37 + 11) % 200 + 20); };
    for (size_t i = 0; i < samples; ++i) {
      if (bytes == 1) src.bytes[i] = uint8_t(sample(i));
      if (bytes == 2) {
        const uint16_t v = uint16_t(sample(i) * 257);
        std::memcpy(src.bytes.data() + i * 2, &v, 2);
      }
      if (bytes == 4) {
        const float v = float(sample(i) / 255.0);
        std::memcpy(src.bytes.data() + i * 4, &v, 4);
      }
    }
    for (uint32_t factor : {8u, 9u}) {
      SCOPED_TRACE("layout " + std::to_string(int(layout)) + " factor " + std::to_string(factor));
      const DecodedImage big = resize(src, w * factor, h * factor, ResizeFilter::Nearest);
      ASSERT_EQ(big.bytes.size(), src.bytes.size() * factor * factor);
      const size_t c = size_t(src.channels()), px = src.bytes_per_pixel();
      size_t wrong = 0;
      for (uint32_t y = 0; y < big.height; ++y)
        for (uint32_t x = 0; x < big.width; ++x)
          if (std::memcmp(big.bytes.data() + (size_t(y) * big.width + x) * px,
                          src.bytes.data() + (size_t(y / factor) * w + x / factor) * px, px) != 0)
            ++wrong;
      EXPECT_EQ(wrong, 0u) << c << " channels";
    }
  }
}

TEST(Resample, SixteenBitAndFloatLayoutsKeepTheirRange) {
  DecodedImage deep;
  deep.width = 4;
  deep.height = 1;
  deep.layout = PixelLayout::Rgb16;
  const uint16_t v[12] = {0, 65535, 30000, 0, 65535, 30000, 65535, 0, 30000, 65535, 0, 30000};
  deep.bytes.assign(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v) + sizeof v);
  const DecodedImage half = resize(deep, 2, 1, ResizeFilter::Lanczos3);
  ASSERT_EQ(half.bytes.size(), 2u * 3 * 2);
  uint16_t out[6];
  std::memcpy(out, half.bytes.data(), sizeof out);
  EXPECT_EQ(out[2], 30000);
  const std::vector<float> bright = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
  for (float f : resize_f32(bright.data(), 2, 1, 3, 1, 1, ResizeFilter::Triangle)) EXPECT_EQ(f, 1.0f);
}

TEST(Resample, MappedSixteenBitSamplesMatchTheirFloatCopy) {
  // The table read on the fly gives exactly what resizing a mapped copy gives.
  std::vector<float> table(65536);
  for (size_t v = 0; v < table.size(); ++v) table[v] = std::pow(float(v) / 65535.0f, 2.2f);
  // One to four channels take the resampler's eight-row lanes, five the
  // plain loop; 10 and 23 rows end in a partial group, 5 rows have none full.
  // From 700 rows a group of eight spans more source rows than are read
  // ahead for it; 301 pixels of three samples are read in stretches that
  // begin inside a pixel.
  for (auto [w, h, channels] : {std::tuple{37u, 23u, 1u}, std::tuple{37u, 23u, 3u}, std::tuple{37u, 23u, 4u},
                                std::tuple{37u, 23u, 5u}, std::tuple{37u, 700u, 3u}, std::tuple{301u, 40u, 3u}}) {
    std::vector<uint16_t> samples(size_t(w) * h * channels);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t((i * 7919u) % 65536u);
    std::vector<float> mapped(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) mapped[i] = table[samples[i]];
    for (auto [nw, nh] : {std::pair{16u, 10u}, std::pair{37u, 23u}, std::pair{50u, 5u}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", " + std::to_string(channels) + " channels, to " +
                   std::to_string(nw) + "x" + std::to_string(nh));
      const std::vector<float> whole =
          resize_u16_mapped(samples.data(), w, h, channels, table.data(), nw, nh, ResizeFilter::Triangle);
      EXPECT_EQ(whole, resize_f32(mapped.data(), w, h, channels, nw, nh, ResizeFilter::Triangle));
      // Row by row, each row once, the same values.
      const size_t row_len = size_t(nw) * channels;
      std::vector<float> rows(whole.size(), -1.0f);
      std::vector<int> seen(nh, 0);
      resize_u16_mapped_rows(samples.data(), w, h, channels, table.data(), nw, nh, ResizeFilter::Triangle,
                             [&](uint32_t y, const float* row) {
                               ++seen[y];
                               std::copy(row, row + row_len, rows.begin() + std::ptrdiff_t(size_t(y) * row_len));
                             });
      EXPECT_EQ(rows, whole);
      EXPECT_EQ(seen, std::vector<int>(nh, 1));
      if (channels != 3) continue;
      // The same RGB samples in pixels of four, the fourth never read.
      std::vector<uint16_t> quads(size_t(w) * h * 4, 0xffff);
      for (size_t p = 0; p < size_t(w) * h; ++p) std::copy_n(samples.begin() + std::ptrdiff_t(p * 3), 3, quads.begin() + std::ptrdiff_t(p * 4));
      std::fill(rows.begin(), rows.end(), -1.0f);
      resize_u16x4_mapped_rgb_rows(reinterpret_cast<const uint16_t(*)[4]>(quads.data()), w, h, table.data(), nw, nh,
                                   ResizeFilter::Triangle, [&](uint32_t y, const float* row) {
                                     std::copy(row, row + row_len, rows.begin() + std::ptrdiff_t(size_t(y) * row_len));
                                   });
      EXPECT_EQ(rows, whole);
    }
  }
}

// The eight interleaved rows of sums stored back to rows by `store`, for
// lengths around the groups of eight: every sample as `want` makes it of its
// own sum, to the bit. Every third sum is one of `special`, the rest `sweep`.
template <typename T, typename Store, typename Want, typename Sweep>
void expect_lane_rows_stored(std::span<const float> special, Sweep sweep, Store store, Want want) {
  for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(37)}) {
    SCOPED_TRACE(std::to_string(n) + " samples");
    std::vector<float> lanes(n * resample_rows::kRowLanes);
    for (size_t i = 0; i < lanes.size(); ++i) lanes[i] = i % 3 == 0 ? special[(i / 3) % special.size()] : sweep(i);
    std::vector<std::vector<T>> got(resample_rows::kRowLanes, std::vector<T>(n, T(77)));
    T* rows[resample_rows::kRowLanes];
    for (size_t j = 0; j < resample_rows::kRowLanes; ++j) rows[j] = got[j].data();
    store(lanes.data(), n, rows);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < resample_rows::kRowLanes; ++j) {
        const float v = lanes[i * resample_rows::kRowLanes + j];
        const T wanted = want(v);
        ASSERT_EQ(std::memcmp(&got[j][i], &wanted, sizeof wanted), 0)
            << "row " << j << " sample " << i << " of " << v << ": " << +got[j][i] << " for " << +wanted;
      }
  }
}

// A group's eight rows of sums go back to rows clamped as std::clamp clamps
// one sample: both ends, NaN, signed zeros, lengths around the groups of eight.
TEST(Resample, LaneRowsClampAsOneSampleDoes) {
  const float special[] = {-1e9f, -0.5f, -0.0f, 0.0f, 1e-7f, 0.5f, 0.99999994f, 1.0f, 1.0000001f, 7.0f,
                           std::nanf("")};
  expect_lane_rows_stored<float>(
      special, [](size_t i) { return float((i * 7919u) % 1300u) / 1000.0f - 0.1f; }, resample_rows::store_lanes_f32_01,
      [](float v) { return std::clamp(v, 0.0f, 1.0f); });
}

// The vertical sum over several rows at once is bit for bit the row-by-row
// sum from zero: every row count around the groups of four, lengths that
// leave lane tails, negative weights (a cubic kernel's) and source zeros
// that make signed zeros.
TEST(Resample, RowSumsMatchTheRowByRowSums) {
  const size_t stride = 2071;
  std::vector<uint8_t> u8(stride * 12);
  std::vector<float> f32(u8.size());
  for (size_t i = 0; i < u8.size(); ++i) {
    u8[i] = (i % 13 == 0) ? 0 : uint8_t((i * 7919u + 17) % 256u);
    f32[i] = float(u8[i]) / 251.0f;
  }
  const float weights[12] = {0.031f, -0.0625f, 0.25f, 0.4999f, 1.0f / 3.0f, -0.11f,
                             0.7f,   0.0f,     0.09f, -0.2f,   0.123456f,  0.5f};
  for (size_t count = 0; count <= 12; ++count)
    for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(37), stride}) {
      SCOPED_TRACE(std::to_string(count) + " rows of " + std::to_string(n));
      std::vector<float> want_u8(n, 0.0f), want_unit(n, 0.0f), want_f32(n, 0.0f);
      for (size_t k = 0; k < count; ++k)
        for (size_t i = 0; i < n; ++i) {
          want_u8[i] += weights[k] * float(u8[k * stride + i]);
          want_unit[i] += weights[k] * (float(u8[k * stride + i]) * (1.0f / 255.0f));
          want_f32[i] += weights[k] * f32[k * stride + i];
        }
      std::vector<float> got(n, -7.0f);
      resample_rows::weighted_rows_u8(got.data(), u8.data(), stride, weights, count, n);
      EXPECT_EQ(std::memcmp(got.data(), want_u8.data(), n * sizeof(float)), 0);
      resample_rows::weighted_rows_unit_u8(got.data(), u8.data(), stride, weights, count, n);
      EXPECT_EQ(std::memcmp(got.data(), want_unit.data(), n * sizeof(float)), 0);
      resample_rows::weighted_rows_f32(got.data(), f32.data(), stride, weights, count, n);
      EXPECT_EQ(std::memcmp(got.data(), want_f32.data(), n * sizeof(float)), 0);
    }
}

// The eight interleaved rows go to bytes as the one-sample rounding puts
// them: halves either side of the rounding point, both clamps, signed zeros,
// and lengths around the groups of eight.
TEST(Resample, LaneStoresRoundAsOneSampleDoes) {
  const float special[] = {-1e9f, -3.5f, -0.5f, -0.0f, 0.0f, 1e-7f, 0.49999997f, 0.5f, 1.5f, 2.5f,
                           127.49999f, 127.5f, 254.49998f, 254.5f, 254.99998f, 255.0f, 255.5f, 1e9f};
  expect_lane_rows_stored<uint8_t>(
      special, [](size_t i) { return float((i * 7919u) % 25600u) / 100.0f; }, resample_rows::store_lanes_u8,
      [](float v) { return uint8_t(resample_rows::round_clamped(v, 255.0f)); });
}

// A window of the output, read through a row stride from inside a larger
// picture, holds exactly the whole resize's pixels there: windows at odd
// places, across and inside the groups of eight rows, past the output's
// edge, for enlargements and reductions.
TEST(Resample, AWindowIsThatPartOfTheWholeResize) {
  const Rgb8Image frame = smooth_photo_like(301, 223);
  const uint32_t left = 13, top = 9;
  struct Case {
    uint32_t w, h, nw, nh;
    PixelRect window;
  } cases[] = {{120, 100, 257, 211, {0, 0, 257, 211}},   {120, 100, 257, 211, {3, 5, 70, 41}},
               {120, 100, 257, 211, {201, 200, 56, 11}}, {120, 100, 257, 211, {250, 100, 40, 200}},
               {287, 213, 101, 66, {17, 9, 1, 1}},       {287, 213, 101, 66, {40, 16, 61, 50}},
               {61, 207, 64, 64, {7, 8, 8, 8}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.nw) + "x" +
                 std::to_string(c.nh) + " window at " + std::to_string(c.window.x) + "," +
                 std::to_string(c.window.y));
    const Rgb8Image whole = resize(crop(frame, left, top, c.w, c.h), c.nw, c.nh, ResizeFilter::Triangle);
    const size_t stride = size_t(frame.width) * 3;
    const Rgb8Image part = resize_rgb8_window(frame.data.data() + top * stride + left * 3, c.w, c.h, stride, c.nw,
                                              c.nh, ResizeFilter::Triangle, c.window);
    const uint32_t ww = std::min(c.window.width, c.nw - c.window.x);
    const uint32_t wh = std::min(c.window.height, c.nh - c.window.y);
    ASSERT_EQ(part.width, ww);
    ASSERT_EQ(part.height, wh);
    for (uint32_t y = 0; y < wh; ++y)
      ASSERT_EQ(std::memcmp(part.data.data() + size_t(y) * ww * 3,
                            whole.data.data() + (size_t(c.window.y + y) * c.nw + c.window.x) * 3, size_t(ww) * 3),
                0)
          << "row " << y;
  }
}

// The separable sums written out plainly, one sample at a time: per output
// row the weighted source rows in order, then per output pixel the weighted
// columns in order, each as one multiply and one add.
struct PlainAxis {
  std::vector<uint32_t> start, count;
  std::vector<std::vector<float>> weights;
};

PlainAxis plain_axis(uint32_t src, uint32_t dst, ResizeFilter filter) {
  PlainAxis a;
  const float ratio = float(src) / float(dst), scale = std::max(ratio, 1.0f);
  const float support = filter_support(filter) * scale;
  const uint32_t most = uint32_t(std::ceil(support)) * 2 + 2;
  for (uint32_t i = 0; i < dst; ++i) {
    const float centre = (float(i) + 0.5f) * ratio;
    const int64_t left = std::clamp<int64_t>(int64_t(std::floor(centre - support)), 0, int64_t(src) - 1);
    int64_t right = std::clamp<int64_t>(int64_t(std::ceil(centre + support)), left + 1, int64_t(src));
    right = std::min<int64_t>(right, left + most);
    std::vector<float> w;
    float sum = 0.0f;
    for (int64_t j = left; j < right; ++j) {
      w.push_back(filter_weight(filter, (float(j) - (centre - 0.5f)) / scale));
      sum += w.back();
    }
    if (sum != 0.0f)
      for (float& v : w) v /= sum;
    a.start.push_back(uint32_t(left));
    a.count.push_back(uint32_t(right - left));
    a.weights.push_back(std::move(w));
  }
  return a;
}

// `unit`: samples read as value / 255 and the sums kept as floats in 0..1.
std::vector<float> plain_resize(const Rgb8Image& in, uint32_t nw, uint32_t nh, ResizeFilter filter, bool unit) {
  const PlainAxis vy = plain_axis(in.height, nh, filter), hx = plain_axis(in.width, nw, filter);
  const size_t row = size_t(in.width) * 3;
  std::vector<float> line(row), out(size_t(nw) * nh * 3);
  for (uint32_t y = 0; y < nh; ++y) {
    for (size_t i = 0; i < row; ++i) {
      float acc = 0.0f;
      for (uint32_t k = 0; k < vy.count[y]; ++k) {
        const float v = float(in.data[(size_t(vy.start[y]) + k) * row + i]);
        acc += vy.weights[y][k] * (unit ? v * (1.0f / 255.0f) : v);
      }
      line[i] = acc;
    }
    for (uint32_t x = 0; x < nw; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        float acc = 0.0f;
        for (uint32_t k = 0; k < hx.count[x]; ++k) acc += hx.weights[x][k] * line[(size_t(hx.start[x]) + k) * 3 + c];
        out[(size_t(y) * nw + x) * 3 + c] =
            unit ? std::clamp(acc, 0.0f, 1.0f) : resample_rows::round_clamped(acc, 255.0f);
      }
  }
  return out;
}

// Whatever way the resizer splits the work (rows in groups of eight and
// one by one, a wide row's columns in overlapping parts, lanes, stretches,
// threads), each output sample is the plain sum's, bit for bit: bytes and
// floats, reductions and enlargements, rows wide enough to be cut in parts.
TEST(Resample, EachSampleIsThePlainSeparableSum) {
  const Rgb8Image frame = smooth_photo_like(3001, 203);
  struct Case {
    uint32_t nw, nh;
    ResizeFilter filter;
  } cases[] = {{401, 29, ResizeFilter::Triangle},  {1500, 67, ResizeFilter::CatmullRom},
               {3307, 211, ResizeFilter::Lanczos3}, {97, 13, ResizeFilter::Gaussian},
               {2999, 9, ResizeFilter::Nearest}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nw) + "x" + std::to_string(c.nh) + " filter " + std::to_string(int(c.filter)));
    const std::vector<float> want_bytes = plain_resize(frame, c.nw, c.nh, c.filter, false);
    const Rgb8Image bytes = resize(frame, c.nw, c.nh, c.filter);
    ASSERT_EQ(bytes.data.size(), want_bytes.size());
    size_t bytes_off = 0;
    for (size_t i = 0; i < want_bytes.size(); ++i) bytes_off += bytes.data[i] != uint8_t(want_bytes[i]);
    EXPECT_EQ(bytes_off, 0u) << "bytes unlike the plain sums";
    const std::vector<float> want_unit = plain_resize(frame, c.nw, c.nh, c.filter, true);
    const std::vector<float> unit = resize_u8_to_f32(frame.data.data(), frame.width, frame.height, 3, c.nw, c.nh, c.filter);
    ASSERT_EQ(unit.size(), want_unit.size());
    EXPECT_EQ(std::memcmp(unit.data(), want_unit.data(), unit.size() * sizeof(float)), 0) << "floats unlike the plain sums";
  }
}

// Three resizes at once, as three analyses run them, and resizes inside
// another parallel loop: each the same bytes as the resize made on one thread.
TEST(Resample, ResizesSideBySideAndNestedMatchTheOneThreadResize) {
  const Rgb8Image frame = smooth_photo_like(1603, 1201);
  struct Case {
    uint32_t nw, nh;
    ResizeFilter filter;
  } cases[] = {{171, 128, ResizeFilter::CatmullRom}, {801, 600, ResizeFilter::Triangle}, {32, 32, ResizeFilter::Triangle},
               {320, 240, ResizeFilter::Lanczos3}};
  const auto bytes_of = [&](const Case& c) {
    return resize(frame, c.nw, c.nh, c.filter).data;
  };
  const auto floats_of = [&](const Case& c) {
    return resize_u8_to_f32(frame.data.data(), frame.width, frame.height, 3, c.nw, c.nh, c.filter);
  };
  set_parallel_threads(1);
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::vector<float>> floats;
  for (const auto& c : cases) {
    bytes.push_back(bytes_of(c));
    floats.push_back(floats_of(c));
  }
  set_parallel_threads(4);
  bool side_by_side_same = true;
  std::vector<std::thread> calls;
  for (int t = 0; t < 3; ++t)
    calls.emplace_back([&, t] {
      for (size_t i = 0; i < std::size(cases); ++i) {
        const size_t k = (i + size_t(t)) % std::size(cases);
        if (bytes_of(cases[k]) != bytes[k] || floats_of(cases[k]) != floats[k]) side_by_side_same = false;
      }
    });
  for (auto& c : calls) c.join();
  EXPECT_TRUE(side_by_side_same);
  std::vector<int> nested_same(std::size(cases), 0);
  parallel_rows(std::size(cases), [&](size_t a, size_t b) {
    for (size_t k = a; k < b; ++k) nested_same[k] = bytes_of(cases[k]) == bytes[k] && floats_of(cases[k]) == floats[k];
  });
  set_parallel_threads(0);
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_TRUE(nested_same[k]) << "case " << k;
}

}  // namespace
}  // namespace zv::image_utils

// The enlargement networks the set-up converts from real weights. On a
// portrait's face shrunk with the antialiased bicubic the weights were
// trained against and enlarged again, each network's luma comes nearer the
// face than a bicubic enlargement of the same small picture (a converted
// network with a wrong scale, channel order, shift or layer falls below
// it); the RGB and luma figures are printed. The strips and tiles around
// the network are held against one run of it over the whole picture.
// Skipped where the set-up could not make them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <tuple>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "super_resolution/resolution.hpp"
#include "super_resolution/sr_test_support.hpp"
#include "super_resolution/sr_tile_run.hpp"

namespace zv::super_resolution {
namespace {

std::filesystem::path real_sr_dir() {
  const char* over = std::getenv("ZV_REAL_MODELS_DIR");
  return over && *over ? std::filesystem::path(over) : std::filesystem::path(ZV_REAL_MODELS_DIR);
}

double real_sr_psnr(const Rgb8Image& a, const Rgb8Image& b) {
  double se = 0;
  for (size_t i = 0; i < a.data.size(); ++i) {
    const double d = double(a.data[i]) - double(b.data[i]);
    se += d * d;
  }
  const double mse = se / double(a.data.size());
  return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

// PSNR of the BT.601 luma (studio range) with `border` pixels left out on
// every side, as enlargement networks are usually judged.
double real_sr_psnr_y(const Rgb8Image& a, const Rgb8Image& b, uint32_t border) {
  const auto luma = [](const uint8_t* p) { return 16.0 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255.0; };
  double se = 0;
  size_t n = 0;
  for (uint32_t y = border; y + border < a.height; ++y) {
    for (uint32_t x = border; x + border < a.width; ++x) {
      const size_t at = (size_t(y) * a.width + x) * 3;
      const double d = luma(&a.data[at]) - luma(&b.data[at]);
      se += d * d;
      ++n;
    }
  }
  return 10.0 * std::log10(255.0 * 255.0 / std::max(se / double(std::max<size_t>(n, 1)), 1e-12));
}

// Skipped where the set-up made no networks.
class SrRealWeights : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = real_sr_dir();
    if (!std::filesystem::exists(dir_ / "RealESRGAN_x2.onnx") || !std::filesystem::exists(dir_ / "RealESRGAN_x4.onnx")) {
      GTEST_SKIP() << "no enlargement networks made from real weights in " << dir_;
    }
  }
  void TearDown() override { inference_testing::reset_registry(); }
  // The network of `factor` alone in the registry; none when it did not load.
  std::optional<ModelHandle> load(uint32_t factor) {
    inference_testing::reset_registry();
    const std::string file = "RealESRGAN_x" + std::to_string(factor) + ".onnx";
    const auto loaded = api::load_model("super_resolution", (dir_ / file).string(), "real_esrgan/" + file);
    EXPECT_TRUE(loaded.ok()) << loaded.message();
    return model_registry::get_model_handle("super_resolution");
  }
  std::filesystem::path dir_;
};

TEST_F(SrRealWeights, OnAPortraitsFaceBothNetworksComeNearerThanBicubicInLuma) {
  const auto photo = face_testing::sample_photo(face_testing::kAstronaut);
  if (!photo) GTEST_SKIP() << "portrait not installed (python3-skimage): " << face_testing::kAstronaut;
  // Hair, face and the collar's edge of the 512 × 512 portrait.
  constexpr uint32_t kSide = 192;
  const Rgb8Image face = crop(*photo, 132, 8, kSide, kSide);
  for (uint32_t factor : {2u, 4u}) {
    SCOPED_TRACE(factor);
    const auto handle = load(factor);
    ASSERT_TRUE(handle);
    const Rgb8Image small = image_utils::resize(face, kSide / factor, kSide / factor, image_utils::ResizeFilter::CatmullRom);
    auto enlarged = upscale_in_strips(*handle, small, factor, {});
    ASSERT_TRUE(enlarged.ok()) << enlarged.message();
    ASSERT_EQ(enlarged->width, kSide);
    ASSERT_EQ(enlarged->height, kSide);
    const Rgb8Image bicubic = image_utils::resize(small, kSide, kSide, image_utils::ResizeFilter::CatmullRom);
    const double network_y = real_sr_psnr_y(*enlarged, face, factor), bicubic_y = real_sr_psnr_y(bicubic, face, factor);
    std::printf("[real weights] x%u on a face: luma network %.2f dB, bicubic %.2f dB; RGB network %.2f dB, bicubic %.2f dB\n",
                factor, network_y, bicubic_y, real_sr_psnr(*enlarged, face), real_sr_psnr(bicubic, face));
    EXPECT_GT(network_y, bicubic_y);
  }
}

// The maker's own picture (128 × 128) and what the maker's networks made of
// it, kept by the set-up: one tile through the engine's conversions gives
// those bytes back (ours truncate where the maker rounded, so within one
// step), which a wrong channel order, range, stride or shift would not.
// The strips with their four-times sub-tiles stay as near.
TEST_F(SrRealWeights, TheEnginesTilesGiveTheMakersOwnEnlargementsBack) {
  const auto samples = dir_ / "esrgan_samples";
  if (!std::filesystem::exists(samples / "fixture.png")) GTEST_SKIP() << "no maker's samples in " << samples;
  auto picture = image_utils::open_image((samples / "fixture.png").string());
  ASSERT_TRUE(picture.ok()) << picture.message();
  const Rgb8Image fixture = to_rgb8(*picture);
  for (uint32_t factor : {2u, 4u}) {
    SCOPED_TRACE(factor);
    auto published = image_utils::open_image((samples / ("x" + std::to_string(factor) + ".png")).string());
    ASSERT_TRUE(published.ok()) << published.message();
    const Rgb8Image want = to_rgb8(*published);
    ASSERT_EQ(want.width, factor * fixture.width);
    ASSERT_EQ(want.height, factor * fixture.height);
    const auto handle = load(factor);
    ASSERT_TRUE(handle);
    auto once = infer_sr_tile(*handle->slot, fixture, fixture.width, fixture.height, factor);
    ASSERT_TRUE(once.ok()) << once.message();
    ASSERT_EQ(once->data.size(), want.data.size());
    int largest = 0;
    double sum = 0;
    for (size_t i = 0; i < want.data.size(); ++i) {
      const int d = int(once->data[i]) - int(want.data[i]);
      largest = std::max(largest, std::abs(d));
      sum += d;
    }
    auto strips = upscale_in_strips(*handle, fixture, factor, {});
    ASSERT_TRUE(strips.ok()) << strips.message();
    const double strips_db = real_sr_psnr(*strips, want);
    std::printf("[real weights] x%u on the maker's picture: one tile within %d (mean %+.3f), strips %.2f dB\n", factor,
                largest, sum / double(want.data.size()), strips_db);
    EXPECT_LE(largest, 1);
    EXPECT_GT(strips_db, 45.0);
  }
}

TEST_F(SrRealWeights, StripsAndTilesGiveWhatOneRunOverTheWholePictureGives) {
  const auto sample = dir_ / "photos" / "sample1.jpg";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample photo in " << sample;
  auto decoded = image_utils::open_image(sample.string());
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  const Rgb8Image whole = to_rgb8(*decoded);
  ASSERT_GE(whole.width, 320u);
  ASSERT_GE(whole.height, 256u);
  // Two-times tiles of 256 over 320 × 256 (the tile limit allows no
  // larger), four-times 64 × 64 sub-tiles over 160 × 128.
  for (const auto& [factor, w, h] : {std::tuple<uint32_t, uint32_t, uint32_t>{2, 320, 256}, {4, 160, 128}}) {
    SCOPED_TRACE(factor);
    const auto handle = load(factor);
    ASSERT_TRUE(handle);
    const Rgb8Image part = crop(whole, (whole.width - w) / 2, (whole.height - h) / 3, w, h);
    testing::set_tile_byte_limit(12ull * 256 * 256 * (1 + factor * factor));
    auto tiled = upscale_in_strips(*handle, part, factor, {});
    testing::set_tile_byte_limit(std::nullopt);
    ASSERT_TRUE(tiled.ok()) << tiled.message();
    auto once = infer_sr_tile(*handle->slot, part, w, h, factor);
    ASSERT_TRUE(once.ok()) << once.message();
    const double seams = real_sr_psnr(*tiled, *once);
    std::printf("[real weights] x%u: tiled against one whole run %.2f dB\n", factor, seams);
    EXPECT_GT(seams, 40.0);
  }
}

}  // namespace
}  // namespace zv::super_resolution

// The enlargement networks the set-up converts from real weights, on a
// crop of a real portrait shrunk and enlarged again: the network's picture
// stays near the crop (a converted network with a wrong scale, channel
// order or layer falls far below), and its PSNR is printed beside the
// bicubic enlargement's, in RGB and in luma (what the weights were chosen
// by). The strips and tiles around the network are held against one run of
// it over the whole picture. Skipped where the set-up could not make them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <tuple>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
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

// PSNR of the BT.601 luma (studio range), as super-resolution weights are
// usually judged.
double real_sr_psnr_y(const Rgb8Image& a, const Rgb8Image& b) {
  const auto luma = [](const uint8_t* p) { return 16.0 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255.0; };
  double se = 0;
  const size_t n = a.data.size() / 3;
  for (size_t i = 0; i < n; ++i) {
    const double d = luma(&a.data[i * 3]) - luma(&b.data[i * 3]);
    se += d * d;
  }
  return 10.0 * std::log10(255.0 * 255.0 / std::max(se / double(n), 1e-12));
}

// The portrait decoded, or the test skipped where the set-up made nothing.
class SrRealWeights : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = real_sr_dir();
    const auto photo = dir_ / "photos" / "sample1.jpg";
    if (!std::filesystem::exists(dir_ / "RealESRGAN_x2.onnx") || !std::filesystem::exists(photo)) {
      GTEST_SKIP() << "no enlargement networks made from real weights in " << dir_;
    }
    auto decoded = image_utils::open_image(photo.string());
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    whole_ = to_rgb8(*decoded);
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
  Rgb8Image whole_;
};

TEST_F(SrRealWeights, BothNetworksGiveBackAPortraitCropNearlyAsItWas) {
  // The middle of the portrait: the face and its edges.
  const uint32_t side = std::min<uint32_t>(192, std::min(whole_.width, whole_.height));
  const Rgb8Image crop_hr = crop(whole_, (whole_.width - side) / 2, (whole_.height - side) / 3, side, side);
  for (uint32_t factor : {2u, 4u}) {
    SCOPED_TRACE(factor);
    const auto handle = load(factor);
    ASSERT_TRUE(handle);
    const Rgb8Image small = image_utils::resize(crop_hr, side / factor, side / factor, image_utils::ResizeFilter::CatmullRom);
    auto enlarged = upscale_in_strips(*handle, small, factor, {});
    ASSERT_TRUE(enlarged.ok()) << enlarged.message();
    const Rgb8Image bicubic = image_utils::resize(small, side, side, image_utils::ResizeFilter::CatmullRom);
    const double network = real_sr_psnr(*enlarged, crop_hr), plain = real_sr_psnr(bicubic, crop_hr);
    std::printf("[real weights] x%u: network %.2f dB, bicubic %.2f dB; luma: network %.2f dB, bicubic %.2f dB\n",
                factor, network, plain, real_sr_psnr_y(*enlarged, crop_hr), real_sr_psnr_y(bicubic, crop_hr));
    EXPECT_GT(network, factor == 2 ? 33.0 : 28.0);
  }
}

TEST_F(SrRealWeights, StripsAndTilesGiveWhatOneRunOverTheWholePictureGives) {
  ASSERT_GE(whole_.width, 320u);
  ASSERT_GE(whole_.height, 256u);
  // Two-times tiles of 256 over 320 × 256 (the tile limit allows no
  // larger), four-times 64 × 64 sub-tiles over 160 × 128.
  for (const auto& [factor, w, h] : {std::tuple<uint32_t, uint32_t, uint32_t>{2, 320, 256}, {4, 160, 128}}) {
    SCOPED_TRACE(factor);
    const auto handle = load(factor);
    ASSERT_TRUE(handle);
    const Rgb8Image part = crop(whole_, (whole_.width - w) / 2, (whole_.height - h) / 3, w, h);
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

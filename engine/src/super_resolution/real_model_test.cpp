// The enlargement networks the set-up converts from real weights, on a
// crop of a real portrait shrunk and enlarged again: the network's picture
// stays near the crop (a converted network with a wrong scale, channel
// order or layer falls far below), and its PSNR is printed beside the
// bicubic enlargement's. Skipped where the set-up could not make them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "super_resolution/resolution.hpp"
#include "super_resolution/sr_test_support.hpp"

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

TEST(SrRealWeights, BothNetworksGiveBackAPortraitCropNearlyAsItWas) {
  const auto dir = real_sr_dir();
  const auto photo = dir / "photos" / "sample1.jpg";
  if (!std::filesystem::exists(dir / "RealESRGAN_x2.onnx") || !std::filesystem::exists(photo)) {
    GTEST_SKIP() << "no enlargement networks made from real weights in " << dir;
  }
  auto decoded = image_utils::open_image(photo.string());
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  const Rgb8Image whole = to_rgb8(*decoded);
  // The middle of the portrait: the face and its edges.
  const uint32_t side = std::min<uint32_t>(192, std::min(whole.width, whole.height));
  const Rgb8Image crop_hr = crop(whole, (whole.width - side) / 2, (whole.height - side) / 3, side, side);
  for (uint32_t factor : {2u, 4u}) {
    SCOPED_TRACE(factor);
    inference_testing::reset_registry();
    const std::string file = "RealESRGAN_x" + std::to_string(factor) + ".onnx";
    ASSERT_TRUE(api::load_model("super_resolution", (dir / file).string(), "real_esrgan/" + file).ok());
    const Rgb8Image small = image_utils::resize(crop_hr, side / factor, side / factor, image_utils::ResizeFilter::CatmullRom);
    auto enlarged = upscale_in_strips(*model_registry::get_model_handle("super_resolution"), small, factor, {});
    ASSERT_TRUE(enlarged.ok()) << enlarged.message();
    const Rgb8Image bicubic = image_utils::resize(small, side, side, image_utils::ResizeFilter::CatmullRom);
    const double network = real_sr_psnr(*enlarged, crop_hr), plain = real_sr_psnr(bicubic, crop_hr);
    std::printf("[real weights] x%u: network %.2f dB, bicubic %.2f dB\n", factor, network, plain);
    EXPECT_GT(network, factor == 2 ? 33.0 : 28.0);
  }
  inference_testing::reset_registry();
}

}  // namespace
}  // namespace zv::super_resolution

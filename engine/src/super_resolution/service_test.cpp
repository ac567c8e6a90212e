// The enlargement operations on files: the slot's texts after success and
// after each refusal, the progress sequence, and the written file as
// ImageMagick and exiftool read it.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bridge/testing/progress_items.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/testing/tool_output.hpp"
#include "super_resolution/service.hpp"
#include "super_resolution/sr_test_support.hpp"

namespace zv::super_resolution {
namespace {

using testing_sr::load_sr;
using testing_sr::nearest_enlarged;
using testing_sr::ScopedSrMemory;
using testing_sr::sr_pattern;
using testing_tools::shell_quoted;
using testing_tools::tool_output;

// A file that can't be opened reads as an empty vector.
std::vector<uint8_t> sr_file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

constexpr uint64_t kSrServiceGiB = 1024ull * 1024 * 1024;
const std::string kMarker = std::string(kErrorMarker) + "\n";

// Gives each test an empty registry, an empty slot and a 500×400 JPEG carrying EXIF. Tests load
// the network they need themselves, so one that loads none sees the missing-model refusal.
class SrServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registry and slot outlive a single test, so a text left by an earlier one is taken and
    // discarded here.
    inference_testing::reset_registry();
    (void)take_super_resolve_image_result();
    dir_ = inference_testing::tmp_dir("super_resolution_service");
    std::filesystem::create_directories(dir_);
    source_ = dir_ + "/source.jpg";
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "EOS R5";
    // These sizes match the source, so an enlarged file that reports 2000×1600 shows that the tags
    // were rewritten and not merely copied.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(500);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(400);
    testing_image::write_file(source_,
                              testing_image::with_exif(testing_image::make_jpeg(sr_pattern(500, 400), 98), exif));
  }
  void TearDown() override { inference_testing::reset_registry(); }

  // Operation 116 through a recording sink, then operation 123.
  std::string run_with_progress(const std::string& out, uint32_t scale, uint32_t quality,
                                std::vector<bridge::ClusterProgress>* items = nullptr) {
    // The port identifies the recorded items and must be read before the sink is moved into the
    // operation.
    int64_t port = 0;
    {
      bridge::ProgressSink<bridge::ClusterProgress> sink(bridge::testing::recording_sink());
      port = sink.port();
      EXPECT_TRUE(super_resolve_image_with_progress(source_, out, scale, quality, std::move(sink)).ok());
    }
    // Read after the block has ended, when the run is over and the local sink is gone.
    auto posted = bridge::testing::progress_items(port);
    if (items) *items = std::move(posted);
    // Taking the text here also empties the slot, so consecutive runs within a test don't see each
    // other's outcome.
    auto taken = take_super_resolve_image_result();
    EXPECT_TRUE(taken.ok());
    return taken.ok() ? *taken : std::string();
  }

  std::string dir_;
  std::string source_;
};

// Asks for quality 250, beyond the JPEG range, to cover the upper clamp along with the progress
// and the tags.
TEST_F(SrServiceTest, FourTimesWritesTheEnlargedJpegWithItsProgressAndExif) {
  load_sr("RealESRGAN_x4.onnx", "real_esrgan/RealESRGAN_x4.onnx");
  ScopedSrMemory memory(16 * kSrServiceGiB);
  const std::string out = dir_ + "/big.jpeg";
  std::vector<bridge::ClusterProgress> items;
  EXPECT_EQ(run_with_progress(out, 4, 250, &items), kCompletedText);

  std::vector<std::pair<uint64_t, std::string>> seen;
  for (const auto& p : items) {
    EXPECT_EQ(p.stage, "super_resolution");
    seen.emplace_back(p.current, p.message);
  }
  // Fractions arrive as whole percentages, 0.02 as 2. The whole photo fits one tile, hence a
  // single 1/1 step. The first 完成, at 95, ends the strip pipeline; the service posts the second,
  // at 100, after saving.
  const std::vector<std::pair<uint64_t, std::string>> expected = {
      {2, "正在读取图片"}, {5, "正在超分"}, {84, "超分中 1/1"}, {88, "正在合成图像"},
      {95, "完成"},        {96, "正在保存"}, {100, "完成"}};
  EXPECT_EQ(seen, expected);

  const auto info = tool_output("identify -format '%m %wx%h %Q %[jpeg:sampling-factor]' " + shell_quoted(out));
  ASSERT_TRUE(info) << "identify did not run";
  // 500×400 times 4 gives 2000×1600, quality 250 is written as 100, and 1x1 for all three
  // components means the colour channels keep full resolution.
  EXPECT_EQ(*info, "JPEG 2000x1600 100 1x1,1x1,1x1");
  const auto tags = tool_output("exiftool -s -s -s -Make -ExifImageWidth -ExifImageHeight " + shell_quoted(out));
  ASSERT_TRUE(tags) << "exiftool did not run";
  EXPECT_EQ(*tags, "Canon\n2000\n1600\n");
}

// PNG is lossless, so the saved pixels can be compared exactly with the nearest enlargement of the
// decoded source.
TEST_F(SrServiceTest, ThePngKeyIsTheLowerCasedExtensionAndOperation115GivesTheSameFile) {
  load_sr("RealESRGAN_x2.onnx", "real_esrgan/RealESRGAN_x2.onnx");
  const std::string png = dir_ + "/big.PNG";
  EXPECT_EQ(run_with_progress(png, 2, 98), kCompletedText);
  auto decoded = image_utils::open_image(png);
  ASSERT_TRUE(decoded.ok());
  const auto source = image_utils::open_image(source_);
  ASSERT_TRUE(source.ok());
  // The expectation starts from the decoded JPEG rather than the generated pattern, because JPEG
  // compression has already altered those pixels.
  EXPECT_EQ(to_rgb8(*decoded).data, nearest_enlarged(to_rgb8(*source), 2).data);
  const auto format = tool_output("identify -format '%m %wx%h' " + shell_quoted(png));
  ASSERT_TRUE(format);
  EXPECT_EQ(*format, "PNG 1000x800");
  const auto make = tool_output("exiftool -s -s -s -Make " + shell_quoted(png));
  ASSERT_TRUE(make);
  // The source names a make, but the EXIF copy is skipped for PNG, so the tool prints nothing.
  EXPECT_EQ(*make, "");

  const std::string again = dir_ + "/again.png";
  auto direct = super_resolve_image(source_, again, 2, 98);
  ASSERT_TRUE(direct.ok()) << direct.message();
  EXPECT_EQ(*direct, kCompletedText);
  // Equal bytes show that both operations share one enlargement and one encoder setting.
  EXPECT_EQ(sr_file_bytes(again), sr_file_bytes(png));
  // Operation 115 leaves the slot alone.
  EXPECT_EQ(take_super_resolve_image_result().message(), kNoResultText);
}

// The refusals follow the order of the checks: factor 3 is turned down while no model is loaded,
// factor 2 then meets the missing model, and once the four-times network is loaded the same
// request fails on the mismatch.
TEST_F(SrServiceTest, RefusalsLeaveTheMarkerAndTheirTextWithoutWritingAFile) {
  const std::string out = dir_ + "/never.jpg";
  EXPECT_EQ(run_with_progress(out, 3, 98), kMarker + "不支持的放大倍数: 3，仅支持 2 或 4");
  EXPECT_EQ(run_with_progress(out, 2, 98), kMarker + kModelMissingText);
  load_sr("RealESRGAN_x4.onnx", "real_esrgan/RealESRGAN_x4.onnx");
  EXPECT_EQ(run_with_progress(out, 2, 98), kMarker + "已加载 RealESRGAN 4×，与所选 2× 不一致");
  // An unreadable photo is reported before the scale mismatch.
  const std::string broken = dir_ + "/broken.jpg";
  testing_image::write_file(broken, {0xFF, 0xD8, 0x00});
  auto unreadable = super_resolve_image(broken, out, 2, 98);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.message().find("已加载"), std::string::npos) << unreadable.message();
  // Covers all the refusals above, since they share this output path.
  EXPECT_FALSE(std::filesystem::exists(out));

  // Into a folder that does not exist: the JPEG's write error.
  const std::string missing = dir_ + "/no_such_folder/out.jpg";
  // Factor 4 matches the loaded network, so the enlargement itself completes and the failure comes
  // from saving.
  auto write = super_resolve_image(source_, missing, 4, 98);
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.message().rfind("无法写入文件 " + missing + ": ", 0), 0u) << write.message();
}

// The forced limit users and tests set: held below what the enlargement
// needs, operation 116 reports 内存不足 with the figures and writes nothing.
TEST_F(SrServiceTest, AForcedMemoryLimitBelowTheNeedFailsInChineseWithoutAFile) {
  load_sr("RealESRGAN_x4.onnx", "real_esrgan/RealESRGAN_x4.onnx");
  const std::string out = dir_ + "/too_big.jpg";
  ::setenv("ZV_MEMORY_LIMIT_MB", "1", 1);
  // The variable is removed before any check on the text, so a failed expectation can't leave the
  // limit in place for later tests.
  const std::string text = run_with_progress(out, 4, 98);
  ::unsetenv("ZV_MEMORY_LIMIT_MB");
  EXPECT_EQ(text.rfind(kMarker + "内存不足：将 500×400 的图片放大 4 倍需要约 ", 0), 0u) << text;
  // Available memory is rounded down to whole megabytes, so anything below 1048576 bytes reads as
  // 0.
  EXPECT_NE(text.find(" MB 内存，当前可用 0 MB"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Covers an empty slot before any run, one successful take, and an empty slot again afterwards.
TEST_F(SrServiceTest, TheSlotIsTakenOnce) {
  EXPECT_EQ(take_super_resolve_image_result().message(), kNoResultText);
  load_sr("RealESRGAN_x2.onnx", "real_esrgan/RealESRGAN_x2.onnx");
  {
    bridge::ProgressSink<bridge::ClusterProgress> sink(bridge::testing::recording_sink());
    // The ok status says nothing about the enlargement, so the outcome is checked through the slot
    // below.
    ASSERT_TRUE(super_resolve_image_with_progress(source_, dir_ + "/once.jpg", 2, 0, std::move(sink)).ok());
  }
  EXPECT_EQ(*take_super_resolve_image_result(), kCompletedText);
  EXPECT_EQ(take_super_resolve_image_result().message(), kNoResultText);
  const auto quality = tool_output("identify -format '%Q' " + shell_quoted(dir_ + "/once.jpg"));
  ASSERT_TRUE(quality);
  // Quality 0 is raised to 1, the lower end of the clamp.
  EXPECT_EQ(*quality, "1");
}

}  // namespace
}  // namespace zv::super_resolution

#include "common/image/raw/raw_develop.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <thread>
#include <fstream>

#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/raw/libraw_helpers.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "dng_writer.h"
#include "common/log/log_capture.hpp"
#include "common/image/resample.hpp"

namespace zv::image_utils {
namespace {

// A real Canon CR2 shipped by Debian's rawtran-doc.
const char* kSample = "/usr/share/doc/rawtran/IMG_5952.CR2";

std::string tmp(const std::string& name) {
  const auto dir = std::filesystem::path(ZV_TEST_TMP_DIR) / "raw";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

TEST(CameraRawPath, ExtensionTable) {
  struct Case {
    const char* path;
    bool raw;
  } cases[] = {{"IMG_0001.CR3", true}, {"img_0001.cr3", true}, {"photo.CR2.jpg", false}, {".nef", false},
               {"nef", false},         {"shot.Nef", true},     {"scan.raw", true},       {"scan.tif", false},
               {"scan.heic", false},   {"scan.", false},       {"D:\\photos\\a.dng\\", true},
               {"/x/y/a.mef", true},   {"/x/..", false},       {"", false}};
  for (const auto& c : cases) EXPECT_EQ(is_camera_raw_path(c.path), c.raw) << c.path;
  EXPECT_TRUE(has_jpeg_extension("A.JpEg"));
  EXPECT_FALSE(has_jpeg_extension(".jpg"));
}

TEST(CameraRaw, OpenErrorsAndTheSizeGuard) {
  auto missing = libraw_helpers::open_file(tmp("missing.nef"));
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error.text(), "libraw error: IoError");
  const auto jpeg = testing_image::make_jpeg(testing_image::pattern(64, 48));
  testing_image::write_file(tmp("fake.nef"), jpeg);
  auto fake = libraw_helpers::open_file(tmp("fake.nef"));
  EXPECT_FALSE(fake.ok());
  EXPECT_EQ(fake.error.text(), "libraw error: FileUnsupported");
  EXPECT_EQ(image_dimensions(tmp("fake.nef")).message(),
            "RAW 打开失败 " + tmp("fake.nef") + ": libraw error: FileUnsupported");
  EXPECT_EQ(raw_header_size(tmp("fake.nef")).message(), image_dimensions(tmp("fake.nef")).message());

  const std::string big = tmp("big.cr2");
  std::ofstream(big).close();
  std::filesystem::resize_file(big, kRawFileSizeLimit);
  EXPECT_TRUE(check_raw_file_size(big).ok());
  std::filesystem::resize_file(big, kRawFileSizeLimit + 1);
  EXPECT_EQ(check_raw_file_size(big).message(), "RAW 文件过大（600 MB），上限 600 MB");
  std::filesystem::remove(big);
  EXPECT_EQ(check_raw_file_size(tmp("nope.cr2")).message().rfind("无法读取 RAW 文件信息 ", 0), 0u);
}

TEST(CameraRaw, PreviewRefusalsComeBeforeAnyDevelopment) {
  EXPECT_EQ(decode_camera_raw_preview_jpeg("/x/photo.jpg", 0, 90, 0).message(), "不是相机 RAW 文件");
  EXPECT_EQ(decode_camera_raw_preview_jpeg("/x/photo.jpg", 0, 90, 1).message(), "不是相机 RAW 文件");
  EXPECT_EQ(decode_camera_raw_preview_jpeg(kSample, 0, 90, 1).message(), "暂不支持的 preview_color_space: 1");
  EXPECT_EQ(develop_raw_to_jpeg_file("/x/photo.jpg", tmp("o.jpg"), 90).message(), "非相机 RAW 路径: /x/photo.jpg");
}

TEST(CameraRaw, FitAndHalfSizeRules) {
  EXPECT_EQ(raw_fit_size(6000, 4000, 2048, 2048), (std::pair<uint32_t, uint32_t>{2048, 1365}));
  EXPECT_EQ(raw_fit_size(6000, 4000, 0, 1000), (std::pair<uint32_t, uint32_t>{1500, 1000}));
  // A 26-megapixel sensor keeps the finest demosaic; 45 megapixels would pass 2 GB with it.
  EXPECT_FALSE(demosaics_by_tiles(6240, 4160));
  EXPECT_TRUE(demosaics_by_tiles(8256, 5504));
  std::vector<float> ramp(4 * 2 * 3);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / float(ramp.size());
  auto same = resize_linear_rgb_f32(4, 2, ramp, 0, 0);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->data, ramp);
  auto half = resize_linear_rgb_f32(4, 2, ramp, 2, 0);
  ASSERT_TRUE(half.ok());
  EXPECT_EQ(half->width, 2u);
  EXPECT_EQ(half->height, 1u);
  EXPECT_EQ(resize_linear_rgb_f32(4, 2, std::vector<float>(5), 2, 2).message(), "RAW 线性缓冲长度不符: 5 期望 24");
}

TEST(CameraRaw, RealSampleDevelopsUprightWithinTheSide) {
  if (!std::filesystem::exists(kSample)) GTEST_SKIP() << "rawtran-doc is not installed";
  auto dims = image_dimensions(kSample);
  ASSERT_TRUE(dims.ok()) << dims.message();
  // The header alone gives the size the unpacked file gives.
  auto header_size = raw_header_size(kSample);
  ASSERT_TRUE(header_size.ok()) << header_size.message();
  EXPECT_EQ(*header_size, *dims);
  auto preview = decode_camera_raw_preview_jpeg(kSample, 512, 0, 0);
  ASSERT_TRUE(preview.ok()) << preview.message();
  TjHandle tj(TjHandle::Kind::Decompress);
  auto header = read_jpeg_header(tj.get(), *preview);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(uint32_t(std::max(header->width, header->height)), 512u);
  // Same aspect as the reported logical size, orientation included.
  EXPECT_NEAR(double(header->width) / header->height, double(dims->first) / dims->second, 0.01);
  // The preview's bytes, read from LibRaw's developed picture where it lies
  // and encoded row by row, are those of the linear development through
  // LibRaw's own copy, adopted as a working image and encoded whole.
  // Reduced and at full size (which a large export reads as its 8-bit photo).
  for (const uint32_t side : {512u, 0u}) {
    SCOPED_TRACE(side);
    auto rgb = decode_raw_to_rgb8(kSample, side);
    auto linear = develop_raw_linear(kSample, side, side);
    ASSERT_TRUE(rgb.ok() && linear.ok());
    auto working = working_rgb::from_linear_prophoto_f32(linear->width, linear->height, linear->data);
    ASSERT_TRUE(working.ok());
    EXPECT_TRUE(raw_to_working_rgb(kSample, side)->data == working->data);
    const Rgb8Image through = working_rgb::to_srgb8(*working);
    EXPECT_EQ(rgb->width, through.width);
    EXPECT_EQ(rgb->height, through.height);
    EXPECT_TRUE(rgb->data == through.data);
  }
  const std::string out = tmp("sub/dir/dev.jpg");
  auto developed = develop_raw_to_jpeg_file(kSample, out, 0);
  ASSERT_TRUE(developed.ok()) << developed.message();
  EXPECT_EQ(*developed, *dims);
  auto written = image_dimensions(out);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, *dims);
}

// A small picture asked for while the file's preview develops (a RAW
// without an embedded preview, beside its picture for the stage) is made
// from that development; one asked for alone develops the file itself.
TEST(CameraRaw, ASmallPictureDuringAPreviewDevelopmentIsReducedFromIt) {
  const std::string path = tmp("no_preview.dng");
  testing_image::write_file(path, testing_support::DngWriter().write(3000, 2000));
  Result<std::pair<WorkingRgb, Rgb8Image>> preview = make_error("");
  log::testing::ScopedCapture logs;
  std::thread developing([&] { preview = develop_raw_working_and_rgb8(path, 2000); });
  // Asked for once the development has begun (it takes far longer than this wait).
  for (int i = 0; i < 2000 && !raw_preview_developing(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool begun = raw_preview_developing(path);
  auto small = decode_raw_to_rgb8(path, 512);
  developing.join();
  ASSERT_TRUE(begun);
  ASSERT_TRUE(preview.ok()) << preview.message();
  ASSERT_TRUE(small.ok()) << small.message();
  EXPECT_EQ(std::max(small->width, small->height), 512u);
  EXPECT_TRUE(logs.contains("[raw] 小图取自同一文件的预览显影"));
  const auto [w, h] = raw_fit_size(preview->second.width, preview->second.height, 512, 512);
  EXPECT_TRUE(small->data == resize(preview->second, w, h, ResizeFilter::Lanczos3).data);
  // The preview's two pictures, made row by row together, are the linear
  // development through LibRaw's copy and its encoding: the same colours,
  // upright also for a camera held on its side.
  auto linear = raw_to_working_rgb(path, 2000);
  ASSERT_TRUE(linear.ok());
  EXPECT_TRUE(preview->first.data == linear->data);
  EXPECT_TRUE(preview->second.data == working_rgb::to_srgb8(*linear).data);
  const std::string turned = tmp("no_preview_turned.dng");
  testing_image::write_file(turned, testing_support::DngWriter().write_oriented(3000, 2000, 6));
  auto both = develop_raw_working_and_rgb8(turned, 2000);
  auto through = raw_to_working_rgb(turned, 2000);
  ASSERT_TRUE(both.ok() && through.ok());
  EXPECT_EQ(both->first.width, through->width);
  EXPECT_LT(both->first.width, both->first.height);
  EXPECT_TRUE(both->first.data == through->data);
  EXPECT_TRUE(both->second.data == working_rgb::to_srgb8(*through).data);
  // Alone: the file's own development, as before.
  log::testing::ScopedCapture alone;
  auto again = decode_raw_to_rgb8(path, 512);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(alone.contains("[raw] 小图取自同一文件的预览显影"));
}

// A preview's twin (the copy a cache keeps) and its RGBA reply are written
// in the development's own pass: the same pictures, straight from LibRaw's
// picture, turned through its copy, and reduced to a smaller stage.
TEST(CameraRaw, APreviewsTwinAndReplyAreItsPicturesToTheBit) {
  for (const auto& [orientation, side] : {std::pair{1, 2000u}, std::pair{6, 2000u}, std::pair{1, 1200u}}) {
    SCOPED_TRACE(std::to_string(orientation) + " at " + std::to_string(side));
    const std::string path = tmp("twin_" + std::to_string(orientation) + ".dng");
    testing_image::write_file(path, testing_support::DngWriter().write_oriented(3000, 2000, uint16_t(orientation)));
    std::pair<WorkingRgb, Rgb8Image> twin;
    std::vector<uint8_t> rgba;
    auto both = develop_raw_working_and_rgb8(path, side, &twin, &rgba);
    ASSERT_TRUE(both.ok()) << both.message();
    const std::vector<uint8_t>& rgb = both->second.data;
    ASSERT_EQ(rgba.size(), kRawRgbaFront + rgb.size() / 3 * 4);
    for (size_t p = 0; p < rgb.size() / 3; ++p) {
      const uint8_t* px = rgba.data() + kRawRgbaFront + p * 4;
      ASSERT_TRUE(px[0] == rgb[p * 3] && px[1] == rgb[p * 3 + 1] && px[2] == rgb[p * 3 + 2] && px[3] == 255) << p;
    }
    EXPECT_EQ(twin.first.width, both->first.width);
    EXPECT_EQ(twin.first.height, both->first.height);
    EXPECT_EQ(twin.second.width, both->second.width);
    EXPECT_EQ(twin.second.height, both->second.height);
    EXPECT_TRUE(twin.first.data == both->first.data);
    EXPECT_TRUE(twin.second.data == both->second.data);
    // And the pictures are those of the development without a twin.
    auto alone = develop_raw_working_and_rgb8(path, side);
    ASSERT_TRUE(alone.ok());
    EXPECT_TRUE(alone->first.data == both->first.data);
    EXPECT_TRUE(alone->second.data == both->second.data);
  }
}

// The stage asks for both at once: a small picture whose own development
// began first gives way to the preview development that begins meanwhile,
// and is reduced from it, so the file develops once.
TEST(CameraRaw, ASmallPictureAskedForFirstGivesWayToThePreviewDevelopment) {
  const std::string path = tmp("no_preview_asked_first.dng");
  testing_image::write_file(path, testing_support::DngWriter().write(3000, 2000));
  Result<Rgb8Image> small = make_error("");
  log::testing::ScopedCapture logs;
  std::thread asking([&] { small = decode_raw_to_rgb8(path, 512); });
  // The preview begins once the small picture's own development has (which
  // takes far longer than this wait).
  for (int i = 0; i < 2000 && !raw_small_picture_developing(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool listed = raw_small_picture_developing(path);
  auto preview = develop_raw_working_and_rgb8(path, 2000);
  asking.join();
  ASSERT_TRUE(listed);
  ASSERT_TRUE(preview.ok()) << preview.message();
  ASSERT_TRUE(small.ok()) << small.message();
  EXPECT_TRUE(logs.contains("[raw] 小图取自同一文件的预览显影"));
  const auto [w, h] = raw_fit_size(preview->second.width, preview->second.height, 512, 512);
  EXPECT_TRUE(small->data == resize(preview->second, w, h, ResizeFilter::Lanczos3).data);
  EXPECT_FALSE(raw_small_picture_developing(path));
}

// A large export reads the developed picture at full size where LibRaw
// leaves it, turned as LibRaw's copy turns it.
TEST(CameraRaw, FullSizeEightBitsMatchLibRawsTurnedCopy) {
  for (const uint16_t orientation : {1, 3, 6, 8, 2, 5}) {
    SCOPED_TRACE(orientation);
    const std::string path = tmp("turned_" + std::to_string(orientation) + ".dng");
    testing_image::write_file(path, testing_support::DngWriter().write_oriented(96, 64, orientation));
    auto rgb = decode_raw_to_rgb8(path, 0);
    auto linear = develop_raw_linear(path, 0, 0);
    ASSERT_TRUE(rgb.ok()) << rgb.message();
    ASSERT_TRUE(linear.ok()) << linear.message();
    auto working = working_rgb::from_linear_prophoto_f32(linear->width, linear->height, linear->data);
    ASSERT_TRUE(working.ok());
    const Rgb8Image through = working_rgb::to_srgb8(*working);
    ASSERT_EQ(rgb->width, through.width);
    ASSERT_EQ(rgb->height, through.height);
    EXPECT_EQ(rgb->width, orientation >= 5 ? 64u : 96u);
    EXPECT_TRUE(rgb->data == through.data);
    // The samples an export reads in bands, packed where LibRaw left them:
    // upright, the whole development's values to the bit.
    auto samples = develop_raw_samples(path);
    ASSERT_TRUE(samples.ok()) << samples.message();
    ASSERT_EQ(samples->raw.width, linear->width);
    ASSERT_EQ(samples->raw.height, linear->height);
    std::vector<float> rows(linear->data.size());
    raw_samples_to_working(samples->raw, 0, 5, rows.data());
    raw_samples_to_working(samples->raw, 5, linear->height, rows.data() + size_t(5) * linear->width * 3);
    EXPECT_TRUE(rows == linear->data);
    EXPECT_TRUE(samples->rgb8.data == rgb->data);
  }
}

// Pages of [begin, begin + bytes) the process holds in memory.
size_t resident_pages(const void* begin, size_t bytes) {
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(begin) / page * page;
  const size_t count = (reinterpret_cast<uintptr_t>(begin) + bytes - start + page - 1) / page;
  std::vector<unsigned char> in(count);
  EXPECT_EQ(::mincore(reinterpret_cast<void*>(start), count * page, in.data()), 0);
  return size_t(std::count_if(in.begin(), in.end(), [](unsigned char v) { return v & 1; }));
}

// The rows the bands have passed leave memory; the rest keep their values,
// and a band that would read a row given back fails instead of reading zeros.
TEST(CameraRaw, SamplesGiveBackOnlyTheRowsBeforeTheOneAsked) {
  auto raw = RawSamples::create(1000, 400);
  ASSERT_TRUE(raw.ok()) << raw.message();
  const size_t row_bytes = 1000 * 3 * sizeof(uint16_t);
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(resident_pages(raw->row(0), 400 * row_bytes), 0u);  // nothing until written
  for (uint32_t y = 0; y < 400; ++y) std::fill_n(raw->row(y), 3000, uint16_t(1000 + 100 * y));
  EXPECT_GE(resident_pages(raw->row(0), 400 * row_bytes), 400 * row_bytes / page);
  release_raw_rows_before(*raw, 250);
  release_raw_rows_before(*raw, 100);  // never back
  EXPECT_EQ(*raw->released_rows, 250u);
  EXPECT_LE(resident_pages(raw->row(0), 249 * row_bytes), 1u);
  EXPECT_GE(resident_pages(raw->row(250), 150 * row_bytes), 150 * row_bytes / page);
  for (uint32_t y = 250; y < 400; ++y) ASSERT_EQ(raw->row(y)[2999], uint16_t(1000 + 100 * y)) << y;
  std::vector<float> out(size_t(150) * 3000);
  ASSERT_TRUE(raw_samples_to_working(*raw, 250, 400, out.data()).ok());
  for (size_t k = 1; k < 150; ++k) EXPECT_LT(out[(k - 1) * 3000], out[k * 3000]) << k;
  const RawSamples copy = *raw;  // a copy gives back the same rows
  release_raw_rows_before(copy, 300);
  const auto refused = raw_samples_to_working(*raw, 299, 300, out.data());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("已释放"), std::string::npos);
}

}  // namespace
}  // namespace zv::image_utils

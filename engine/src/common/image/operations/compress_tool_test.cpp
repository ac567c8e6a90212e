/*
 * Pins down the compression of one photo from its pure planning functions up to whole runs on
 * files. The CompressSearch tests feed numbers straight into the planners and need no files, the
 * naming test needs only file names that are taken, and the CompressTool tests write generated
 * photos to a temporary folder, compress them and read the output back. The two mode arguments
 * steer those runs: a long edge with target 0, or a long edge of 0 with a target in bytes. Because
 * the output usually goes into the folder of the input, the expected names depend on which files a
 * test has already written there.
 */
#include "common/image/operations/compress_tool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/turbojpeg_support.hpp"

namespace zv::compress {
namespace {

using namespace testing_image;

// Noise over a gradient: compresses like a detailed photo.
Rgb8Image noisy_photo(uint32_t w, uint32_t h, uint32_t seed = 7) {
  // A fixed seed gives the same picture on every run. The standard leaves the distribution's
  // algorithm to the library, so byte sizes may differ between platforms; the tests therefore
  // derive their targets from the measured file size or compare ratios.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-40, 40);
  // The braces ask for the channels' noise in order, red first.
  return painted_rgb(w, h, [&](uint32_t x, uint32_t y) {
    // The gradient term stays below 255: x = 1999 of w = 2000 gives 1999 * 255 / 2000 = 254.
    // Adding up to 40 of noise can leave the byte range on either side, hence the clamp before the
    // narrowing cast.
    return std::array<uint8_t, 3>{uint8_t(std::clamp(int(x * 255 / w) + noise(rng), 0, 255)),
                                  uint8_t(std::clamp(int(y * 255 / h) + noise(rng), 0, 255)),
                                  uint8_t(std::clamp(128 + noise(rng), 0, 255))};
  });
}

// What a test reads back from an encoded file. The defaults match no real picture, so a header
// that cannot be read shows up as a failed comparison with the reported size.
struct JpegInfo {
  int width = 0, height = 0, subsamp = -1;
};
JpegInfo jpeg_info(const std::vector<uint8_t>& jpeg) {
  image_utils::TjHandle tj(image_utils::TjHandle::Kind::Decompress);
  auto h = image_utils::read_jpeg_header(tj.get(), jpeg);
  if (!h) return {};
  return {h->width, h->height, h->subsampling};
}

std::vector<uint8_t> file_bytes(const std::string& path) { return *image_utils::read_file_bytes(path); }

// The guess scales the long edge by the square root of the size ratio, since bytes grow roughly
// with the pixel count: sqrt(1 MB / 4 MB) = 0.5 turns 4000 into 2000. The first pass then tries
// 1.08, 1, 0.92 and 0.84 times that edge, giving 2160, 2000, 1840 and 1680.
TEST(CompressSearch, PlansTheGuessAndTheEdgesOfEachPass) {
  // 4000 x 3000 at 4 MB aiming at 1 MB.
  const FirstGuess g = first_guess(4'000'000, 1'000'000, 4000);
  EXPECT_EQ(g.quality, 70);
  EXPECT_EQ(g.chroma, kChroma420);
  EXPECT_EQ(g.long_edge, 2000u);
  EXPECT_EQ(first_pass_edges(4'000'000, 1'000'000, 4000), (std::vector<uint32_t>{2160, 2000, 1840, 1680}));
  // A target above 55 % keeps 4:2:2; an unreadable size counts as 1 byte.
  EXPECT_EQ(first_guess(1'000'000, 600'000, 4000).chroma, kChroma422);
  // With 0 counted as 1 byte the ratio is far above 1, and the guess stops at the photo's own edge
  // instead of enlarging it.
  EXPECT_EQ(first_guess(0, 600'000, 4000).long_edge, 4000u);
  // Clamped to 96 below and the photo above; edges that coincide once.
  EXPECT_EQ(first_pass_edges(100'000'000, 1'000, 4000), (std::vector<uint32_t>{104, 96}));
  // Here the guess is 4000 * sqrt(1 / 1.1) = 3814, and 1.08 times it would be 4119, which is cut
  // to the photo's 4000.
  EXPECT_EQ(first_pass_edges(1'100'000, 1'000'000, 4000), (std::vector<uint32_t>{4000, 3814, 3509, 3204}));

  struct Case {
    uint32_t fit_edge, e0, M;
    std::vector<uint32_t> edges;
  };
  // With a fit, the edges grow by 15 % a step: 1000, then 1150, 1322.5 and so on, ending early at
  // the photo's edge. Without one, the row with fit_edge 0 expects 1.15 and 1.3 times the guess
  // and then the full photo.
  const Case cases[] = {
      {1000, 0, 4000, {1150, 1323, 1521, 1749}},  // products rounded in single precision
      {1000, 0, 1400, {1150, 1323, 1400}},
      {0, 1000, 4000, {1150, 1300, 4000}},
      {60, 0, 4000, {96, 105}},  // grown edges below 96 count as 96
  };
  for (const Case& c : cases) EXPECT_EQ(second_pass_edges(c.fit_edge, c.e0, c.M), c.edges) << c.fit_edge;
}

TEST(CompressSearch, WorkingEdgeOfEachModeAndOfPhotosSmallerThanTheBounds) {
  struct Case {
    uint32_t M, max_edge, min_edge;
    uint64_t O, g;
    uint32_t L;
  };
  // A long-edge limit is given in the first four rows, and the lower bound acts only there. The
  // others leave it at 0 and derive the edge from the two byte counts: 4000 * sqrt(1'000 /
  // 400'000'000) is about 6, so the floor of 128 takes over. With both modes off the photo keeps
  // its edge.
  const Case cases[] = {
      {4000, 1000, 0, 0, 0, 1000},            // long-edge mode
      {800, 1000, 0, 0, 0, 800},              // never enlarged
      {800, 1000, 900, 0, 0, 900},            // enlarged to the lower bound
      {800, 1000, 2000, 0, 0, 1000},          // but not past the limit
      {4000, 0, 0, 4'000'000, 1'000'000, 2000},
      {4000, 0, 0, 500'000, 1'000'000, 4000},  // already small enough
      {4000, 0, 0, 400'000'000, 1'000, 128},   // floor of the target mode
      {100, 0, 0, 4'000'000, 1'000, 100},      // photo below the floor: its own edge
      {4000, 0, 0, 0, 0, 4000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(working_long_edge(c.M, c.max_edge, c.min_edge, c.O, c.g), c.L) << c.M << " " << c.max_edge;
  }
  // The lower limit of 96 gives way to a photo that is itself smaller, so a long edge of 80 stays
  // 80.
  EXPECT_EQ(first_guess(4'000'000, 1'000, 80).long_edge, 80u);
  // The four terms add up to 0.755. They are doubles summed in an order the test does not fix, so
  // a tiny tolerance replaces exact equality.
  EXPECT_NEAR(candidate_score(1000, 950, 80, kChroma422, 500, 1000), 0.15 + 0.36 + 0.15 + 0.095, 1e-12);
}

TEST(CompressNaming, FreeNamesNeverReplaceAFileNorTheInput) {
  const std::string dir = temp_dir("compress_names");
  const std::string out = dir + "/out";
  std::filesystem::create_directories(out);
  struct Case {
    std::string input;
    bool png;
    std::vector<std::string> existing;
    std::string expected;
  };
  // Only the last extension is replaced, so a.b keeps its inner dot, and .JPEG comes out as .jpg.
  // A name that is nothing but an extension falls back to compressed. The inputs in dir are never
  // created, which shows that naming works from the path text and the output folder's contents.
  const Case cases[] = {
      {dir + "/photo.JPEG", false, {}, "photo.jpg"},
      {dir + "/photo.JPEG", false, {"photo.jpg"}, "photo_1.jpg"},
      {dir + "/photo.JPEG", false, {"photo.jpg", "photo_1.jpg"}, "photo_2.jpg"},
      {dir + "/a.b.png", true, {}, "a.b.png"},
      {dir + "/.jpg", false, {}, "compressed.jpg"},
      {out + "/self.jpg", false, {"self.jpg"}, "self_1.jpg"},
  };
  for (const Case& c : cases) {
    // The folder is emptied before each case; a photo.jpg left by an earlier row would push the
    // next expected number up by one.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    for (const auto& name : c.existing) write_file(out + "/" + name, {1});
    EXPECT_EQ(free_output_path(c.input, out, c.png), out + "/" + c.expected) << c.input;
  }
}

TEST(CompressTool, TargetSizeLandsBetweenNinetyAndAHundredPercentWithoutMetadata) {
  const std::string dir = temp_dir("compress_target");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  // Quality 95 without chroma subsampling leaves plenty of room to shrink, and the camera make is
  // planted so that the last check can prove the metadata is gone.
  write_file(dir + "/big.jpg", with_exif(make_jpeg(noisy_photo(2000, 1500), 95, TJSAMP_444), exif));
  const uint64_t O = std::filesystem::file_size(dir + "/big.jpg");
  // A quarter of the bytes puts the first guess at half the edge, 1000 of 2000, so the output has
  // to be narrower than the source.
  const uint64_t g = O / 4;
  auto r = compress_tool_image(dir + "/big.jpg", dir, 0, 0, 90, g);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(r->success);
  EXPECT_TRUE(r->targetReached);
  EXPECT_EQ(r->error, "");
  EXPECT_EQ(r->inputBytes, O);
  ASSERT_TRUE(r->outputPath.has_value());
  EXPECT_EQ(*r->outputPath, dir + "/big_1.jpg");
  const auto out = file_bytes(*r->outputPath);
  EXPECT_EQ(out.size(), r->outputBytes);
  EXPECT_LE(out.size(), g);
  // Whole-number form of "at least 90 % of the target", free of floating-point rounding.
  EXPECT_GE(out.size() * 100, g * 90);
  const JpegInfo info = jpeg_info(out);
  EXPECT_EQ(uint32_t(info.width), r->outputWidth);
  EXPECT_EQ(uint32_t(info.height), r->outputHeight);
  EXPECT_LT(info.width, 2000);
  EXPECT_TRUE(info.subsamp == TJSAMP_420 || info.subsamp == TJSAMP_422);
  EXPECT_FALSE(image_utils::read_exif_from_memory(out).has_value());
}

TEST(CompressTool, SmallEnoughJpegIsCopiedByteForByte) {
  const std::string dir = temp_dir("compress_copy");
  write_file(dir + "/small.jpeg", make_jpeg(pattern(300, 200)));
  const uint64_t O = std::filesystem::file_size(dir + "/small.jpeg");
  // Equality is the boundary case: a target of exactly the input's size already counts as reached.
  // The folder is passed with a trailing slash, which must not be doubled in the reported path.
  auto r = compress_tool_image(dir + "/small.jpeg", dir + "/", 0, 0, 90, O);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(r->success && r->targetReached);
  // The error field carries a note here (the target is not below the original, compression
  // skipped) although success is true, so callers must not take a non-empty text for a failure.
  EXPECT_EQ(r->error, "目标体积不小于原图，已跳过压缩");
  EXPECT_EQ(*r->outputPath, dir + "/small.jpg");
  EXPECT_EQ(file_bytes(dir + "/small.jpg"), file_bytes(dir + "/small.jpeg"));
  EXPECT_EQ(r->outputBytes, O);
  EXPECT_EQ(r->outputWidth, 300u);
  EXPECT_EQ(r->outputHeight, 200u);
}

TEST(CompressTool, UnreachableTargetWritesTheSmallestTooLargeEncoding) {
  const std::string dir = temp_dir("compress_unreachable");
  write_file(dir + "/noise.jpg", make_jpeg(noisy_photo(600, 400)));
  // 500 bytes is out of reach for 600 x 400 pixels of noise. The run still succeeds and leaves a
  // file; only targetReached tells that the size was missed.
  auto r = compress_tool_image(dir + "/noise.jpg", dir, 0, 0, 90, 500);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(r->success);
  EXPECT_FALSE(r->targetReached);
  EXPECT_GT(r->outputBytes, 500u);
  EXPECT_EQ(std::filesystem::file_size(*r->outputPath), r->outputBytes);
}

TEST(CompressTool, LongEdgeModeQualityChromaAndOrientation) {
  const std::string dir = temp_dir("compress_long_edge");
  // Stored 400 x 300 with orientation 6: upright 300 x 400.
  write_file(dir + "/side.jpg", with_orientation(make_jpeg(noisy_photo(400, 300)), 6));
  struct Case {
    uint32_t max_edge;
    uint8_t quality;
    uint32_t w, h;
    int subsamp;
  };
  // The order of the rows matters: side.jpg is taken, so quality 0 writes side_1.jpg and quality
  // 94 writes side_2.jpg, the two files compared after the loop. The rows at 94 and 95 mark where
  // the chroma mode changes from 4:2:0 to 4:2:2.
  const Case cases[] = {
      {200, 0, 150, 200, TJSAMP_420},   // quality 0 encodes at 1
      {200, 94, 150, 200, TJSAMP_420},
      {200, 95, 150, 200, TJSAMP_422},
      {1000, 90, 300, 400, TJSAMP_420},  // no enlargement
  };
  for (const Case& c : cases) {
    auto r = compress_tool_image(dir + "/side.jpg", dir, c.max_edge, 0, c.quality, 0);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(r->success && r->targetReached);
    const auto out = file_bytes(*r->outputPath);
    const JpegInfo info = jpeg_info(out);
    // The output has no EXIF left to carry an orientation, so its pixels must already be upright:
    // 300 x 400 at a long edge of 200 is 150 x 200.
    EXPECT_EQ(info.width, int(c.w));
    EXPECT_EQ(info.height, int(c.h));
    EXPECT_EQ(info.subsamp, c.subsamp) << int(c.quality);
    EXPECT_EQ(r->outputWidth, c.w);
    EXPECT_FALSE(image_utils::read_exif_from_memory(out).has_value());
  }
  // Quality 1 is far smaller than 94 at the same size.
  EXPECT_LT(std::filesystem::file_size(dir + "/side_1.jpg") * 3, std::filesystem::file_size(dir + "/side_2.jpg"));
}

TEST(CompressTool, PngShrinksInStepsUntilItFits) {
  const std::string dir = temp_dir("compress_png");
  write_file(dir + "/shot.png", make_png(400, 300, false, 8, noisy_photo(400, 300).data));
  const uint64_t O = std::filesystem::file_size(dir + "/shot.png");
  // Still re-encoded when already under the target.
  auto same = compress_tool_image(dir + "/shot.png", dir, 0, 0, 90, O * 2);
  ASSERT_TRUE(same.ok()) << same.message();
  EXPECT_EQ(*same->outputPath, dir + "/shot_1.png");
  EXPECT_EQ(same->outputWidth, 400u);
  // PNG is lossless, so a third of the bytes can only come from fewer pixels; the reported width
  // is checked against the file's own header.
  auto r = compress_tool_image(dir + "/shot.png", dir, 0, 0, 90, O / 3);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(r->success);
  EXPECT_TRUE(r->targetReached);
  EXPECT_LE(r->outputBytes, O / 3);
  auto size = image_utils::png_dimensions(file_bytes(*r->outputPath));
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->first, r->outputWidth);
  EXPECT_LT(r->outputWidth, 400u);
}

TEST(CompressTool, RefusedInputsAndWriteFailures) {
  const std::string dir = temp_dir("compress_refused");
  write_file(dir + "/a.webp", {1, 2, 3});
  write_file(dir + "/broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 1, 2});
  write_file(dir + "/ok.jpg", make_jpeg(pattern(40, 30)));
  // A refused or undecodable input is reported inside an ok result with success false, so a batch
  // can go on. The size of the refused file is still filled in, while the output path stays empty.
  auto webp = compress_tool_image(dir + "/a.webp", dir, 100, 0, 90, 0);
  ASSERT_TRUE(webp.ok());
  EXPECT_FALSE(webp->success || webp->targetReached);
  EXPECT_EQ(webp->error, "仅支持 JPG / PNG");
  EXPECT_EQ(webp->inputBytes, 3u);
  EXPECT_FALSE(webp->outputPath.has_value());
  auto broken = compress_tool_image(dir + "/broken.jpg", dir, 100, 0, 90, 0);
  ASSERT_TRUE(broken.ok());
  EXPECT_FALSE(broken->success);
  EXPECT_FALSE(broken->error.empty());
  EXPECT_EQ(broken->outputWidth, 0u);
  // A missing output folder is different: the call itself returns an error instead of a result.
  EXPECT_FALSE(compress_tool_image(dir + "/ok.jpg", dir + "/missing", 100, 0, 90, 0).ok());
}

}  // namespace
}  // namespace zv::compress

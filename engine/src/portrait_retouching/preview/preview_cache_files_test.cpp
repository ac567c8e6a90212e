/*
 * Tests the saving of preview files with sessions opened from generated JPEGs, and the trimming of
 * the cache folder with files of chosen size and age. The saving tests decode the written files
 * again, so they judge dimensions and pixels and not just the returned status. The name table
 * fixes which files the cleanup may claim, and the cleanup tests show the effect in a folder that
 * also holds foreign files, a sub-folder and a link.
 */
#include "portrait_retouching/preview/preview_cache_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/image/image_decode.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/pipeline/executor.hpp"
#include "portrait_retouching/preview/testing/preview_fixtures.hpp"

namespace zv::retouch_preview {
namespace {

namespace fs = std::filesystem;
using preview_testing::write_jpeg;

class PreviewThumbnail : public preview_testing::PreviewStoreTest {
 protected:
  static std::string dir() { return preview_testing::temp_dir("thumbnail"); }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed decode
  // gives an empty image, so the caller's checks go on without reading missing pixels.
  static DecodedImage open(const std::string& path) {
    auto image = image_utils::open_image(path);
    EXPECT_TRUE(image.ok()) << path << ": " << (image.ok() ? "" : image.message());
    return image.ok() ? std::move(*image) : DecodedImage{};
  }
};

TEST_F(PreviewThumbnail, WritesAThumbnailAndAFullPreviewNamedByIdAndVariant) {
  ASSERT_TRUE(init_preview_session(write_jpeg(dir(), "wide.jpg", 2000, 1333), 42, 2000, true).ok());
  // The negative id checks that the minus sign gets into the file names.
  ASSERT_TRUE(init_preview_session(write_jpeg(dir(), "small.jpg", 120, 90), -5, 2000, true).ok());
  const std::string out = dir() + "/made/on/demand";
  // Removes what an earlier run may have left, so the save has to create all three folder levels
  // itself.
  fs::remove_all(dir() + "/made");

  struct Case {
    int64_t id;
    const char* variant;
    uint32_t thumb_w, thumb_h, preview_w, preview_h;
  } cases[] = {
      {42, "full", 300, 199, 2000, 1333},  // 1333 × 0.15 = 199.95, truncated
      {-5, "realtime", 120, 90, 120, 90},  // already within the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto path = save_preview_thumbnail(c.id, out, 300, c.variant);
    ASSERT_TRUE(path.ok()) << path.message();
    const std::string id = std::to_string(c.id);
    EXPECT_EQ(*path, out + "/" + id + "_thumb_" + c.variant + ".jpg");
    const DecodedImage thumb = open(*path);
    EXPECT_EQ(thumb.width, c.thumb_w);
    EXPECT_EQ(thumb.height, c.thumb_h);
    const DecodedImage preview = open(out + "/" + id + "_preview_" + c.variant + ".jpg");
    EXPECT_EQ(preview.width, c.preview_w);
    EXPECT_EQ(preview.height, c.preview_h);
    // A missing temporary file shows that the preview was renamed into place and not copied.
    EXPECT_FALSE(fs::exists(out + "/" + id + "_preview_" + c.variant + ".jpg.tmp"));
  }
}

TEST_F(PreviewThumbnail, SavesTheLatestRenderColourOnlyFirst) {
  preview_testing::StandInRetouchModels models;
  ASSERT_TRUE(init_preview_session(write_jpeg(dir(), "grey.jpg", 64, 48), 3, 2000, true).ok());
  const std::string out = dir() + "/latest";
  // Saves again on each call and reads the red byte at row 36, column 16 of the 64-pixel-wide
  // preview: (36 × 64 + 16) × 3 = byte 6960.
  auto centre_red = [&] {
    EXPECT_TRUE(save_preview_thumbnail(3, out, 300, "full").ok());
    const DecodedImage image = open(out + "/3_preview_full.jpg");
    return image.bytes.empty() ? 0 : int(image.bytes[(36 * 64 + 16) * 3]);
  };
  const int decoded = centre_red();
  bridge::PortraitRetouchParams brighter;
  brighter.exposure = 1.5f;
  // The last argument makes this a colour-only render, whose picture the next save must prefer to
  // the session's latest image.
  ASSERT_TRUE(pipeline::run_retouch_pipeline(3, brighter, true).ok());
  const int colour_only = centre_red();
  // The margin of 10 keeps small JPEG rounding differences from passing as a brighter picture.
  EXPECT_GT(colour_only, decoded + 10);
  // A full render with the defaults replaces the colour-only picture.
  ASSERT_TRUE(pipeline::run_retouch_pipeline(3, {}, false).ok());
  // Back near the first value, which also shows that the earlier colour-only picture no longer
  // takes precedence. The tolerance of 2 allows for rounding in the render and the encoding.
  EXPECT_NEAR(centre_red(), decoded, 2);
}

TEST_F(PreviewThumbnail, RefusesUnknownSessionsAndUnsafeVariants) {
  // Session 8 exists, so the refusals in the loop below can come only from the variant.
  ASSERT_TRUE(init_preview_session(write_jpeg(dir(), "v.jpg", 32, 24), 8, 2000, true).ok());
  const std::string out = dir() + "/variants";
  fs::remove_all(out);
  auto missing = save_preview_thumbnail(404, out, 300, "full");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "预览会话不存在: 404");
  // An empty word, path separators, a dot, non-ASCII letters and a space: each breaks the rule of
  // one or more ASCII letters, digits, '_' or '-'.
  for (const char* variant : {"", "../../escape", "a/b", "full.jpg", "名字", "a b"}) {
    SCOPED_TRACE(variant);
    auto refused = save_preview_thumbnail(8, out, 300, variant);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), std::string("缩略图名称无效: ") + variant);
  }
  // Neither the unknown session nor a refused variant got as far as creating the output folder.
  EXPECT_FALSE(fs::exists(out));
  // Covers every accepted kind of character at once: upper and lower case, a digit, '_' and '-'.
  EXPECT_TRUE(save_preview_thumbnail(8, out, 300, "Full_2-b").ok());
}

TEST(PreviewCacheNames, OnlyTheCacheFolderOwnNamesCount) {
  // The rejected names fail at different steps: "42_thumb_.jpg" has an empty variant,
  // "-_thumb_full.jpg" a sign without digits, "42_thumb_a.b.jpg" a dot in the variant, and
  // "42_raw_preview_full.jpg" adds to a name that must match exactly.
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {"42_thumb_full.jpg", true},      {"-7_preview_realtime.jpg", true}, {"42_preview_full.jpg.tmp", true},
      {"42_thumb_.jpg", false},         {"x42_thumb_full.jpg", false},     {"42_thumb_full.png", false},
      {"42_other_full.jpg", false},     {"_thumb_full.jpg", false},        {"photo.jpg", false},
      {"42_thumb_full.jpg.bak", false}, {"42_thumb_a.b.jpg", false},       {"-_thumb_full.jpg", false},
      {"42_raw_preview.jpg", true},     {"_raw_preview.jpg", false},       {"42_raw_preview_full.jpg", false},
      {"42_raw_preview.jpg.tmp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_engine_cache_file_name(c.name), c.ours) << c.name;
}

class DiskCacheCleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so the byte totals of one test do not include the files of
    // another.
    folder = preview_testing::temp_dir("cleanup") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder + "/sub");
  }
  // A file of `size` bytes written `age` minutes ago.
  std::string file(const std::string& name, std::size_t size, int age) {
    const std::string path = folder + "/" + name;
    testing_image::write_file(path, std::vector<uint8_t>(size, 7));
    // Set explicitly because the cleanup orders by write time; the order in which a test creates
    // its files then does not matter.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(age));
    return path;
  }
  std::string folder;
};

TEST_F(DiskCacheCleanup, DeletesTheOldestOwnFilesUntilTheBudgetHolds) {
  const std::string oldest = file("1_thumb_full.jpg", 100, 50);
  const std::string older = file("1_preview_full.jpg", 100, 40);
  file("2_thumb_full.jpg", 100, 30);
  file("2_preview_full.jpg", 100, 20);
  file("3_thumb_full.jpg", 100, 10);
  file("3_preview_full.jpg.tmp", 100, 5);
  // The application's RAW previews in the same folder count and go too.
  const std::string raw_preview = file("4_raw_preview.jpg", 200, 45);
  // Not ours: never counted, never deleted, however old or large.
  const std::string notes = file("notes.txt", 5000, 90);
  // Its name would match in the folder itself, so only the fact that the listing does not descend
  // keeps it.
  const std::string nested = file("sub/9_thumb_full.jpg", 5000, 90);
  const std::string outside = preview_testing::temp_dir("cleanup") + "/outside.jpg";
  testing_image::write_file(outside, std::vector<uint8_t>(5000, 1));
  fs::remove(folder + "/0_thumb_full.jpg");
  // The link has a cache file name and a regular file as its target, so only the link test
  // excludes it.
  fs::create_symlink(outside, folder + "/0_thumb_full.jpg");

  log::testing::ScopedCapture logs;
  // The seven own files hold 6 × 100 + 200 = 800 bytes. By age, 100 (50 minutes), 200 (45) and 100
  // (40) go: 800, 700, 500, 400. At 400 the budget of 450 holds and the file aged 30 minutes
  // stays. Counting any of the 5000-byte files would have cost every own file.
  ASSERT_TRUE(cleanup_disk_cache(folder, 450).ok());
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_FALSE(fs::exists(raw_preview));
  EXPECT_FALSE(fs::exists(older));
  EXPECT_TRUE(fs::exists(folder + "/2_thumb_full.jpg"));
  EXPECT_EQ(logs.count("[cache] 清理缓存文件: "), 3u);
  EXPECT_TRUE(logs.contains("[cache] 清理缓存文件: " + oldest));
  EXPECT_EQ(logs.count("[cache] 缓存清理完成，剩余 0 MB"), 1u);
  for (const std::string& kept : {notes, nested, outside}) EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(folder + "/0_thumb_full.jpg"));
}

TEST_F(DiskCacheCleanup, FolderWithinBudgetMissingOrNotAFolder) {
  file("1_thumb_full.jpg", 300, 30);
  file("1_preview_full.jpg", 200, 20);
  log::testing::ScopedCapture logs;
  // 300 + 200 = 500 bytes: a total equal to the budget is within it, so nothing is deleted.
  ASSERT_TRUE(cleanup_disk_cache(folder, 500).ok());  // exactly the budget
  EXPECT_TRUE(fs::exists(folder + "/1_thumb_full.jpg"));
  EXPECT_TRUE(cleanup_disk_cache(folder + "/absent", 0).ok());
  // Neither early return logs anything, not even the closing summary.
  EXPECT_FALSE(logs.contains("[cache]"));

  // The path exists, so it passes the check for a missing folder, and opening it as a directory is
  // what fails. With a budget of 0 the file would go if it were ever listed.
  const auto not_folder = cleanup_disk_cache(folder + "/1_thumb_full.jpg", 0);
  ASSERT_FALSE(not_folder.ok());
  EXPECT_NE(not_folder.message().find("Not a directory"), std::string::npos) << not_folder.message();
  EXPECT_TRUE(fs::exists(folder + "/1_thumb_full.jpg"));
}

}  // namespace
}  // namespace zv::retouch_preview

/*
 * Checks decode_ogp_preview on photos written to a temporary folder, and scale_stage on a picture
 * built in memory. The slot is process-wide and outlives each test, so the slot tests write their
 * own files and tell a hit from a fresh decode by comparing image pointers. That comparison holds
 * because the earlier results stay in scope: their shared pointers keep the old pictures alive, so
 * a new decode cannot land at the same address.
 */
#include "optimal_group_photo/preview_base.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/image/image_test_fixtures.hpp"
#include "common/image/jpeg_encode.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::optimal_group_photo {
namespace {

// A flat JPEG encodes fast at any size; a gradient row shows orientation.
std::string write_jpeg(const std::string& name, uint32_t w, uint32_t h) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, 90)};
  const std::string path = testing_tmp::process_tmp_dir("preview_base") + "/" + name;
  testing_image::write_file(path, testing_image::make_jpeg(img, 80, TJSAMP_420));
  return path;
}

// Sets access and modification time to the same whole second. It returns void because ASSERT_EQ
// needs that; a failure leaves only this helper and the calling test runs on.
void set_mtime(const std::string& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// For 7001 × 5000 the target is 7001 / 2 = 3500 in integer division, and the short side 5000 ×
// 3500 / 7001 ≈ 2499.6 becomes 2500. The 2000 × 1500 photo is already below its target of 3000, so
// it keeps its size and a scale of 1.
TEST(PreviewBase, TargetLongEdgeAndScaleFollowThePhotoSize) {
  const struct {
    const char* name;
    uint32_t w, h, t, pw, ph;
  } cases[] = {
      {"p6000.jpg", 6000, 4000, 3000, 3000, 2000},   {"p4000.JPEG", 4000, 6000, 3000, 2000, 3000},
      {"p2000.jpg", 2000, 1500, 3000, 2000, 1500},   {"p7001.jpg", 7001, 5000, 3500, 3500, 2500},
      {"p12000.jpg", 12000, 9000, 6000, 6000, 4500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_jpeg(c.name, c.w, c.h);
    auto base = decode_ogp_preview(path);
    ASSERT_TRUE(base.ok()) << base.message();
    EXPECT_EQ(base->max_long_edge, c.t);
    EXPECT_EQ(base->image->width, c.pw);
    EXPECT_EQ(base->image->height, c.ph);
    // Each axis has its own ratio of whole pixel sizes, so rounding can make them differ slightly:
    // 3500 / 7001 on one axis, 2500 / 5000 on the other.
    EXPECT_FLOAT_EQ(base->scale.first, float(c.pw) / float(c.w));
    EXPECT_FLOAT_EQ(base->scale.second, float(c.ph) / float(c.h));
    std::filesystem::remove(path);
  }
}

TEST(PreviewBase, SlotHitsUntilTheFileChangesAndAnotherPhotoReplacesIt) {
  const std::string a = write_jpeg("slot_a.jpg", 1200, 800), b = write_jpeg("slot_b.jpg", 800, 1200);
  set_mtime(a, 1700000000);
  auto first = decode_ogp_preview(a);
  ASSERT_TRUE(first.ok()) << first.message();
  auto again = decode_ogp_preview(a);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->image.get(), first->image.get()) << "the slot's own picture";
  EXPECT_EQ(again->decode_ms, 0u);
  EXPECT_EQ(again->scale, first->scale);

  // Only the time stamp moves, by one second; path and content stay the same, so a new picture
  // here shows that the stamp is part of the key.
  set_mtime(a, 1700000001);
  auto touched = decode_ogp_preview(a);
  ASSERT_TRUE(touched.ok());
  EXPECT_NE(touched->image.get(), first->image.get());

  auto other = decode_ogp_preview(b);
  ASSERT_TRUE(other.ok());
  // The file has not changed since the last decode of it, so this miss comes from the other photo
  // having taken the single entry.
  auto back = decode_ogp_preview(a);
  ASSERT_TRUE(back.ok());
  EXPECT_NE(back->image.get(), touched->image.get()) << "one entry: alternating photos decode every time";
}

TEST(PreviewBase, FailuresKeepTheSlotAndABrokenSlotIsRebuilt) {
  const std::string good = write_jpeg("keep.jpg", 900, 600);
  auto kept = decode_ogp_preview(good);
  ASSERT_TRUE(kept.ok());
  const std::string dir = testing_tmp::process_tmp_dir("preview_base");
  auto missing = decode_ogp_preview(dir + "/missing.jpg");
  EXPECT_FALSE(missing.ok());
  PreviewBaseSlot& slot = init_preview_base_slot();
  {
    // The lock must end with this block: the next decode takes the same mutex, which is not
    // recursive, and would otherwise wait forever.
    std::lock_guard<std::mutex> lock(slot.mutex);
    ASSERT_TRUE(slot.entry.has_value());
    EXPECT_EQ(slot.entry->image.get(), kept->image.get());
    slot.broken = true;  // as left by a holder that ended by an exception
  }
  auto rebuilt = decode_ogp_preview(good);
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.message();
  EXPECT_NE(rebuilt->image.get(), kept->image.get()) << "the broken slot's entry is not trusted";
  std::lock_guard<std::mutex> lock(slot.mutex);
  EXPECT_FALSE(slot.broken);
}

TEST(PreviewBase, PngTakesTheLibspngPathAtItsOwnSize) {
  const std::string png = testing_tmp::process_tmp_dir("preview_base") + "/wide.PNG";
  std::vector<uint8_t> samples(640 * 320 * 3);
  // A row is 1920 bytes and 1920 mod 251 = 163, so neighbouring rows start with different values
  // and a shifted or swapped row shows. PNG is lossless, which allows the exact byte comparison
  // below.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i % 251);
  testing_image::write_file(png, testing_image::make_png(640, 320, false, 8, samples));
  auto base = decode_ogp_preview(png);
  ASSERT_TRUE(base.ok()) << base.message();
  EXPECT_EQ(base->image->width, 640u);
  EXPECT_EQ(base->image->height, 320u);
  EXPECT_EQ(base->image->bytes, samples);
  EXPECT_EQ(base->scale, (std::pair{1.0f, 1.0f}));
}

// The first case passes both options with unequal factors, so resizing to 200 or swapping the axes
// would fail it. An edge of 3000 is above the picture's 400 and must not enlarge it.
TEST(ScaleStage, PreviewScaleLongEdgeOrFullSize) {
  DecodedImage img = DecodedImage::from_rgb8(Rgb8Image{400, 300, std::vector<uint8_t>(400 * 300 * 3, 7)});
  const struct {
    std::optional<uint32_t> edge;
    std::optional<std::pair<float, float>> scale;
    uint32_t w, h;
    float sx, sy;
  } cases[] = {
      {200u, std::pair{0.25f, 0.5f}, 400, 300, 0.25f, 0.5f},  // the given scale wins
      {200u, std::nullopt, 200, 150, 0.5f, 0.5f},
      {3000u, std::nullopt, 400, 300, 1.0f, 1.0f},
      {std::nullopt, std::nullopt, 400, 300, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    const ScaledBase out = scale_stage(img, c.edge, c.scale);
    EXPECT_EQ(out.image.width, c.w);
    EXPECT_EQ(out.image.height, c.h);
    EXPECT_FLOAT_EQ(out.scale_x, c.sx);
    EXPECT_FLOAT_EQ(out.scale_y, c.sy);
  }
}

}  // namespace
}  // namespace zv::optimal_group_photo

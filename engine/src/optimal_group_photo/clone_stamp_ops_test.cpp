/*
 * Runs both file operations on small JPEGs made in a temporary directory. Expected pixels come
 * from the painting functions called directly, so these tests check what the operations add:
 * scaling, quality limits, EXIF, error texts and leaving the file alone on failure. How the
 * strokes themselves paint is not judged here, except for one restored pixel.
 */
#include "optimal_group_photo/clone_stamp_ops.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/packed_rgba.hpp"
#include "optimal_group_photo/clone_stamp.hpp"

namespace zv::optimal_group_photo {
namespace {

// Opacity is fixed at 1 and hardness at 0.5; `sx` and `sy` matter only to clone strokes.
bridge::OgpCloneStampStroke brush(int32_t kind, std::vector<float> points, float radius, float sx = 0, float sy = 0) {
  bridge::OgpCloneStampStroke s;
  s.kind = kind;
  s.points = std::move(points);
  s.brushRadius = radius;
  s.sourceX = sx;
  s.sourceY = sy;
  s.opacity = 1;
  s.hardness = 0.5f;
  return s;
}

// Dereferences the result unchecked, so the file must exist and decode.
Rgb8Image decoded(const std::string& path) { return to_rgb8(*image_utils::open_image(path)); }

// Needs the exiftool program on the path. A failed run returns a marker text, so the comparison
// fails with a readable message. The tool ends its output with a line break, which the expected
// value includes.
std::string exif_make(const std::string& path) {
  const std::string out = testing_tmp::process_tmp_dir("clone_stamp_ops") + "/exiftool.txt";
  if (std::system(("exiftool -s -s -s -Make " + path + " > " + out).c_str()) != 0) return "<exiftool failed>";
  const auto text = *image_utils::read_file_bytes(out);
  return std::string(text.begin(), text.end());
}

TEST(CloneStampApply, PaintsScaledStrokesAndClampsTheQuality) {
  const std::string dir = testing_tmp::process_tmp_dir("clone_stamp_ops/quality");
  const std::string source = dir + "/source.jpg";
  testing_image::write_file(source, testing_image::make_jpeg(testing_image::pattern(80, 60)));
  // Preview at half size; clone and blur only, so the missing original is never opened.
  const std::vector<bridge::OgpCloneStampStroke> strokes = {brush(2, {20, 15, 30, 15}, 3), brush(0, {10, 10}, 4, 30, 20)};
  Rgb8Image want = decoded(source);
  clone_stamp::apply_strokes_scaled(want, nullptr, strokes, 40, 30);
  // Makes sure the strokes really change the photo; otherwise the byte comparison below would also
  // pass for an operation that paints nothing.
  ASSERT_NE(want.data, decoded(source).data);
  // Pairs of requested and expected quality: 0 is raised to 1 and 250 is lowered to 100.
  for (const auto& [given, used] : {std::pair{0u, 1.0f}, {250u, 100.0f}}) {
    SCOPED_TRACE(given);
    const std::string out = dir + "/out.jpg";
    // An 80 × 60 photo with a 40 × 30 preview gives factor 2, so the clone dab lands at (20, 20)
    // with radius 8. The missing original, also the EXIF source, must not fail the call.
    const Result<std::string> r = clone_stamp_apply(source, dir + "/missing.jpg", strokes, out, given, 40, 30);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, out);
    EXPECT_EQ(*image_utils::read_file_bytes(out), *image_utils::encode_jpeg(want, used, 2));
  }
}

TEST(CloneStampApply, RewritesTheExportInPlaceWithTheOriginalsExif) {
  const std::string dir = testing_tmp::process_tmp_dir("clone_stamp_ops/in_place");
  Exiv2::ExifData d;
  d["Exif.Image.Make"] = "Canon";
  const std::string original = dir + "/original.jpg";
  testing_image::write_file(original, testing_image::with_exif(testing_image::make_jpeg(testing_image::pattern(64, 48)), d));
  const std::string exported = dir + "/export.jpg";
  Rgb8Image edited = testing_image::pattern(64, 48);
  // Halving every channel makes restored pixels easy to tell from the export's own.
  for (auto& v : edited.data) v = uint8_t(v / 2);
  testing_image::write_file(exported, testing_image::make_jpeg(edited));

  // The preview size passed below is 0 × 0, which means factor 1, so these are image pixels.
  const std::vector<bridge::OgpCloneStampStroke> erase = {brush(1, {48, 36}, 6)};
  // Source and output are the same path, so the photo must be fully read before the file is
  // replaced.
  ASSERT_TRUE(clone_stamp_apply(exported, original, erase, exported, 95, 0, 0).ok());
  EXPECT_EQ(exif_make(exported), "Canon\n");
  const Rgb8Image after = decoded(exported);
  const Rgb8Image orig = decoded(original);
  // Red there is 220 in the original and 110 in the export.
  const size_t centre = (size_t(36) * 64 + 48) * 3;
  // Allows a small difference because the restored pixel has gone through one more JPEG encoding
  // than the original.
  EXPECT_NEAR(after.data[centre], orig.data[centre], 4);
  EXPECT_GT(after.data[centre], 200);

  // An eraser with an unreadable original fails and leaves the file as it was.
  const auto before = *image_utils::read_file_bytes(exported);
  const std::string missing = dir + "/missing.jpg";
  const Result<std::string> bad = clone_stamp_apply(exported, missing, erase, exported, 95, 0, 0);
  ASSERT_FALSE(bad.ok());
  // rfind with position 0 tests for a prefix, leaving the decoder's own text after it free.
  EXPECT_EQ(bad.message().rfind("open original for restore: " + missing, 0), 0u) << bad.message();
  EXPECT_EQ(*image_utils::read_file_bytes(exported), before);

  const Result<std::string> none = clone_stamp_apply(exported, original, {}, exported, 95, 0, 0);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message(), "未提供修图笔触");
}

TEST(CloneStampPreviewOp, PaintsImagePixelStrokesAndPacksThem) {
  const std::string dir = testing_tmp::process_tmp_dir("clone_stamp_ops/preview");
  const std::string source = dir + "/source.jpg";
  testing_image::write_file(source, testing_image::make_jpeg(testing_image::pattern(50, 40)));
  // Kind 7 is unknown and therefore clones, which needs no original.
  const std::vector<bridge::OgpCloneStampStroke> strokes = {brush(7, {10, 10, 20, 12}, 3, 40, 30)};
  Rgb8Image want = decoded(source);
  clone_stamp::apply_clone_stamp_ops(want, nullptr, strokes, 1);
  const Result<bridge::Bytes> got = clone_stamp_preview(source, "", strokes);
  ASSERT_TRUE(got.ok()) << got.message();
  EXPECT_EQ(*got, image_utils::pack_rgba(want));
  EXPECT_EQ(clone_stamp_preview(source, "", {}).message(), "未提供修图笔触");
}

}  // namespace
}  // namespace zv::optimal_group_photo

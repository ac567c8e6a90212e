/*
 * Exercises the writers and the naming on real files in temporary folders. Written pictures are
 * read back and compared by size, metadata or exact bytes, with the project's own encoder giving
 * the expected JPEG. The metadata test also runs the external exiftool program, which has to be
 * installed for it to pass. The naming tests plant files on disk to tell a clash with the folder
 * from a clash with the set of used names.
 */
#include "optimal_group_photo/result_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_decode.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace fs = std::filesystem;

Rgb8Image grey_picture(uint32_t w, uint32_t h, uint8_t v = 120) {
  return Rgb8Image{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, v)};
}

// A small camera JPEG whose EXIF says it is turned and 6000 x 4000.
std::string camera_source(const std::string& dir) {
  // The claimed 6000 x 4000 and orientation 6 differ from the real 16 x 16 pixels and from the
  // values expected in an export, so a tag copied over unchanged would show.
  Exiv2::ExifData d;
  d["Exif.Image.Make"] = "Canon";
  d["Exif.Image.Orientation"] = uint16_t(6);
  d["Exif.Photo.PixelXDimension"] = uint16_t(6000);
  d["Exif.Photo.PixelYDimension"] = uint16_t(4000);
  const std::string path = dir + "/source.jpg";
  testing_image::write_file(path, testing_image::with_exif(testing_image::make_jpeg(grey_picture(16, 16)), d));
  return path;
}

std::string exiftool(const std::string& args) {
  const std::string out = testing_tmp::process_tmp_dir("result_files") + "/exiftool.txt";
  // Three -s options print bare values, one per line. A failed run returns a marker text, which
  // makes the caller's comparison fail visibly. The arguments go through the shell, so paths in
  // them must not need quoting.
  if (std::system(("exiftool -s -s -s " + args + " > " + out).c_str()) != 0) return "<exiftool failed>";
  const auto text = *image_utils::read_file_bytes(out);
  return std::string(text.begin(), text.end());
}

TEST(SaveResultJpeg, LongEdgeLimitSizesAndExif) {
  const std::string dir = testing_tmp::process_tmp_dir("result_files/sizes");
  const std::string source = camera_source(dir);
  // Landscape and portrait are both cut to 2000 with the other side floored (4000 * 2000 / 6000 =
  // 1333). The third lies under the limit and keeps its size, yet its EXIF still has to be
  // rewritten.
  const struct {
    uint32_t w, h;
    uint32_t out_w, out_h;
  } cases[] = {{6000, 4000, 2000, 1333}, {4000, 6000, 1333, 2000}, {1500, 1000, 1500, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string out = dir + "/out.jpg";
    auto r = save_result_jpeg(grey_picture(c.w, c.h), out, 2000u, 90, source);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(*r, "ok");
    auto size = image_utils::image_dimensions(out);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(*size, (std::pair{c.out_w, c.out_h}));
    // Every file carries its own pixel size, not the source's 6000 × 4000.
    const std::string want = "1\nCanon\n" + std::to_string(c.out_w) + "\n" + std::to_string(c.out_h) + "\n";
    // The # asks for the number instead of a description, so an upright picture reads as 1.
    EXPECT_EQ(exiftool("-Orientation# -Make -ExifImageWidth -ExifImageHeight " + out), want);
  }
}

TEST(SaveResultJpeg, QualityIsClampedToOneAndAHundred) {
  const std::string dir = testing_tmp::process_tmp_dir("result_files/quality");
  const Rgb8Image img = testing_image::pattern(64, 48);
  // This file is never created. Without source EXIF the export must equal the encoder's output
  // byte for byte, which is what the comparison below relies on.
  const std::string none = dir + "/no_exif_source.png";
  for (const auto& [given, used] : {std::pair{0u, 1.0f}, {250u, 100.0f}}) {
    SCOPED_TRACE(given);
    ASSERT_TRUE(save_result_jpeg(img, dir + "/q.jpg", std::nullopt, given, none).ok());
    EXPECT_EQ(*image_utils::read_file_bytes(dir + "/q.jpg"), *image_utils::encode_jpeg(img, used, 0));
  }
}

TEST(SaveResultJpeg, ReplacesAnEarlierExportWholeAndReportsAFailedWrite) {
  const std::string dir = testing_tmp::process_tmp_dir("result_files/replace");
  const std::string out = dir + "/final.jpg";
  // Far larger than the new JPEG, so bytes left over from the old file would break the comparison
  // below.
  testing_image::write_file(out, std::vector<uint8_t>(5'000'000, 0xAB));
  ASSERT_TRUE(save_result_jpeg(grey_picture(40, 30), out, std::nullopt, 90, dir + "/missing.jpg").ok());
  EXPECT_EQ(*image_utils::read_file_bytes(out), *image_utils::encode_jpeg(grey_picture(40, 30), 90, 0));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";

  auto failed = save_result_jpeg(grey_picture(40, 30), dir + "/no_such_folder/final.jpg", std::nullopt, 90, out);
  ASSERT_FALSE(failed.ok());
  // Compares the beginning alone, because the text after the colon comes from the system.
  EXPECT_EQ(failed.message().rfind("无法写入文件 " + dir + "/no_such_folder/final.jpg: ", 0), 0u) << failed.message();
}

TEST(SaveRgbaPng, WritesTheLayerAndRefusesShortPixelLists) {
  const std::string dir = testing_tmp::process_tmp_dir("result_files/png");
  // Two missing folder levels and a non-ASCII name, both of which the writer has to cope with.
  const std::string path = dir + "/layers/deeper/人物.png";
  // Four pixels need 16 bytes, and the 99 at the end must be dropped. The second pixel has alpha 0
  // but a colour, which must survive the round trip.
  const std::vector<uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 128, 10, 11, 12, 255, 99};
  ASSERT_TRUE(save_rgba_png(path, 2, 2, rgba).ok());
  auto decoded = image_utils::decode_png_native(*image_utils::read_file_bytes(path));
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  EXPECT_EQ(decoded->layout, PixelLayout::Rgba8);
  EXPECT_EQ(decoded->bytes, std::vector<uint8_t>(rgba.begin(), rgba.begin() + 16));

  // One byte short: 1,228,799 / 4 floors to 307,199, one less than the 307,200 pixels asked for.
  auto short_list = save_rgba_png(dir + "/short.png", 640, 480, std::vector<uint8_t>(640 * 480 * 4 - 1));
  ASSERT_FALSE(short_list.ok());
  EXPECT_EQ(short_list.message(), "invalid rgba size 640x480");
  EXPECT_FALSE(fs::exists(dir + "/short.png"));
}

TEST(OutputNames, SanitisedNames) {
  // The literal holding C2 85 is split before "b" because b is a hex digit and would otherwise be
  // read as part of the escape.
  const std::pair<const char*, const char*> cases[] = {{"a:b*c?..", "a_b_c_"},
                                                       {"...", "图层"},
                                                       {" . ", "图层"},
                                                       {"合照/终稿", "合照_终稿"},
                                                       {"x\x01y\x7f", "x_y_"},
                                                       {"a\xC2\x85"
                                                        "b",
                                                        "a_b"},
                                                       {"张三 ", "张三"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name(in), out) << in;
}

TEST(OutputNames, UniquePathsSkipNamesGivenOutAndFilesAlreadyThere) {
  const std::string dir = testing_tmp::process_tmp_dir("result_files/names");
  std::set<std::string> used;
  EXPECT_EQ(unique_output_path(dir, "人物", "png", used), dir + "/人物.png");
  // Nothing has been written yet, so this clash comes from the set alone.
  EXPECT_EQ(unique_output_path(dir, "人物", "png", used), dir + "/人物_2.png");
  // The temporary stream closes at the end of the statement, so the file is there for the next
  // call. That call then passes two names in the set and this one on disk, arriving at _4.
  std::ofstream(dir + "/人物_3.png") << "earlier export";
  EXPECT_EQ(unique_output_path(dir, "人物", "png", used), dir + "/人物_4.png");
  std::ofstream(dir + "/底图.jpg") << "earlier export";
  // An empty set, so the file on disk is the one reason for the number.
  std::set<std::string> fresh;
  EXPECT_EQ(unique_output_path(dir, "底图", "..jpg", fresh), dir + "/底图_2.jpg");
  // The chosen name is stored, but the name skipped because of the disk is not.
  EXPECT_EQ(fresh, (std::set<std::string>{"底图_2.jpg"}));
}

}  // namespace
}  // namespace zv::optimal_group_photo

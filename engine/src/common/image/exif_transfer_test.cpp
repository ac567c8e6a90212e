/*
 * Checks the EXIF transfer at three levels: the rebuilt block, the segment spliced into JPEG
 * bytes, and the file on disk. Most cases start from one made-up camera record, run it through the
 * transfer and decode the result again, so they compare field values instead of raw bytes. Size
 * limits are exercised with oversized records, and segment positions with offsets computed by
 * hand.
 */
#include "common/image/exif_transfer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/jpeg_encode.hpp"

namespace zv::image_utils {
namespace {

// The orientation, colour space and sizes differ from what an export should carry, so a value
// copied through by mistake shows up. Sizes are SHORT here, which lets the tests tell kept entries
// from rewritten ones by type.
Exiv2::ExifData camera_exif() {
  Exiv2::ExifData d;
  d["Exif.Image.Make"] = "Canon";
  d["Exif.Image.Model"] = "EOS Test";
  d["Exif.Image.Orientation"] = uint16_t(6);
  d["Exif.Image.ImageWidth"] = uint16_t(4000);
  d["Exif.Photo.ColorSpace"] = uint16_t(65535);
  d["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
  d["Exif.Photo.PixelXDimension"] = uint16_t(4000);
  d["Exif.Photo.PixelYDimension"] = uint16_t(3000);
  d["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  d["Exif.GPSInfo.GPSLatitude"] = "31/1 14/1 0/1";
  return d;
}

Exiv2::ExifData parse(const std::vector<uint8_t>& block) {
  Exiv2::ExifData out;
  Exiv2::ExifParser::decode(out, block.data(), uint32_t(block.size()));
  return out;
}

TEST(RebuildExif, ResetsOrientationAndColourSpaceAndKeepsCameraFields) {
  auto block = rebuild_exif(camera_exif(), 1000, 750);
  ASSERT_TRUE(block.ok()) << block.message();
  ASSERT_GE(block->size(), 8u);
  // The two letters mark big-endian TIFF, the byte order the encoder is asked for.
  EXPECT_EQ((*block)[0], 'M');
  EXPECT_EQ((*block)[1], 'M');
  const Exiv2::ExifData out = parse(*block);
  EXPECT_EQ(exif_short(out, "Exif.Image.Orientation"), std::optional<uint16_t>(1));
  EXPECT_EQ(exif_short(out, "Exif.Photo.ColorSpace"), std::optional<uint16_t>(1));
  EXPECT_EQ(out.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "Canon");
  EXPECT_NE(out.findKey(Exiv2::ExifKey("Exif.Photo.ExposureTime")), out.end());
  EXPECT_NE(out.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")), out.end());
  for (const char* key : {"Exif.Image.ImageWidth", "Exif.Photo.PixelXDimension"}) {
    const auto it = out.findKey(Exiv2::ExifKey(key));
    ASSERT_NE(it, out.end()) << key;
    // The source stored these as SHORT; finding LONG proves that the entry was replaced and not
    // edited in its old type.
    EXPECT_EQ(it->typeId(), Exiv2::unsignedLong) << key;
    EXPECT_EQ(it->toLong(), 1000) << key;
  }
  EXPECT_EQ(out.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"))->toLong(), 750);

  // Without sizes the source's pixel sizes stay as they were.
  const Exiv2::ExifData kept = parse(*rebuild_exif(camera_exif(), std::nullopt, 750));
  // Only the height was passed, so neither size is replaced. exif_short accepts SHORT values only,
  // which also confirms the original type survived.
  EXPECT_EQ(exif_short(kept, "Exif.Photo.PixelXDimension"), std::optional<uint16_t>(4000));
}

TEST(RebuildExif, OversizedBlocksDropTheMakerNoteThenTheExif) {
  Exiv2::ExifData big = camera_exif();
  // At 70,000 bytes the maker note alone exceeds the 65,527-byte limit, while the remaining fields
  // fit easily once it is gone.
  big["Exif.Photo.MakerNote"] = Exiv2::DataValue(std::vector<Exiv2::byte>(70000, 7).data(), 70000);
  auto trimmed = rebuild_exif(big, 10, 10);
  ASSERT_TRUE(trimmed.ok());
  ASSERT_FALSE(trimmed->empty());
  EXPECT_LE(trimmed->size(), kMaxExifBlock);
  const Exiv2::ExifData trimmed_exif = parse(*trimmed);
  EXPECT_EQ(trimmed_exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")), trimmed_exif.end());

  // Many mid-sized fields: nothing the writer may drop on its own.
  Exiv2::ExifData huge = camera_exif();
  // Twenty strings of 4,000 characters come to 80,000 bytes. None is a maker note, so the second
  // encoding is still too large and the result is empty.
  for (int i = 0; i < 20; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Exif.Image.0x%04x", 0xc100 + i);
    huge[key] = std::string(4000, char('a' + i));
  }
  auto dropped = rebuild_exif(huge, 10, 10);
  ASSERT_TRUE(dropped.ok());
  EXPECT_TRUE(dropped->empty());
  const auto jpeg = *encode_jpeg(testing_image::pattern(8, 8), 90, 2);
  // The dropped block must come through as an unchanged JPEG and not as an error.
  auto same = embed_exif_in_jpeg_bytes(jpeg, huge, 8, 8);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(*same, jpeg);
}

TEST(InsertExifApp1, GoesBeforeJfifOrReplacesTheFirstApp1) {
  const auto jpeg = *encode_jpeg(testing_image::pattern(8, 8), 90, 2);
  const std::vector<uint8_t> block = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  auto once = insert_exif_app1(jpeg, block);
  ASSERT_TRUE(once.ok());
  EXPECT_EQ((*once)[2], 0xFF);
  EXPECT_EQ((*once)[3], 0xE1);
  // The 14-byte block gives a length field of 22: 2 for the field itself, 6 for the Exif header
  // and 14 for the block.
  EXPECT_EQ((size_t((*once)[4]) << 8) | (*once)[5], block.size() + 8);
  // Offset 26 is the first byte after the new segment: 4 for SOI and the marker, 2 for the length,
  // 6 for the Exif header and 14 for the block.
  EXPECT_EQ((*once)[4 + 2 + 6 + block.size()], 0xFF);  // JFIF follows
  EXPECT_EQ((*once)[4 + 2 + 6 + block.size() + 1], 0xE0);
  // JFIF first, then an APP1: the APP1 is replaced in place.
  // Sized up front: GCC 12 misreads appends to a fresh vector as overreads.
  const size_t head = 2 + 2 + 16;
  // The whole segment takes 4 bytes of marker and length, 6 of Exif header and the block, 24 in
  // all. It is lifted from offset 2 of the earlier result and placed at offset 20, behind SOI and
  // the 18-byte JFIF segment.
  const size_t app1 = 4 + 6 + block.size();
  std::vector<uint8_t> jfif_first(jpeg.size() + app1);
  std::copy_n(jpeg.begin(), head, jfif_first.begin());
  std::copy_n(once->begin() + 2, app1, jfif_first.begin() + std::ptrdiff_t(head));
  std::copy(jpeg.begin() + std::ptrdiff_t(head), jpeg.end(), jfif_first.begin() + std::ptrdiff_t(head + app1));
  const std::vector<uint8_t> other = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0};
  auto replaced = insert_exif_app1(jfif_first, other);
  ASSERT_TRUE(replaced.ok());
  // The new block has 12 bytes against 14, so a true replacement shrinks the file by exactly 2; a
  // second APP1 would have made it grow.
  EXPECT_EQ(replaced->size(), jfif_first.size() - 2);
  // The segment still begins at offset 20, so the JFIF segment in front of it was kept.
  EXPECT_EQ((*replaced)[20 + 1], 0xE1);
  EXPECT_FALSE(insert_exif_app1(std::vector<uint8_t>{0xFF}, block).ok());
}

TEST(CopyExifFromSource, WritesReadableExifAndLeavesTargetsAloneWithoutSource) {
  const std::string dir = testing_image::temp_dir("exif_copy");
  const auto plain = *encode_jpeg(testing_image::pattern(40, 30), 90, 2);
  Exiv2::ExifData source = camera_exif();
  source["Exif.Thumbnail.Compression"] = uint16_t(6);
  testing_image::write_file(dir + "/camera.jpg", testing_image::with_exif(plain, source));
  testing_image::write_file(dir + "/export.jpg", plain);

  // A missing source counts as having no EXIF: the call succeeds and the target stays byte for
  // byte the same.
  ASSERT_TRUE(copy_exif_from_source(dir + "/missing.jpg", dir + "/export.jpg", 40, 30).ok());
  EXPECT_EQ(*read_file_bytes(dir + "/export.jpg"), plain);

  ASSERT_TRUE(copy_exif_from_source(dir + "/camera.jpg", dir + "/export.jpg", std::nullopt, std::nullopt).ok());
  const auto exif = read_exif_from_file(dir + "/export.jpg");
  ASSERT_TRUE(exif.has_value());
  EXPECT_EQ(exif_short(*exif, "Exif.Image.Orientation"), std::optional<uint16_t>(1));
  // No sizes were passed, so the camera's 4000 remains although the exported picture is 40 pixels
  // wide.
  EXPECT_EQ(exif_short(*exif, "Exif.Photo.PixelXDimension"), std::optional<uint16_t>(4000));
  EXPECT_FALSE(std::filesystem::exists(dir + "/export.jpg.exif-tmp-" + std::to_string(::getpid())));

  // Reads the file with a second, independent tool where one is installed; elsewhere this part is
  // skipped. The # suffix asks for raw numbers, so the expected text is 1, 1 and the make.
  if (std::system("command -v exiftool >/dev/null 2>&1") == 0) {
    const std::string out = dir + "/exiftool.txt";
    ASSERT_EQ(std::system(("exiftool -s -s -s -Orientation# -ColorSpace# -Make " + dir + "/export.jpg > " + out)
                              .c_str()),
              0);
    const auto text = *read_file_bytes(out);
    EXPECT_EQ(std::string(text.begin(), text.end()), "1\n1\nCanon\n");
  }
}

}  // namespace
}  // namespace zv::image_utils

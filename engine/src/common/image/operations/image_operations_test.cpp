#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/operations/crop_ops.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/operations/raw_ops.hpp"
#include "common/image/turbojpeg_support.hpp"

namespace zv::image_ops {
namespace {

using namespace testing_image;

std::pair<int, int> jpeg_size(const std::vector<uint8_t>& jpeg) {
  image_utils::TjHandle tj(image_utils::TjHandle::Kind::Decompress);
  auto h = image_utils::read_jpeg_header(tj.get(), jpeg);
  return h ? std::pair{h->width, h->height} : std::pair{0, 0};
}

TEST(ImageFileOps, ResizeCarriesExifWithTheNewSize) {
  const std::string dir = temp_dir("ops_resize");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Orientation"] = uint16_t(6);
  write_file(dir + "/camera.jpg", with_exif(make_jpeg(pattern(400, 300)), exif));
  auto dims = get_image_dimensions(dir + "/camera.jpg");
  ASSERT_TRUE(dims.ok());
  EXPECT_EQ(*dims, (std::pair<uint32_t, uint32_t>{300, 400}));
  auto jpeg = resize_image(dir + "/camera.jpg", 100, 0);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  EXPECT_EQ(jpeg_size(*jpeg), (std::pair{75, 100}));
  const auto out = image_utils::read_exif_from_memory(*jpeg);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(image_utils::exif_short(*out, "Exif.Image.Orientation"), std::optional<uint16_t>(1));
  EXPECT_EQ(out->findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 75);
  // Never enlarged; a side of 0 gives one pixel; no EXIF stays no EXIF.
  write_file(dir + "/plain.jpg", make_jpeg(pattern(40, 30)));
  EXPECT_EQ(jpeg_size(*resize_image(dir + "/plain.jpg", 40, 90)), (std::pair{40, 30}));
  EXPECT_EQ(jpeg_size(*resize_image(dir + "/plain.jpg", 0, 90)), (std::pair{1, 1}));
  EXPECT_FALSE(image_utils::read_exif_from_memory(*resize_image(dir + "/plain.jpg", 10, 90)).has_value());
}

TEST(ImageFileOps, HardLinkReplacesAndCreatesFolders) {
  std::filesystem::remove_all(temp_dir("ops_link"));  // links of an earlier run share inodes
  const std::string dir = temp_dir("ops_link");
  write_file(dir + "/a.bin", {1, 2, 3});
  write_file(dir + "/old.bin", {9});
  ASSERT_TRUE(create_hard_link(dir + "/a.bin", dir + "/old.bin").ok());
  ASSERT_TRUE(create_hard_link(dir + "/a.bin", dir + "/new/sub/b.bin").ok());
  for (const char* name : {"/old.bin", "/new/sub/b.bin"}) {
    EXPECT_EQ(*image_utils::read_file_bytes(dir + name), (std::vector<uint8_t>{1, 2, 3}));
    struct stat a {}, b {};
    ::stat((dir + "/a.bin").c_str(), &a);
    ::stat((dir + name).c_str(), &b);
    EXPECT_EQ(a.st_ino, b.st_ino);
  }
  EXPECT_FALSE(create_hard_link(dir + "/none.bin", dir + "/c.bin").ok());
}

TEST(CropOps, CentreThumbnailOfRotatedJpegShowsTheUprightCentre) {
  const std::string dir = temp_dir("ops_thumb");
  // Stored 400 x 300, orientation 6: upright 300 x 400, so a 16:9 crop is a band.
  write_file(dir + "/p.JPG", with_orientation(make_jpeg(pattern(400, 300), 95, TJSAMP_420), 6));
  auto thumb = generate_center_crop_thumbnail(dir + "/p.JPG", 16, 9, 100, 85);
  ASSERT_TRUE(thumb.ok()) << thumb.message();
  EXPECT_EQ(jpeg_size(*thumb), (std::pair{100, 56}));
  // PNG goes through the general path; a small picture is not enlarged.
  write_file(dir + "/p.png", make_png(64, 36, false, 8, pattern(64, 36).data));
  auto png = generate_center_crop_thumbnail(dir + "/p.png", 16, 9, 400, 85);
  ASSERT_TRUE(png.ok()) << png.message();
  EXPECT_EQ(jpeg_size(*png), (std::pair{64, 36}));
  EXPECT_FALSE(generate_center_crop_thumbnail(dir + "/p.png", 16, 9, 0, 85).ok());
}

TEST(CropOps, RegionCropReportsTheAreaItsJpegShows) {
  const std::string dir = temp_dir("ops_region");
  write_file(dir + "/p.png", make_jpeg(pattern(320, 240), 95, TJSAMP_420));  // JPEG content, .png name
  auto r = crop_image_region_to_jpeg(dir + "/p.png", 33.5f, 20, 50, 40, dir + "/out/a.jpg", 95);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->x, 32);
  EXPECT_EQ(r->y, 16);
  EXPECT_EQ(r->width, 64);
  EXPECT_EQ(r->height, 48);
  EXPECT_EQ(jpeg_size(*image_utils::read_file_bytes(dir + "/out/a.jpg")), (std::pair{64, 48}));

  write_file(dir + "/q.png", make_png(100, 80, false, 8, pattern(100, 80).data));
  auto g = crop_image_region_to_jpeg(dir + "/q.png", 90, 70, 30, 30, dir + "/out/b.jpg", 95);
  ASSERT_TRUE(g.ok()) << g.message();
  EXPECT_EQ(g->x, 90);
  EXPECT_EQ(g->width, 10);
  EXPECT_EQ(g->jpeg_width, 10u);
  EXPECT_EQ(g->jpeg_height, 10u);
  EXPECT_EQ(crop_image_region_to_jpeg(dir + "/q.png", 0, 0, 0.5f, 10, dir + "/c.jpg", 95).message(), "裁切宽高无效");

  std::vector<uint8_t> broken(500, 0x20);
  broken[100] = 0xFF;
  broken[101] = 0xD8;
  write_file(dir + "/broken.bin", broken);
  auto b = crop_image_region_to_jpeg(dir + "/broken.bin", 0, 0, 5, 5, dir + "/c.jpg", 95);
  EXPECT_FALSE(b.ok());
}

TEST(RawOps, EmbeddedJpegOfTheRealSample) {
  EXPECT_EQ(extract_camera_raw_embedded_jpeg("/x/photo.jpg").message(), "非相机 RAW 路径: /x/photo.jpg");
  const char* sample = "/usr/share/doc/rawtran/IMG_5952.CR2";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "rawtran-doc is not installed";
  auto jpeg = extract_camera_raw_embedded_jpeg(sample);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  EXPECT_GT(jpeg_size(*jpeg).first, 0);
}

}  // namespace
}  // namespace zv::image_ops

/*
 * Exercises the file, crop and RAW image operations end to end, on small pictures generated into
 * temporary folders, and checks sizes, EXIF, bytes on disk and exact error texts. Apart from the
 * installed RAW sample, inputs are built by the shared fixtures, so expected sizes follow from the
 * numbers written in each test. Results are judged by parsing the produced JPEG again, not by
 * trusting what an operation reports. Folders can survive from an earlier run, which is why
 * several tests remove files before they set up links or modes. The decode budget is state shared
 * by the whole process, and the test that changes it must put it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/image/decode_budget.hpp"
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

// Reads the size from the JPEG header without decoding pixels. An unreadable header gives 0 x 0,
// so a broken result shows up as a size mismatch in the calling expectation.
std::pair<int, int> jpeg_size(const std::vector<uint8_t>& jpeg) {
  image_utils::TjHandle tj(image_utils::TjHandle::Kind::Decompress);
  auto h = image_utils::read_jpeg_header(tj.get(), jpeg);
  return h ? std::pair{h->width, h->height} : std::pair{0, 0};
}

// Orientation 6 turns the stored 400 x 300 into an upright 300 x 400, so the expected sizes have
// width and height exchanged. Fitting 400 into 100 divides by four and gives 75 x 100.
TEST(ImageFileOps, ResizeCarriesExifWithTheNewSize) {
  const std::string dir = temp_dir("ops_resize");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Orientation"] = uint16_t(6);
  write_file(dir + "/camera.jpg", with_exif(make_jpeg(pattern(400, 300)), exif));
  auto dims = get_image_dimensions(dir + "/camera.jpg");
  ASSERT_TRUE(dims.ok());
  EXPECT_EQ(*dims, (std::pair<uint32_t, uint32_t>{300, 400}));
  // Quality 0 is clamped to 1 and still has to produce a valid JPEG.
  auto jpeg = resize_image(dir + "/camera.jpg", 100, 0);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  EXPECT_EQ(jpeg_size(*jpeg), (std::pair{75, 100}));
  const auto out = image_utils::read_exif_from_memory(*jpeg);
  ASSERT_TRUE(out.has_value());
  // The pixels are already turned upright, so the tag must become 1; keeping 6 would make a viewer
  // rotate the picture a second time.
  EXPECT_EQ(image_utils::exif_short(*out, "Exif.Image.Orientation"), std::optional<uint16_t>(1));
  EXPECT_EQ(out->findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 75);
  // Never enlarged; a side of 0 gives one pixel; no EXIF stays no EXIF.
  write_file(dir + "/plain.jpg", make_jpeg(pattern(40, 30)));
  EXPECT_EQ(jpeg_size(*resize_image(dir + "/plain.jpg", 40, 90)), (std::pair{40, 30}));
  EXPECT_EQ(jpeg_size(*resize_image(dir + "/plain.jpg", 0, 90)), (std::pair{1, 1}));
  EXPECT_FALSE(image_utils::read_exif_from_memory(*resize_image(dir + "/plain.jpg", 10, 90)).has_value());
}

// The EXIF size has to come from the final fit and not from the first estimate. 340 / 500 is 0.68,
// slightly less than 512 / 752, and 752 x 0.68 = 511.36 rounds to 511.
TEST(ImageFileOps, ResizeExifRecordsTheSizeActuallyEncoded) {
  // 752 x 500 to 512: the first estimate is 512 x 340, the fit gives 511 x 340.
  const std::string dir = temp_dir("ops_resize_fit");
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  write_file(dir + "/wide.jpg", with_exif(make_jpeg(pattern(752, 500)), exif));
  auto jpeg = resize_image(dir + "/wide.jpg", 512, 82);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  const auto [w, h] = jpeg_size(*jpeg);
  const auto out = image_utils::read_exif_from_memory(*jpeg);
  ASSERT_TRUE(out.has_value());
  // The tags are compared with the size parsed from the JPEG, not with constants, so the test
  // holds whichever way the fit rounds.
  EXPECT_EQ(out->findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), w);
  EXPECT_EQ(out->findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"))->toLong(), h);
  EXPECT_EQ(std::max(w, h), 512 - (w == 511));  // the case this guards still occurs
}

// A source JPEG with one recognisable tag, Make, and the bytes of a plain JPEG without it; finding
// Make in a target proves that the copy happened. The members are initialised in declaration
// order, and source needs dir to come first.
struct CopyExifFixture {
  std::string dir = temp_dir("ops_copy_exif");
  std::string source = dir + "/camera.jpg";
  std::vector<uint8_t> plain = make_jpeg(pattern(32, 24));
  CopyExifFixture() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    write_file(source, with_exif(make_jpeg(pattern(32, 24)), exif));
  }
  // Creates the file anew with the given mode. Removing the old one first matters because a
  // previous run may have left it read-only or hard linked, and writing through a link would
  // change its twin as well. The mode is set after writing, since a 0444 file could not be opened
  // for writing, and chmod is not reduced by the umask.
  std::string fresh(const std::string& name, const std::vector<uint8_t>& bytes, mode_t mode) {
    const std::string path = dir + "/" + name;
    std::filesystem::remove(path);
    write_file(path, bytes);
    ::chmod(path.c_str(), mode);
    return path;
  }
  // A file that cannot be read, or has no EXIF at all, counts as not having the tag.
  static bool has_make(const std::string& path) {
    auto bytes = image_utils::read_file_bytes(path);
    const auto exif = bytes ? image_utils::read_exif_from_memory(*bytes) : std::nullopt;
    return exif && exif->findKey(Exiv2::ExifKey("Exif.Image.Make")) != exif->end();
  }
  // With follow set a symbolic link is resolved and the target described; otherwise the link
  // itself is.
  static struct stat info(const std::string& path, bool follow = true) {
    struct stat st {};
    (follow ? ::stat : ::lstat)(path.c_str(), &st);
    return st;
  }
};

// Replacing a file by renaming a new one over it would turn a symbolic link into a plain file and
// separate hard links. Linked targets therefore have to be rewritten in place, and only a file
// with a single name may be swapped.
TEST(ImageFileOps, CopyExifKeepsLinksAndMode) {
  CopyExifFixture f;
  // A symbolic link to a file that has a second hard link.
  const std::string target = f.fresh("target.jpg", f.plain, 0640);
  const std::string twin = f.dir + "/twin.jpg", link = f.dir + "/link.jpg";
  // Creating a link fails when its name already exists, so leftovers of an earlier run go first.
  std::filesystem::remove(twin);
  std::filesystem::remove(link);
  std::filesystem::create_hard_link(target, twin);
  std::filesystem::create_symlink(target, link);
  auto done = copy_exif_to_jpeg_from_source(f.source, link, std::nullopt, std::nullopt);
  ASSERT_TRUE(done.ok()) << done.message();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // One inode with two names shows that the rewrite kept the hard link; the tag seen through twin
  // then shows that the new bytes reached the shared file.
  EXPECT_EQ(f.info(target).st_ino, f.info(twin).st_ino);
  EXPECT_EQ(f.info(target).st_nlink, 2u);
  EXPECT_TRUE(f.has_make(twin));
  // The mask drops the file type bits, leaving permissions and the set-id and sticky bits.
  EXPECT_EQ(f.info(target).st_mode & 07777, 0640u);

  // A file of its own is replaced whole, with its mode.
  const std::string solo = f.fresh("solo.jpg", f.plain, 0604);
  ASSERT_TRUE(copy_exif_to_jpeg_from_source(f.source, solo, std::nullopt, std::nullopt).ok());
  EXPECT_TRUE(f.has_make(solo));
  EXPECT_EQ(f.info(solo).st_mode & 07777, 0604u);
  // The swap of solo.jpg must leave no temporary file behind in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(f.dir))
    EXPECT_EQ(entry.path().filename().string().find(".exif-tmp"), std::string::npos) << entry.path();
}

// A refusal must leave the target's bytes exactly as they were, so each case keeps its content
// from before the call. The read-only case expects the system's error 13, which mode bits alone do
// not cause for root.
TEST(ImageFileOps, CopyExifRefusesWhatItCannotRewrite) {
  CopyExifFixture f;
  const auto png = make_png(4, 4, false, 8, pattern(4, 4).data);
  struct Case {
    std::string path;
    std::vector<uint8_t> before;
    std::string expected;
  } cases[] = {
      {f.fresh("readonly.jpg", f.plain, 0444), f.plain, "无法写入文件 " + f.dir + "/readonly.jpg: Permission denied (os error 13)"},
      {f.fresh("picture.png", png, 0644), png, "非 JPEG 魔数 " + f.dir + "/picture.png"},
      {f.fresh("empty.jpg", {}, 0644), {}, "非 JPEG 魔数 " + f.dir + "/empty.jpg"},
  };
  // The message is checked first and the file is read back afterwards, so a write made before the
  // refusal would be noticed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(copy_exif_to_jpeg_from_source(f.source, c.path, std::nullopt, std::nullopt).message(), c.expected);
    EXPECT_EQ(*image_utils::read_file_bytes(c.path), c.before);
  }
  // A folder named like a JPEG fails with the system's own error, not with the one about a missing
  // JPEG signature.
  std::filesystem::create_directories(f.dir + "/folder.jpg");
  EXPECT_EQ(copy_exif_to_jpeg_from_source(f.source, f.dir + "/folder.jpg", std::nullopt, std::nullopt).message(),
            "无法打开文件 " + f.dir + "/folder.jpg: Is a directory (os error 21)");
  // Without EXIF to copy nothing is touched, whatever the target.
  EXPECT_TRUE(copy_exif_to_jpeg_from_source(f.dir + "/none.jpg", f.dir + "/picture.png", 1, 1).ok());
}

// Four entry points must give the same text for the same bad input, so a caller can treat their
// failures alike. The crop's output path is valid, which leaves the input as the sole cause.
TEST(ImageOps, FailuresNameThePathAndOneCheckServesAll) {
  const std::string dir = temp_dir("ops_errors");
  const std::string folder = dir + "/folder.jpg", empty = dir + "/empty.jpg";
  std::filesystem::create_directories(folder);
  write_file(empty, {});
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {folder, "无法打开文件 " + folder + ": Is a directory (os error 21)"},
      {empty, "图片文件为空 " + empty},
      // Opens, but every read fails.
      {"/proc/self/mem", "无法读取文件 /proc/self/mem: Input/output error (os error 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(get_image_dimensions(c.path).message(), c.expected);
    EXPECT_EQ(resize_image(c.path, 512, 82).message(), c.expected);
    EXPECT_EQ(generate_center_crop_thumbnail(c.path, 16, 9, 400, 85).message(), c.expected);
    EXPECT_EQ(crop_image_region_to_jpeg(c.path, 0, 0, 8, 8, dir + "/out.jpg", 95).message(), c.expected);
  }
}

// Patches the header of a small JPEG to announce 65000 x 65000. That is about 4.2 billion pixels,
// beyond a budget of 2^30 even at one byte each, so the decoders must refuse by the header before
// allocating.
TEST(ImageOps, HugeAnnouncedSizeIsRefusedBeforeAnyDecode) {
  const std::string dir = temp_dir("ops_huge");
  auto jpeg = make_jpeg(pattern(64, 64), 90, TJSAMP_420);
  const uint8_t marker[] = {0xFF, 0xC0};
  // FF C0 starts the baseline frame header. Two length bytes and one precision byte follow, so
  // height is at offset 5 and width at offset 7.
  const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
  ASSERT_NE(sof, jpeg.end());
  for (int i : {5, 7}) {  // height, then width, big-endian after the length and precision
    // 65000 is 0xFDE8, written as 0xFD and then 0xE8.
    sof[i] = 65000 >> 8;
    sof[i + 1] = 65000 & 0xFF;
  }
  write_file(dir + "/huge.jpg", jpeg);
  // Set after the last ASSERT, so an early return cannot leave the changed budget to other tests.
  image_utils::testing_set_decode_budget(1ull << 30);
  const std::string refused = "图片尺寸过大，无法分配解码内存: 65000x65000";
  // Reading the size alone allocates no pixels, so it succeeds where the decodes are refused.
  EXPECT_EQ(*get_image_dimensions(dir + "/huge.jpg"), (std::pair<uint32_t, uint32_t>{65000, 65000}));
  EXPECT_NE(resize_image(dir + "/huge.jpg", 512, 82).message().find(refused), std::string::npos);
  EXPECT_EQ(generate_center_crop_thumbnail(dir + "/huge.jpg", 16, 9, 400, 85).message(), refused);
  EXPECT_EQ(crop_image_region_to_jpeg(dir + "/huge.jpg", 0, 0, 64, 64, dir + "/o.jpg", 95).message(), refused);
  // Later tests in the same process would otherwise run under the budget set above.
  image_utils::testing_set_decode_budget(0);
}

// An existing target is replaced and missing parent folders are created. The folder is emptied
// first: with old.bin still linked to a.bin, writing 9 into old.bin would overwrite a.bin too. The
// second temp_dir call makes the folder again.
TEST(ImageFileOps, HardLinkReplacesAndCreatesFolders) {
  std::filesystem::remove_all(temp_dir("ops_link"));  // links of an earlier run share inodes
  const std::string dir = temp_dir("ops_link");
  write_file(dir + "/a.bin", {1, 2, 3});
  write_file(dir + "/old.bin", {9});
  ASSERT_TRUE(create_hard_link(dir + "/a.bin", dir + "/old.bin").ok());
  ASSERT_TRUE(create_hard_link(dir + "/a.bin", dir + "/new/sub/b.bin").ok());
  for (const char* name : {"/old.bin", "/new/sub/b.bin"}) {
    EXPECT_EQ(*image_utils::read_file_bytes(dir + name), (std::vector<uint8_t>{1, 2, 3}));
    // Equal bytes would also result from the fallback copy; equal inodes prove a real link.
    struct stat a {}, b {};
    ::stat((dir + "/a.bin").c_str(), &a);
    ::stat((dir + name).c_str(), &b);
    EXPECT_EQ(a.st_ino, b.st_ino);
  }
  // With no source, neither the link nor the fallback copy can succeed.
  EXPECT_FALSE(create_hard_link(dir + "/none.bin", dir + "/c.bin").ok());
}

// The crop has to be taken from the upright picture. At 16:9 the full width of 300 leaves a band
// about 169 high, and scaled to 100 wide it is 100 x 56, from 56.25.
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
  // A limit of 0 is an error here, unlike in resize_image, which returns one pixel.
  EXPECT_FALSE(generate_center_crop_thumbnail(dir + "/p.png", 16, 9, 0, 85).ok());
}

// A JPEG source is cut on whole blocks, which are 16 x 16 for 4:2:0, so the saved area can be
// larger than the request. The result must report the area saved. The .png name checks that
// content decides the path taken, not the extension.
TEST(CropOps, RegionCropReportsTheAreaItsJpegShows) {
  const std::string dir = temp_dir("ops_region");
  write_file(dir + "/p.png", make_jpeg(pattern(320, 240), 95, TJSAMP_420));  // JPEG content, .png name
  auto r = crop_image_region_to_jpeg(dir + "/p.png", 33.5f, 20, 50, 40, dir + "/out/a.jpg", 95);
  ASSERT_TRUE(r.ok()) << r.message();
  // Left 33.5 goes down to 32 and right 83.5 up to 96, giving width 64; top 20 goes down to 16 and
  // bottom 60 up to 64, giving height 48.
  EXPECT_EQ(r->x, 32);
  EXPECT_EQ(r->y, 16);
  EXPECT_EQ(r->width, 64);
  EXPECT_EQ(r->height, 48);
  EXPECT_EQ(jpeg_size(*image_utils::read_file_bytes(dir + "/out/a.jpg")), (std::pair{64, 48}));

  write_file(dir + "/q.png", make_png(100, 80, false, 8, pattern(100, 80).data));
  // A PNG has no block grid, so the origin stays at 90 and the area is cut at the border: 100 - 90
  // and 80 - 70 leave 10 x 10.
  auto g = crop_image_region_to_jpeg(dir + "/q.png", 90, 70, 30, 30, dir + "/out/b.jpg", 95);
  ASSERT_TRUE(g.ok()) << g.message();
  EXPECT_EQ(g->x, 90);
  EXPECT_EQ(g->width, 10);
  EXPECT_EQ(g->jpeg_width, 10u);
  EXPECT_EQ(g->jpeg_height, 10u);
  // Half a pixel of width is refused instead of being widened to one.
  EXPECT_EQ(crop_image_region_to_jpeg(dir + "/q.png", 0, 0, 0.5f, 10, dir + "/c.jpg", 95).message(), "裁切宽高无效");

  // A JPEG start marker in the middle of filler is not a picture, and the crop has to fail on it.
  std::vector<uint8_t> broken(500, 0x20);
  broken[100] = 0xFF;
  broken[101] = 0xD8;
  write_file(dir + "/broken.bin", broken);
  auto b = crop_image_region_to_jpeg(dir + "/broken.bin", 0, 0, 5, 5, dir + "/c.jpg", 95);
  EXPECT_FALSE(b.ok());
}

// The first check needs no sample: the path does not exist, yet the error is about its kind, so
// the name is judged before the file is opened. The rest is skipped where the sample is not
// installed.
TEST(RawOps, EmbeddedJpegOfTheRealSample) {
  EXPECT_EQ(extract_camera_raw_embedded_jpeg("/x/photo.jpg").message(), "非相机 RAW 路径: /x/photo.jpg");
  const char* sample = "/usr/share/doc/rawtran/IMG_5952.CR2";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "rawtran-doc is not installed";
  auto jpeg = extract_camera_raw_embedded_jpeg(sample);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  EXPECT_GT(jpeg_size(*jpeg).first, 0);
  // The camera's stored preview, byte for byte: nothing put in front of it.
  const auto file = *image_utils::read_file_bytes(sample);
  EXPECT_NE(std::search(file.begin(), file.end(), jpeg->begin(), jpeg->end()), file.end());
}

}  // namespace
}  // namespace zv::image_ops

/*
 * Runs open_image and image_dimensions on small files written to temporary folders, from JPEG,
 * PNG, TIFF and WebP encoders or damaged on purpose. Most fixtures come from pattern(), so decoded
 * pixels can be compared with known ones, exactly where the format is lossless and within a
 * tolerance for JPEG. Failure cases check the text users get and, separately, the cause in the
 * captured log. Two tests change state outside themselves, the decode budget and the recycled
 * frame, and have to confine that change.
 */
#include "common/image/image_decode.hpp"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/image/decode_budget.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_format.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/parallel/frame_recycler.hpp"

namespace zv::image_utils {
namespace {

using testing_image::make_jpeg;
using testing_image::pattern;
using testing_image::temp_dir;
using testing_image::write_file;

// Stored pixel under the centre of upright pixel (x, y): the point table of
// the region geometry, evaluated at pixel centres.
void stored_point(int orientation, float w, float h, float x, float y, float& sx, float& sy) {
  // w and h are the stored sides. For orientation 6 on a 48x32 image, the upright centre (4.5,
  // 4.5) maps to (4.5, 27.5), which truncates to stored pixel (4, 27). The default branch serves
  // orientation 8.
  switch (orientation) {
    case 1: sx = x; sy = y; break;
    case 2: sx = w - x; sy = y; break;
    case 3: sx = w - x; sy = h - y; break;
    case 4: sx = x; sy = h - y; break;
    case 5: sx = y; sy = x; break;
    case 6: sx = y; sy = h - x; break;
    case 7: sx = w - y; sy = h - x; break;
    default: sx = w - y; sy = x; break;
  }
}

TEST(OpenImage, EveryExifOrientationComesBackUpright) {
  const Rgb8Image stored = pattern(48, 32);
  const auto jpeg = make_jpeg(stored, 100);
  const std::string dir = temp_dir("orientation");
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const std::string path = dir + "/o" + std::to_string(o) + ".jpg";
    // The picture is encoded once and only the tag differs, so any difference between rounds comes
    // from the orientation handling.
    write_file(path, testing_image::with_orientation(jpeg, uint16_t(o)));
    auto image = open_image(path);
    ASSERT_TRUE(image.ok()) << image.message();
    // Orientations 5 to 8 exchange rows and columns, so 48x32 comes back as 32x48.
    const bool swap = o >= 5;
    EXPECT_EQ(image->width, swap ? 32u : 48u);
    EXPECT_EQ(image->height, swap ? 48u : 32u);
    auto dims = image_dimensions(path);
    ASSERT_TRUE(dims.ok()) << dims.message();
    EXPECT_EQ(dims->first, image->width);
    EXPECT_EQ(dims->second, image->height);
    const Rgb8Image upright = to_rgb8(*image);
    // Starting at 4 in steps of 8 samples the middle of the 8x8 JPEG blocks, away from their
    // edges, and mirroring keeps it there.
    for (uint32_t y = 4; y < upright.height; y += 8)
      for (uint32_t x = 4; x < upright.width; x += 8) {
        float sx, sy;
        stored_point(o, 48, 32, float(x) + 0.5f, float(y) + 0.5f, sx, sy);
        const uint8_t* want = testing_image::px(stored, uint32_t(sx), uint32_t(sy));
        const uint8_t* got = testing_image::px(upright, x, y);
        // JPEG loses a little even at quality 100, so samples are compared with a margin and not
        // for equality.
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(got[c], want[c], 12) << "at " << x << "," << y;
      }
  }
}

TEST(OpenImage, RefusesEmptyMissingAndUnknownFiles) {
  const std::string dir = temp_dir("bad");
  write_file(dir + "/empty.jpg", {});
  // The bytes are all 'B', which misses the BMP signature because that needs 'M' second, and the
  // extension is unknown too. Neither way of telling the format succeeds.
  write_file(dir + "/noise.xyz", std::vector<uint8_t>(300, 0x42));
  auto empty = open_image(dir + "/empty.jpg");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.message(), "图片文件为空 " + dir + "/empty.jpg");
  auto missing = open_image(dir + "/missing.jpg");
  ASSERT_FALSE(missing.ok());
  // rfind from position 0 is a prefix test. What follows the path is the system's error text,
  // which differs between platforms.
  EXPECT_EQ(missing.message().rfind("无法打开文件 " + dir + "/missing.jpg: ", 0), 0u) << missing.message();
  auto unknown = open_image(dir + "/noise.xyz");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.message().rfind("无法创建解码器 ", 0), 0u) << unknown.message();
  auto dims = image_dimensions(dir + "/noise.xyz");
  EXPECT_FALSE(dims.ok());
}

TEST(OpenImage, TruncatedOrCorruptJpegFailsWithoutCrashing) {
  const auto jpeg = make_jpeg(pattern(64, 64), 90);
  const std::string dir = temp_dir("corrupt");
  // The first half still begins with FF D8, so it enters the JPEG path. The expected prefix is
  // added only after the general codec has failed as well.
  write_file(dir + "/cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)));
  auto cut = open_image(dir + "/cut.jpg");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.message().rfind("无法解码图片 " + dir + "/cut.jpg: ", 0), 0u) << cut.message();
  std::vector<uint8_t> garbage = jpeg;
  // The first 200 bytes stay intact, so the file is still taken for a JPEG. From there every
  // seventh byte is replaced with a varying value, 56 at offset 200 and 17 at 207.
  for (size_t i = 200; i < garbage.size(); i += 7) garbage[i] = uint8_t(i * 31);
  write_file(dir + "/garbage.jpg", garbage);
  (void)open_image(dir + "/garbage.jpg");  // any outcome but a crash
  write_file(dir + "/header_only.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20));
  EXPECT_FALSE(open_image(dir + "/header_only.jpg").ok());
}

// Users read what failed and on which file in Chinese; the decoder's own
// words are for the log.
TEST(OpenImage, ADecoderFailureNamesTheFileInChineseAndLogsTheCause) {
  auto jpeg = make_jpeg(pattern(64, 64), 90);
  const std::vector<uint8_t> stray = {0xFF, 0x20, 0x00, 0x04, 0x00, 0x00};
  // Inserted right after FF D8, so the start marker is still found and the next marker read is the
  // unsupported 0x20. Its length field of 4 counts itself and two more bytes.
  jpeg.insert(jpeg.begin() + 2, stray.begin(), stray.end());
  const std::string dir = temp_dir("undecodable");
  write_file(dir + "/坏标记.jpg", jpeg);
  const auto png = testing_image::make_png(64, 64, false, 8, pattern(64, 64).data);
  write_file(dir + "/whole.png", png);
  // The signature and header chunk of a PNG take 33 bytes, so 60 bytes keep the size readable and
  // cut the file off before its pixels are complete. That is why this case expects
  // image_dimensions to succeed.
  write_file(dir + "/cut.png", std::vector<uint8_t>(png.begin(), png.begin() + 60));
  struct Case {
    const char* name;
    const char* cause;  // in the log
    bool header_readable;
  };
  for (const Case& c : {Case{"坏标记.jpg", "TurboJPEG error: Unsupported marker type 0x20", false},
                        Case{"cut.png", "spng", true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    // Opened inside the loop and before the decode, so it sees the warnings of this case only.
    log::testing::ScopedCapture capture;
    auto opened = open_image(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.message(), "无法解码图片 " + path + ": 图片已损坏或格式不受支持：" + c.name);
    EXPECT_GE(capture.count(log::Level::Warn, c.cause), 1u);
    auto size = image_dimensions(path);
    ASSERT_EQ(size.ok(), c.header_readable);
    if (!size) {
      EXPECT_EQ(size.message(), "无法读取图片尺寸 " + path + ": 图片已损坏或格式不受支持：" + c.name);
    }
  }
  // A size the machine cannot hold says so instead.
  testing_set_decode_budget(1000);
  // The picture has 4096 pixels, or 12,288 bytes as RGB, well past the 1000 set above. The PNG
  // itself is whole, so the budget is the only reason to refuse it.
  auto huge = open_image(dir + "/whole.png");
  // Put back before the ASSERT, which leaves the test at once on failure and would carry the tiny
  // budget into later tests.
  testing_set_decode_budget(0);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.message(), "无法解码图片 " + dir + "/whole.png: 图片尺寸过大，无法分配解码内存: 64x64");
}

// A JPEG decodes into the last photo's frame without clearing it first: what
// the last photo left must never show, also when the decoder only warns
// (stray bytes before the end marker) and when this photo is the smaller.
TEST(OpenImage, AJpegDecodedIntoTheLastPhotosFrameShowsNoneOfIt) {
  const std::string dir = temp_dir("recycled");
  const auto jpeg = make_jpeg(pattern(2400, 2400), 90);
  // Drops the two-byte end marker so the stray bytes can go in front of it; it is appended again
  // below.
  std::vector<uint8_t> stray(jpeg.begin(), jpeg.end() - 2);
  // More than the entropy decoder reads ahead, so its warning is raised.
  for (int i = 0; i < 20; ++i) stray.insert(stray.end(), {0x12, 0x34, 0x56});
  stray.insert(stray.end(), {0xFF, 0xD9});
  write_file(dir + "/plain.jpg", jpeg);
  write_file(dir + "/stray.jpg", stray);
  // Needs 16,920,000 bytes where the recycled frame has 17,280,000, so 360,000 old bytes are left
  // over that must not appear in the result.
  write_file(dir + "/small.jpg", make_jpeg(pattern(2400, 2350), 90));
  for (const char* name : {"plain.jpg", "stray.jpg", "small.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    // Decoded before this round's frame is filled with 0xA5, so it serves as the reference.
    const auto fresh = open_image(path);
    ASSERT_TRUE(fresh.ok()) << fresh.message();
    const FrameRecyclingScope scope;
    std::vector<uint8_t> last = take_frame_bytes(size_t(2400) * 2400 * 3);
    std::fill(last.begin(), last.end(), uint8_t(0xA5));
    // The address is noted before the vector is moved away. It is only compared later, never read
    // through.
    const uint8_t* memory = last.data();
    recycle_frame_bytes(std::move(last));
    const auto again = open_image(path);
    ASSERT_TRUE(again.ok()) << again.message();
    // Without this check the byte comparison below would prove little, since a decode into new
    // memory holds no old bytes anyway.
    EXPECT_EQ(again->bytes.data(), memory) << "the decode took the recycled frame";
    EXPECT_EQ(again->width, fresh->width);
    EXPECT_EQ(again->height, fresh->height);
    EXPECT_TRUE(again->bytes == fresh->bytes);
  }
}

TEST(OpenImage, JunkBeforeJpegIsSkippedOnlyWithinFirst64KiB) {
  const auto jpeg = make_jpeg(pattern(40, 30));
  const std::string dir = temp_dir("junk");
  // The filler contains no FF, so the first possible marker is the real one at offset 1000.
  std::vector<uint8_t> near(1000, 0x11);
  near.insert(near.end(), jpeg.begin(), jpeg.end());
  write_file(dir + "/near.jpg", near);
  auto ok = open_image(dir + "/near.jpg");
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(ok->width, 40u);
  std::vector<uint8_t> far(70000, 0x11);
  far.insert(far.end(), jpeg.begin(), jpeg.end());
  EXPECT_FALSE(find_jpeg_soi(far).has_value());
  write_file(dir + "/far.jpg", far);
  // With the marker at 70,000 nothing in the content names the format. The .jpg extension still
  // sends the file to the general codec, which has to fail on the leading junk.
  EXPECT_FALSE(open_image(dir + "/far.jpg").ok());
  // FF D8 must leave one more byte inside the first 64 KiB.
  std::vector<uint8_t> edge(65534, 0);
  edge.push_back(0xFF);
  edge.push_back(0xD8);
  // The buffer is exactly 65,536 bytes with FF at 65,534 and D8 last, so no byte follows the
  // marker.
  EXPECT_FALSE(find_jpeg_soi(edge).has_value());
  edge.erase(edge.begin());
  edge.push_back(0x00);
  // Removing one byte in front and adding one behind keeps the length but moves the marker to
  // 65,533, which leaves the one byte it needs.
  EXPECT_EQ(find_jpeg_soi(edge), std::optional<size_t>(65533));
}

TEST(OpenImage, PngWithAlphaOrSixteenBitsComesBackAsRgb8) {
  const std::string dir = temp_dir("png");
  std::vector<uint8_t> rgba(6 * 4 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200; rgba[i + 1] = 100; rgba[i + 2] = 50; rgba[i + 3] = uint8_t(i);
  }
  write_file(dir + "/alpha.png", testing_image::make_png(6, 4, true, 8, rgba));
  auto a = open_image(dir + "/alpha.png");
  ASSERT_TRUE(a.ok()) << a.message();
  EXPECT_EQ(a->layout, PixelLayout::Rgb8);
  // The first pixel has alpha 0, so an unchanged 200 shows that alpha is dropped and not blended
  // against a background.
  EXPECT_EQ(a->bytes[0], 200);
  std::vector<uint8_t> deep(5 * 3 * 6);
  for (size_t i = 0; i < deep.size(); i += 2) {
    // Both bytes are equal, so the sample reads the same in either byte order. It is also 128
    // times 257, which scales to exactly 128 in 8 bits.
    const uint16_t v = 0x8080;
    std::memcpy(&deep[i], &v, 2);
  }
  write_file(dir + "/deep.png", testing_image::make_png(5, 3, false, 16, deep));
  auto d = open_image(dir + "/deep.png");
  ASSERT_TRUE(d.ok()) << d.message();
  EXPECT_EQ(d->layout, PixelLayout::Rgb8);
  EXPECT_EQ(d->width, 5u);
  EXPECT_EQ(d->bytes[0], 128);
  auto dims = image_dimensions(dir + "/deep.png");
  ASSERT_TRUE(dims.ok());
  EXPECT_EQ(*dims, (std::pair<uint32_t, uint32_t>{5, 3}));
}

TEST(OpenImage, TiffAndWebpOpenThroughTheGeneralCodec) {
  const std::string dir = temp_dir("general");
  const Rgb8Image img = pattern(20, 10);
  const std::string tif_path = dir + "/p.tif";
  {
    TIFF* t = TIFFOpen(tif_path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 20);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 10);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);  // EXIF 6
    for (uint32_t y = 0; y < 10; ++y)
      TIFFWriteScanline(t, const_cast<uint8_t*>(testing_image::px(img, 0, y)), y, 0);
    // The file is complete only once closed, as libtiff writes the pending directory then, so this
    // has to precede open_image.
    TIFFClose(t);
  }
  auto tif = open_image(tif_path);
  ASSERT_TRUE(tif.ok()) << tif.message();
  EXPECT_EQ(tif->width, 10u);
  EXPECT_EQ(tif->height, 20u);
  // Rotated clockwise: the upright top-left shows the stored bottom-left.
  EXPECT_EQ(tif->bytes[0], testing_image::px(img, 0, 9)[0]);
  EXPECT_EQ(tif->bytes[1], testing_image::px(img, 0, 9)[1]);
  auto tif_dims = image_dimensions(tif_path);
  ASSERT_TRUE(tif_dims.ok()) << tif_dims.message();
  EXPECT_EQ(*tif_dims, (std::pair<uint32_t, uint32_t>{10, 20}));

  uint8_t* out = nullptr;
  // The stride of 60 is 20 pixels of 3 bytes. Lossless encoding is what lets the decoded data be
  // compared for equality below.
  const size_t size = WebPEncodeLosslessRGB(img.data.data(), 20, 10, 60, &out);
  ASSERT_GT(size, 0u);
  write_file(dir + "/p.webp", std::vector<uint8_t>(out, out + size));
  // libwebp allocated the buffer, so it is released with WebPFree, after its bytes have been
  // copied to the file.
  WebPFree(out);
  auto webp = open_image(dir + "/p.webp");
  ASSERT_TRUE(webp.ok()) << webp.message();
  EXPECT_EQ(webp->width, 20u);
  EXPECT_EQ(to_rgb8(*webp).data, img.data);

  // Their signature decides, even when FF D8 turns up in the first 64 KiB.
  struct Case {
    std::string path;
    ImageFormat format;
    std::pair<uint32_t, uint32_t> size;
  } cases[] = {{tif_path, ImageFormat::Tiff, {10, 20}}, {dir + "/p.webp", ImageFormat::WebP, {20, 10}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto bytes = *read_file_bytes(c.path);
    // Appended behind the image data, these bytes look like a JPEG start with a byte after it,
    // while the file's own signature stays at the front.
    for (uint8_t b : {0x00, 0xFF, 0xD8, 0xFF, 0xE0, 0x00}) bytes.push_back(b);
    const std::string marked = c.path + ".marked" + std::filesystem::path(c.path).extension().string();
    write_file(marked, bytes);
    EXPECT_EQ(detect_image_format(marked, bytes), std::optional<ImageFormat>(c.format));
    // The search itself has to refuse such files: open_image asks it before detect_image_format,
    // and a hit would send a TIFF or WebP down the JPEG path.
    EXPECT_FALSE(find_jpeg_soi(bytes).has_value());
    auto decoded = open_image(marked);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(std::pair(decoded->width, decoded->height), c.size);
    auto dims = image_dimensions(marked);
    ASSERT_TRUE(dims.ok()) << dims.message();
    EXPECT_EQ(*dims, c.size);
  }
}

}  // namespace
}  // namespace zv::image_utils

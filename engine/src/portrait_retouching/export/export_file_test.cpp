// Export file output: format and final path by extension, quality limits,
// EXIF carried over, and a failed write that keeps the earlier export.
#include "portrait_retouching/export/export_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/log/log_capture.hpp"

namespace zv::retouch_export {
namespace {

namespace ti = testing_image;
namespace fs = std::filesystem;

std::string dir() { return ti::temp_dir("export_file"); }

// Dereferences the read without a check, so the file must exist and be readable.
std::vector<uint8_t> bytes_of(const std::string& path) { return *image_utils::read_file_bytes(path); }

// The final path keeps the caller's spelling: "a.PNG" is matched in lower case but returned as
// given.
TEST(ExportFile, ExtensionChoosesFormatAndRawNamesBecomeJpg) {
  struct Case {
    const char* output;
    ExportFormat format;
    const char* final_path;
  } cases[] = {
      {"/out/a.PNG", ExportFormat::Png, "/out/a.PNG"},
      {"/out/a.png", ExportFormat::Png, "/out/a.png"},
      {"/out/a.tif", ExportFormat::Jpeg, "/out/a.tif"},
      {"/out/noext", ExportFormat::Jpeg, "/out/noext"},
      {"/out/IMG_1.CR2", ExportFormat::Jpeg, "/out/IMG_1.jpg"},
      {"/out/b.nef", ExportFormat::Jpeg, "/out/b.jpg"},
      {"/out/c.jpeg", ExportFormat::Jpeg, "/out/c.jpeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(export_format(c.output), c.format);
    EXPECT_EQ(export_final_path(c.output), c.final_path);
  }
}

// Compares whole files with a direct encode at the limited quality. That works because the source
// has no EXIF, so the writer adds nothing to the encoder's bytes.
TEST(ExportFile, JpegQualityIsLimitedToOneToHundredAt444) {
  const Rgb8Image img = ti::pattern(40, 30);
  const std::string source = dir() + "/no_exif_source.png";
  // 48 bytes are 4 × 4 pixels of 3 channels.
  ti::write_file(source, ti::make_png(4, 4, false, 8, std::vector<uint8_t>(48, 9)));
  struct Case {
    uint32_t given;
    float used;
  } cases[] = {{0, 1}, {250, 100}, {90, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string out = dir() + "/q" + std::to_string(c.given) + ".jpg";
    auto written = write_export_file(img, source, out, c.given, 40, 30);
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(*written, out);
    EXPECT_EQ(bytes_of(out), *image_utils::encode_jpeg(img, c.used, 0));
  }
}

TEST(ExportFile, RawOutputNameIsWrittenAsJpgWithTheSourceExifAndALogLine) {
  log::testing::ScopedCapture capture;
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "TestMaker";
  // The source says 6, while the check below expects 1: the exported pixels are already upright,
  // and a kept 6 would make viewers turn them again.
  exif["Exif.Image.Orientation"] = uint16_t(6);
  exif["Exif.Photo.PixelXDimension"] = uint32_t(4000);
  const std::string source = dir() + "/with_exif.jpg";
  ti::write_file(source, ti::with_exif(ti::make_jpeg(ti::pattern(8, 8)), exif));
  const std::string out = dir() + "/raw_named.CR2";
  // Removes a leftover of an earlier run, so the file found below can only come from this call.
  fs::remove(dir() + "/raw_named.jpg");

  // Same size as the working image: the source's size tags stay.
  auto written = write_export_file(ti::pattern(20, 10), source, out, 95, 20, 10);
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(*written, dir() + "/raw_named.jpg");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(capture.contains("导出路径 RAW→JPEG: " + out + " -> " + dir() + "/raw_named.jpg"));
  auto read = image_utils::read_exif_from_file(*written);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "TestMaker");
  EXPECT_EQ(image_utils::exif_short(*read, "Exif.Image.Orientation"), uint16_t(1));
  EXPECT_EQ(read->findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 4000);

  // Cropped to another size: the size tags follow the file.
  auto cropped = write_export_file(ti::pattern(12, 10), source, dir() + "/cropped.jpg", 95, 20, 10);
  ASSERT_TRUE(cropped.ok());
  auto read_cropped = image_utils::read_exif_from_file(*cropped);
  ASSERT_TRUE(read_cropped.has_value());
  // The width of 12 differs from the working width of 20, so the source's 4000 is replaced.
  EXPECT_EQ(read_cropped->findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 12);
}

TEST(ExportFile, PngGetsNoExif) {
  const std::string source = dir() + "/exif_for_png.jpg";
  ti::write_file(source, ti::with_orientation(ti::make_jpeg(ti::pattern(8, 8)), 3));
  auto written = write_export_file(ti::pattern(16, 9), source, dir() + "/plain.PNG", 95, 16, 9);
  ASSERT_TRUE(written.ok()) << written.message();
  const auto bytes = bytes_of(*written);
  // Stops the test before the index below could read past a short file. The second byte of the PNG
  // signature is 'P'.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes[1], 'P');
  EXPECT_FALSE(image_utils::read_exif_from_file(*written).has_value());
}

// Holds the file-size limit at `bytes` (SIGXFSZ ignored, so writes fail with
// EFBIG instead of ending the process) while it lives.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, so no write can meet the low limit with the
  // default action still set. Only the soft limit changes; the hard one stays, which lets the
  // destructor raise the soft limit again without privileges.
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  // Undoes the constructor in reverse: the limit goes back first, then the handler, for the same
  // reason.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  // The process-wide settings found at construction, put back by the destructor.
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// Writes a small export, then a larger one to the same path under a file-size limit that stops it.
// The earlier bytes must survive, and the folder must hold no temporary file. JPEG and PNG both
// run because their write errors start with different texts.
TEST(ExportFile, AFailedWriteKeepsTheEarlierExportAndLeavesNoPartialFile) {
  // A folder of its own: the other tests of this file write partial files
  // beside theirs while ctest runs them in parallel.
  const std::string own = ti::temp_dir("export_file_failed_write");
  const std::string source = own + "/keep_source.png";
  ti::write_file(source, ti::make_png(4, 4, false, 8, std::vector<uint8_t>(48, 9)));
  struct Case {
    const char* name;
    const char* error_start;
  } cases[] = {{"keep.jpg", "无法写入文件 "}, {"keep.png", "无法保存图像 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = own + "/" + c.name;
    ASSERT_TRUE(write_export_file(ti::pattern(8, 8), source, out, 90, 8, 8).ok());
    const auto earlier = bytes_of(out);
    // Declared outside the block so the result outlives the limit. Should the call below not
    // replace it, "not run" would fail the prefix check.
    Result<std::string> failed = make_error("not run");
    {
      // The limit leaves 64 bytes more than the 8 × 8 export needed, too little for 400 × 300 at
      // quality 100. It applies to the whole process, so the block ends before the checks and the
      // next case's writes.
      const FileSizeLimit limit(earlier.size() + 64);
      failed = write_export_file(ti::pattern(400, 300), source, out, 100, 400, 300);
    }
    ASSERT_FALSE(failed.ok());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(failed.message().rfind(std::string(c.error_start) + out + ": ", 0), 0u) << failed.message();
    EXPECT_EQ(bytes_of(out), earlier);
    for (const auto& entry : fs::directory_iterator(own))
      EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace zv::retouch_export

// A camera RAW source of an import develops into its working JPEG at
// quality 92 once; a repeat finds the JPEG and only posts its "raw" records.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "common/image/image_test_fixtures.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "dng_writer.h"
#include "optimal_group_photo/import_batch.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"

namespace zv::optimal_group_photo {
namespace {

using testing_support::DngWriter;

// Runs a shell command and returns its standard output without trailing newlines and spaces, which
// lets a test compare it with a bare value. If the command cannot be started the result is empty,
// so such a comparison fails.
std::string run_tool(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Succeeds with no faces, so the outcome of these tests depends on the RAW step and the opening of
// the file, not on any model.
Result<PhotoFaceResult> no_faces(PhotoFacesInput in) {
  PhotoFaceResult r;
  r.eye_batch.path = in.path;
  return r;
}

TEST(ImportRaw, DngDevelopsItsWorkingJpegAtQuality92Once) {
  testing_set_photo_analyser(no_faces);
  const std::string dir = testing_image::temp_dir("ogp_import_raw");
  const std::string raw = dir + "/IMG_0001.dng";
  testing_image::write_file(raw, DngWriter().write(256, 192));
  bridge::OgpImportPipelineImageInput in;
  in.path = raw;
  // The `work` directory is not created here; the import has to make it before it can write the
  // JPEG.
  in.workingPath = dir + "/work/IMG_0001.jpg";

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::mutex mu;
    std::vector<bridge::OgpImportImageProgress> records;
    // The first round has no file yet, and last_write_time would throw for it, so a default time
    // stands in. Only the second round compares it.
    const auto before = std::filesystem::exists(*in.workingPath)
                            ? std::filesystem::last_write_time(*in.workingPath)
                            : std::filesystem::file_time_type{};
    ASSERT_TRUE(run_import_batch({in}, 0.9f, false, 0.4f, [&](const bridge::OgpImportImageProgress& p) {
                  // Called from a worker thread, hence the lock; the reads further down come after
                  // the batch has returned.
                  std::lock_guard<std::mutex> l(mu);
                  records.push_back(p);
                }).ok());
    auto out = import_pipeline_result().take();
    ASSERT_TRUE(out.ok());
    ASSERT_EQ(out->imageResults.size(), 1u);
    const auto& r = out->imageResults[0];
    EXPECT_FALSE(r.error) << r.error.value_or("");
    EXPECT_EQ(r.path, *in.workingPath);
    ASSERT_TRUE(std::filesystem::exists(*in.workingPath));
    size_t raw_records = 0;
    for (const auto& p : records) raw_records += p.stage == "raw" ? 1 : 0;
    // Holds in both rounds: the RAW step reports its progress even when the JPEG is already there.
    EXPECT_GE(raw_records, 2u);
    EXPECT_EQ(records.back().stage, "completed");
    if (round == 1) {
      // An unchanged modification time shows that the file was not written again.
      EXPECT_EQ(std::filesystem::last_write_time(*in.workingPath), before);  // not developed again
    }
  }
  // Asks outside tools about the finished file, so quality and format are not judged by the code
  // that wrote it. Both tools must be installed.
  EXPECT_EQ(run_tool("identify -format %Q '" + *in.workingPath + "'"), "92");
  EXPECT_EQ(run_tool("exiftool -s -s -s -FileType '" + *in.workingPath + "'"), "JPEG");
  testing_set_photo_analyser({});
}

// A working JPEG that an earlier run left cut short (a crash, a full disk)
// or empty is developed again, not taken for the photo.
TEST(ImportRaw, ACutOrEmptyWorkingJpegIsDevelopedAgain) {
  testing_set_photo_analyser(no_faces);
  const std::string dir = testing_image::temp_dir("ogp_import_raw_cut");
  const std::string raw = dir + "/IMG_0002.dng";
  testing_image::write_file(raw, DngWriter().write(512, 384));
  bridge::OgpImportPipelineImageInput in;
  in.path = raw;
  in.workingPath = dir + "/work/IMG_0002.jpg";
  // Returns the photo's error, with an empty string for success. "no result" keeps a missing
  // output from passing as success.
  const auto import_once = [&] {
    EXPECT_TRUE(run_import_batch({in}, 0.9f, false, 0.4f, [](const bridge::OgpImportImageProgress&) {}).ok());
    auto out = import_pipeline_result().take();
    EXPECT_TRUE(out.ok());
    if (!out.ok() || out->imageResults.size() != 1) return std::string("no result");
    return out->imageResults[0].error.value_or("");
  };
  ASSERT_EQ(import_once(), "");
  // The size of the intact file, used below to work out the cut and to recognise the restored
  // JPEG.
  const auto whole = std::filesystem::file_size(*in.workingPath);
  ASSERT_TRUE(image_utils::jpeg_file_decodes_whole(*in.workingPath));
  // 0.55 leaves a file with a valid beginning and a missing end, for example 11000 of 20000 bytes;
  // 0.0 leaves an empty one. Both still exist, so a check for existence alone would accept them.
  for (const double kept : {0.55, 0.0}) {
    SCOPED_TRACE(kept);
    std::filesystem::resize_file(*in.workingPath, uintmax_t(double(whole) * kept));
    // Confirms that the damage is real before the import is asked to repair it.
    EXPECT_FALSE(image_utils::jpeg_file_decodes_whole(*in.workingPath));
    EXPECT_EQ(import_once(), "");
    // Developing the same source again must give the same number of bytes, so the cut file was
    // replaced in full.
    EXPECT_EQ(std::filesystem::file_size(*in.workingPath), whole);
    EXPECT_TRUE(image_utils::jpeg_file_decodes_whole(*in.workingPath));
  }
  // Nothing but the working file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/work"), {}), 1);
  testing_set_photo_analyser({});
}

}  // namespace
}  // namespace zv::optimal_group_photo

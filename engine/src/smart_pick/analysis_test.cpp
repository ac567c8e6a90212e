// The analysis of one photo file with the stand-in models: a saturated red
// square is a face, red eyes read as open.

#include "smart_pick/analysis.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <opencv2/imgproc.hpp>

#include "common/image/decode_budget.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/model_registry.hpp"
#include "common/testing/process_tmp_dir.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "smart_pick/smart_pick_fixtures.hpp"

namespace zv::smart_pick {
namespace {

using face_testing::model_slot;

// Read only if it is installed; without it the RAW test checks just the failing file.
constexpr const char* kCr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";

// The stream is a temporary that closes at the end of its statement, so the file is complete
// before the path is returned. Writing the same name again replaces the file.
std::string write_png(const std::string& name, const Rgb8Image& image) {
  const std::string path = testing_tmp::process_tmp_dir("smart_pick") + "/" + name;
  auto bytes = image_utils::encode_png_rgb8(image);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  return path;
}

// A sharp checkerboard on the left half, flat grey on the right with a red
// face square there out of focus (the stand-in detector reports it as two
// faces).
Rgb8Image photo_with_face() {
  // The face covers columns 480 to 543 and rows 192 to 255. The blurred square reaches 80 pixels
  // past it on each side, from column 400 to 623, and so stays clear of the checkerboard, which
  // ends at column 319.
  Rgb8Image img = to_rgb8(testing::grey_photo(
      640, 480, [](uint32_t x, uint32_t y) { return x < 320 ? testing::checker(x, y) : uint8_t(128); }));
  face_testing::paint_face(img, 480, 192, 64, 64);
  // The matrix wraps the image's own bytes and the region shares them, so the blur below writes
  // straight into img.
  cv::Mat right(int(img.height), int(img.width), CV_8UC3, img.data.data());
  cv::Mat soft = right(cv::Rect(400, 112, 224, 224));
  // With an empty kernel size OpenCV derives the kernel from the sigma of 4.
  cv::GaussianBlur(soft, soft, cv::Size(0, 0), 4.0);
  return img;
}

// The record's defaults leave every test off, so each case names just the tests it needs.
bridge::SpSmartPickAnalysisParams all_off() { return {}; }

class SmartPickAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry and the switches belong to the process, not to the fixture. A handle left by
    // one test would hide the errors another one expects, hence the clean-up here and in TearDown.
    inference_testing::reset_switches({"face_detection", "eye_classifier", "face_mesh"});
  }
  void TearDown() override {
    for (const char* id : {"face_detection", "eye_classifier", "face_mesh"}) model_registry::remove_model_handle(id);
  }
  // Blur needs the face detector alone; the closed-eye test also needs the eye models, which stay
  // out when eyes is false.
  void register_models(bool eyes) {
    model_registry::register_model_handle(
        "face_detection", slot_handle(ModelKind::FaceDetection, model_slot("face_detection", "face_detection.onnx")));
    if (!eyes) return;
    model_registry::register_model_handle(
        "eye_classifier", slot_handle(ModelKind::EyeClassifier, model_slot("eye_classifier", "eye_classifier.onnx")));
    model_registry::register_model_handle("face_mesh",
                                          slot_handle(ModelKind::FaceMesh, model_slot("face_mesh", "face_mesh.onnx")));
  }
};

TEST_F(SmartPickAnalysisTest, DisabledTestsStillDecodeAndNeedNoModels) {
  const std::string black = write_png("black.png", to_rgb8(testing::flat_photo(64, 48, 0)));
  auto none = analyze_image_for_smart_pick(black, all_off());
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_FALSE(none->closedEyes || none->blurry || none->overexposed || none->underexposed);
  // 0 is what a disabled hash reports.
  EXPECT_EQ(none->perceptualHash, 0u);

  auto params = all_off();
  params.duplicateEnabled = true;
  params.underexposureEnabled = true;
  auto hashed = analyze_image_for_smart_pick(black, params);
  ASSERT_TRUE(hashed.ok());
  // A flat picture hashes to all ones, which cannot be taken for the 0 of a disabled hash.
  EXPECT_EQ(hashed->perceptualHash, ~uint64_t{0});
  EXPECT_TRUE(hashed->underexposed);

  // Even with every test off the photo is decoded, so a path that does not exist is an error and
  // not an empty result.
  auto missing = analyze_image_for_smart_pick(black + ".nothing.png", all_off());
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.message().empty());
}

// The detector is asked for before any face is searched, so its error comes first. With it
// registered, the eye pass reports its own.
TEST_F(SmartPickAnalysisTest, MissingModelsAreNamed) {
  const std::string path = write_png("face.png", photo_with_face());
  auto params = all_off();
  params.blurEnabled = true;
  auto no_detector = analyze_image_for_smart_pick(path, params);
  ASSERT_FALSE(no_detector.ok());
  EXPECT_EQ(no_detector.message(), "人脸检测模型未加载");

  register_models(false);
  params.blurEnabled = false;
  params.closedEyeEnabled = true;
  // This picture has no face at all. The eye pass still runs, because the group limit skips it
  // only when faces were found, and it names its model even with nothing to classify.
  auto no_eyes = analyze_image_for_smart_pick(write_png("grey.png", to_rgb8(testing::flat_photo(64, 64, 90))), params);
  ASSERT_FALSE(no_eyes.ok());
  EXPECT_EQ(no_eyes.message(), "闭眼检测模型未加载");
}

TEST_F(SmartPickAnalysisTest, FaceDrivesBlurAndEyes) {
  register_models(true);
  const std::string path = write_png("face.png", photo_with_face());
  auto params = all_off();
  params.closedEyeEnabled = true;
  params.closedEyeThreshold = 0.9f;
  params.blurEnabled = true;
  params.blurSensitivity = 1;
  auto out = analyze_image_for_smart_pick(path, params);
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_FALSE(out->closedEyes);  // red eyes are open
  // The sharp checkerboard around it does not matter: the flat face is blurred.
  EXPECT_TRUE(out->blurry);

  // Same photo, same sensitivity: one face scoring above the limit is now enough to call the photo
  // not blurred.
  params.blurSkipIfAnyFaceClear = true;
  params.clearFaceScoreThreshold = 0.5f;
  auto skipped = analyze_image_for_smart_pick(path, params);
  ASSERT_TRUE(skipped.ok());
  EXPECT_FALSE(skipped->blurry);

  // More faces than the group limit skip the eye pass, so missing eye models
  // do not matter; as many faces as the limit run it.
  model_registry::remove_model_handle("eye_classifier");
  params.closedEyeSkipGroupOverN = true;
  // The pass is skipped when the limit is below the number of faces. With one face found, 0 < 1
  // skips it, while 1 < 1 does not, so the second call reaches the eye classifier that was just
  // removed and fails.
  params.closedEyeGroupPeopleThreshold = 0;
  EXPECT_TRUE(analyze_image_for_smart_pick(path, params).ok());
  params.closedEyeGroupPeopleThreshold = 1;
  EXPECT_FALSE(analyze_image_for_smart_pick(path, params).ok());
}

// With the face tests on, exposure and the hash are measured beside them;
// the replies agree with the ones measured alone, for clipped highlights,
// crushed shadows and neither, in PNG and JPEG.
TEST_F(SmartPickAnalysisTest, ExposureAndHashAgreeWithTheFaceTestsOnOrOff) {
  register_models(true);
  struct Case {
    const char* name;
    uint8_t left;  // the flat left half
    bool over, under;
  };
  for (const Case& c :
       {Case{"white", 255, true, false}, Case{"black", 0, false, true}, Case{"grey", 128, false, false}}) {
    for (const bool jpeg : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (jpeg ? " jpeg" : " png"));
      Rgb8Image img = to_rgb8(
          testing::grey_photo(640, 480, [&](uint32_t x, uint32_t) { return x < 320 ? c.left : uint8_t(128); }));
      // The face gives the blur and eye passes something to work on while the pixel measures read
      // the same memory.
      face_testing::paint_face(img, 480, 192, 64, 64);
      std::string path = write_png(std::string(c.name) + ".png", img);
      if (jpeg) {
        // At 640 pixels this JPEG is far below the size that is decoded at a reduced scale, so
        // both formats are read whole here.
        path = testing_tmp::process_tmp_dir("smart_pick") + "/" + c.name + ".jpg";
        auto bytes = image_utils::encode_jpeg(img, 95, 2);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
      }
      auto params = all_off();
      params.overexposureEnabled = params.underexposureEnabled = params.duplicateEnabled = true;
      params.overexposureSensitivity = params.underexposureSensitivity = 1;
      // Without face tests the measures run on the decoded photo itself. In the second call they
      // run on another thread, on pixels lent to the face tests.
      auto alone = analyze_image_for_smart_pick(path, params);
      params.closedEyeEnabled = params.blurEnabled = true;
      auto beside = analyze_image_for_smart_pick(path, params);
      ASSERT_TRUE(alone.ok() && beside.ok());
      EXPECT_EQ(alone->overexposed, c.over);
      EXPECT_EQ(alone->underexposed, c.under);
      EXPECT_EQ(beside->overexposed, alone->overexposed);
      EXPECT_EQ(beside->underexposed, alone->underexposed);
      EXPECT_EQ(beside->perceptualHash, alone->perceptualHash);
      // A hash of 0 would mean it was not computed, and the equality above would then say nothing.
      EXPECT_NE(alone->perceptualHash, 0u);
    }
  }
}

// A camera-sized JPEG is read at a reduced DCT scale; its verdicts are
// those of the same pixels read whole (a PNG of them), and one cut short is
// still named with the full decode's words.
TEST_F(SmartPickAnalysisTest, ALargeJpegGivesTheVerdictsOfItsWholePixels) {
  // Blur is the only face-based test used here, so the eye models can stay out.
  register_models(false);
  const std::string dir = testing_tmp::process_tmp_dir("smart_pick");
  struct Case {
    const char* name;
    uint8_t left;
    uint32_t cell;  // of the pattern on the right half; 0 for flat grey
    bool over, under, blurry;
  };
  for (const Case& c : {Case{"white", 255, 24, true, false, false}, Case{"black", 0, 24, false, true, false},
                        Case{"flat", 128, 0, false, false, true}}) {
    SCOPED_TRACE(c.name);
    // 4400 is more than twice 2048, so the JPEG is decoded at half scale, 2200 pixels wide, which
    // still reaches 2048. The PNG has no such path and keeps all its pixels.
    const Rgb8Image img = to_rgb8(testing::grey_photo(4400, 2900, [&](uint32_t x, uint32_t y) {
      if (x < 2200) return c.left;
      // Cells of 24 pixels are still 12 wide after halving, so the edges remain sharp. The levels
      // 200 and 60 keep this half away from both clipped highlights and crushed shadows, which
      // leaves the exposure verdict to the left half.
      return c.cell ? uint8_t(((x / c.cell + y / c.cell) % 2) ? 200 : 60) : uint8_t(128);
    }));
    const std::string png = write_png(std::string("large_") + c.name + ".png", img);
    const std::string jpg = dir + "/large_" + c.name + ".jpg";
    auto bytes = image_utils::encode_jpeg(img, 95, 2);
    ASSERT_TRUE(bytes.ok());
    std::ofstream(jpg, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    auto params = all_off();
    params.overexposureEnabled = params.underexposureEnabled = params.duplicateEnabled = params.blurEnabled = true;
    params.overexposureSensitivity = params.underexposureSensitivity = params.blurSensitivity = 1;
    auto whole = analyze_image_for_smart_pick(png, params);
    auto scaled = analyze_image_for_smart_pick(jpg, params);
    ASSERT_TRUE(whole.ok() && scaled.ok());
    EXPECT_EQ(whole->overexposed, c.over);
    EXPECT_EQ(whole->underexposed, c.under);
    EXPECT_EQ(whole->blurry, c.blurry);
    EXPECT_EQ(scaled->overexposed, whole->overexposed);
    EXPECT_EQ(scaled->underexposed, whole->underexposed);
    EXPECT_EQ(scaled->blurry, whole->blurry);
    // The hash may differ in up to 4 of its 64 bits, because the reduced pixels are not quite
    // those of the full picture. The verdicts above must be equal.
    EXPECT_LE(__builtin_popcountll(scaled->perceptualHash ^ whole->perceptualHash), 4);

    const std::string cut = dir + "/large_cut_" + c.name + ".jpg";
    // Half of the bytes keep the header, so the size is still read and the scaled decode is tried.
    // Once that refuses, the full decode runs and its message, with the path, is the one returned.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size() / 2));
    auto refused = analyze_image_for_smart_pick(cut, params);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.message().find("无法解码图片 " + cut), std::string::npos) << refused.message();
  }
}

TEST_F(SmartPickAnalysisTest, APictureAboveTheDecodeBudgetFailsBeforeItIsAllocated) {
  const Rgb8Image img = to_rgb8(testing::flat_photo(64, 48, 100));
  const std::string png = write_png("budget.png", img);
  const std::string jpg = testing_tmp::process_tmp_dir("smart_pick") + "/budget.jpg";
  auto jpeg = image_utils::encode_jpeg(img, 90, 2);
  std::ofstream(jpg, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
  // The picture needs 64 × 48 × 3 = 9216 bytes and the budget is 9215, one byte short.
  image_utils::testing_set_decode_budget(64 * 48 * 3 - 1);
  auto params = all_off();
  params.duplicateEnabled = true;
  // PNG and JPEG are decoded by different code, and both must give the same message with the
  // picture's size.
  for (const std::string& path : {png, jpg}) {
    auto refused = analyze_image_for_smart_pick(path, params);
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.message(), "无法解码图片 " + path + ": 图片尺寸过大，无法分配解码内存: 64x48");
  }
  // 0 lifts the limit again. It is set for the whole process, so leaving it in place would make
  // later tests fail to decode; the last call shows that the same file now opens.
  image_utils::testing_set_decode_budget(0);
  EXPECT_TRUE(analyze_image_for_smart_pick(png, params).ok());
}

TEST(SmartPickRawSide, HalfSizeDevelopmentWhenItReachesThreeQuartersOf2048) {
  const struct {
    uint32_t w, h, side;
  } cases[] = {
      {3908, 2600, 1954},  // half size, no full demosaic
      {2600, 3908, 1954},  // upright the same
      {3072, 2048, 1536},  // exactly three quarters
      {3070, 2048, 2048},  // half just short of it
      {4096, 2730, 2048},  // half is 2048: the development halves anyway
      {6000, 4000, 2048},
      {1600, 1200, 2048},  // small: developed whole
      {0, 0, 2048},
  };
  // Half is the longer side plus one, divided by two, and it is used when it is below 2048 and at
  // least 1536. For 3908 that gives 1954, which is used. For 3070 it gives 1535, and 1535 × 4 =
  // 6140 falls short of 2048 × 3 = 6144, so the side stays 2048.
  for (const auto& c : cases) EXPECT_EQ(raw_develop_side(c.w, c.h), c.side) << c.w << "x" << c.h;
}

// No face test is on, so no models are registered. A RAW photo's exposure flags come from its
// linear development, its hash from the 8-bit picture made of it.
TEST_F(SmartPickAnalysisTest, RawFilesGoThroughTheDevelopment) {
  auto params = all_off();
  params.overexposureEnabled = params.underexposureEnabled = params.duplicateEnabled = true;
  if (std::ifstream(kCr2).good()) {
    auto raw = analyze_image_for_smart_pick(kCr2, params);
    ASSERT_TRUE(raw.ok()) << raw.message();
    EXPECT_NE(raw->perceptualHash, 0u);
  }
  const std::string bad = testing_tmp::process_tmp_dir("smart_pick") + "/bad.cr2";
  // The extension alone sends the file to the RAW development, which then cannot read the text
  // inside.
  std::ofstream(bad) << "not a raw file";
  auto failed = analyze_image_for_smart_pick(bad, params);
  ASSERT_FALSE(failed.ok());
  // The words come from the RAW development, so the test asks only that there are some.
  EXPECT_FALSE(failed.message().empty());
}

}  // namespace
}  // namespace zv::smart_pick

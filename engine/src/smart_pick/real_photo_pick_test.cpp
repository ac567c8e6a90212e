// The smart-pick analysis on the models the set-up makes from real weights,
// over real photos (with and without people) and blurred copies of them, at
// the settings a new project starts with.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/image/png_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/testing/process_tmp_dir.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "smart_pick/analysis.hpp"

namespace zv::smart_pick {
namespace {

namespace fs = std::filesystem;

const fs::path kMade = ZV_REAL_MODELS_DIR;
const fs::path kSkimage = "/usr/lib/python3/dist-packages/skimage/data";
const fs::path kOpencv = "/usr/share/doc/opencv-doc/examples/data";

struct RealPhoto {
  fs::path path;
  bool people;
  bool soft = false;  // soft at its own pixels, as a viewer at 100 % sees it
};

// Every colour or grey photograph of a real scene the packages ship (no
// drawings, textures, scans or microscope and telescope pictures), and the
// six group photos.
std::vector<RealPhoto> real_photos() {
  std::vector<RealPhoto> photos;
  // The largest clear face of sample3 lies behind the focal plane.
  for (int n = 1; n <= 6; ++n) photos.push_back({kMade / "photos" / ("sample" + std::to_string(n) + ".jpg"), true, n == 3});
  for (const char* f : {"astronaut.png", "camera.png"}) photos.push_back({kSkimage / f, true});
  photos.push_back({kOpencv / "messi5.jpg", true});
  for (const char* f : {"chelsea.png", "coffee.png", "rocket.jpg", "motorcycle_left.png"})
    photos.push_back({kSkimage / f, false});
  photos.push_back({kOpencv / "stuff.jpg", false, true});  // a webcam's shot of a desk
  for (const char* f : {"fruits.jpg", "smarties.png", "baboon.jpg", "building.jpg", "home.jpg",
                        "HappyFish.jpg", "orange.jpg", "apple.jpg", "butterfly.jpg", "squirrel_cls.jpg", "aero1.jpg",
                        "leuvenA.jpg", "aloeL.jpg", "board.jpg", "left01.jpg"})
    photos.push_back({kOpencv / f, false});
  return photos;
}

// A copy out of focus as a photographer checks focus, at 100 %: a Gaussian
// of 3 px.
std::string blurred_copy(const fs::path& path) {
  auto photo = face_testing::sample_photo(path.c_str());
  EXPECT_TRUE(photo) << path;
  if (!photo) return {};
  cv::Mat pixels(int(photo->height), int(photo->width), CV_8UC3, photo->data.data());
  cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), 3.0);
  const std::string out = testing_tmp::process_tmp_dir("smart_pick_real") + "/" + path.stem().string() + "_blurred.png";
  auto bytes = image_utils::encode_png_rgb8(*photo, image_utils::PngSpeed::Fast);
  EXPECT_TRUE(bytes.ok());
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  return out;
}

// What a new project sends: every check on at standard, no skips.
bridge::SpSmartPickAnalysisParams new_project_settings() {
  bridge::SpSmartPickAnalysisParams p;
  p.closedEyeEnabled = true;
  p.closedEyeGroupPeopleThreshold = 10;
  p.closedEyeThreshold = 0.8f;
  p.blurEnabled = true;
  p.blurSensitivity = 1;
  p.clearFaceScoreThreshold = 0.5f;
  return p;
}

class RealSmartPick : public ::testing::Test {
 protected:
  void SetUp() override {
    static const char* const kModels[] = {"face_detection", "face_quality", "eye_classifier", "face_mesh", "saliency"};
    for (const char* id : kModels)
      if (!fs::exists(kMade / (std::string(id) + ".onnx")) || !fs::exists(kMade / "photos/sample6.jpg"))
        GTEST_SKIP() << "the set-up made no real face models or fetched no group photos (offline?): run scripts/deps.sh";
    for (const RealPhoto& p : real_photos())
      if (!fs::exists(p.path)) GTEST_SKIP() << p.path << " missing: install python3-skimage and opencv-doc";
    inference_testing::reset_registry();
    for (const char* id : kModels)
      ASSERT_TRUE(model_registry::load_model(id, (kMade / (std::string(id) + ".onnx")).string(), "").ok()) << id;
  }
  void TearDown() override { inference_testing::reset_registry(); }

  static bridge::SpSmartPickAnalysisOutput analyse(const std::string& path) {
    auto out = analyze_image_for_smart_pick(path, new_project_settings());
    EXPECT_TRUE(out.ok()) << path << ": " << out.message();
    return out.ok() ? *out : bridge::SpSmartPickAnalysisOutput{};
  }
};

TEST_F(RealSmartPick, CallsEveryBlurredCopyBlurredAndNoSharpOriginal) {
  int sharp_called_blurred = 0, blurred_called_sharp = 0, photos = 0;
  for (const RealPhoto& p : real_photos()) {
    SCOPED_TRACE(p.path.filename().string());
    const bool original = analyse(p.path.string()).blurry;
    const bool copy = analyse(blurred_copy(p.path)).blurry;
    EXPECT_EQ(original, p.soft) << (p.soft ? "a soft original not called 模糊" : "a sharp original called 模糊");
    EXPECT_TRUE(copy) << "a blurred copy not called 模糊";
    sharp_called_blurred += original && !p.soft ? 1 : 0;
    blurred_called_sharp += copy ? 0 : 1;
    ++photos;
  }
  std::printf("smart pick: %d sharp originals of %d photos called blurred, %d of %d blurred copies called sharp\n",
              sharp_called_blurred, photos, blurred_called_sharp, photos);
}

TEST_F(RealSmartPick, CallsNoPhotoWithoutAPersonClosedEyed) {
  int called = 0, photos = 0;
  for (const RealPhoto& p : real_photos()) {
    if (p.people) continue;
    SCOPED_TRACE(p.path.filename().string());
    const bool closed = analyse(p.path.string()).closedEyes;
    EXPECT_FALSE(closed) << "a photo without a person called 闭眼";
    called += closed ? 1 : 0;
    ++photos;
  }
  std::printf("smart pick: %d of %d photos without a person called closed-eyed\n", called, photos);
}

}  // namespace
}  // namespace zv::smart_pick
